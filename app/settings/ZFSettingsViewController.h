#pragma once

#include "kit/ui/TableViewDataSource.h"
#include "kit/ui/TableViewDelegate.h"
#include "kit/ui/ViewController.h"

#include <memory>
#include <string>

namespace kit {
class BarButtonItem;
class Label;
class Switch;
class TableView;
}

// The settings screen: switches for the trembling window, the dramatic
// random comic and vulgar mode, a row that empties the picture caches, and
// a tip below the table. It keeps no state of its own: each switch shows
// its setting when its row is drawn and changes it the moment it flips.
class ZFSettingsViewController : public kit::ViewController,
                                 public kit::TableViewDataSource,
                                 public kit::TableViewDelegate {
public:
    // Switch tags: which setting a switch stands for.
    enum SwitchTag { kSeizureModeTag = 0, kDramaticRandomComicTag = 1, kVulgarityTag = 2 };
    static constexpr const char* kDramaticRandomComicKey = "DRAMATIC_RANDOM_COMIC";
    static constexpr double kDoneHideDelay = 0.5;

    // Table.
    long numberOfSectionsInTableView(kit::TableView&) override { return 3; }
    long numberOfRowsInSection(kit::TableView& tableView, long section) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(kit::TableView& tableView,
                                                              const kit::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView& tableView, const kit::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(kit::TableView& tableView, long section) override;
    void didSelectRowAtIndexPath(kit::TableView& tableView, const kit::IndexPath& indexPath) override;

    // Empties the image service's caches and the access point's URL cache;
    // runs on a background thread and reports on the main queue.
    void clearCaches();
    void done(kit::BarButtonItem& sender);
    void switchToggled(kit::Switch& sender);

    const std::shared_ptr<kit::TableView>& tableView() const { return m_table_view; }
    void setTableView(std::shared_ptr<kit::TableView> tableView) { m_table_view = std::move(tableView); }

protected:
    explicit ZFSettingsViewController(std::string nibName = {});
    void initialize() override;
    void viewDidLoad() override;
    void didReceiveMemoryWarning() override { kit::ViewController::didReceiveMemoryWarning(); }

private:
    std::shared_ptr<kit::TableView> m_table_view;
};
