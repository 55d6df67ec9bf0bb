#pragma once

#include "app/shell/ZFViewController.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/store/FetchedResultsControllerDelegate.h"
#include "kit/ui/TableViewDataSource.h"
#include "kit/ui/TableViewDelegate.h"

#include <memory>
#include <optional>
#include <string>

class NewsItem;
class ZFNewsItemCell;
namespace kit {
class TableView;
namespace store {
class FetchedResultsController;
}
}

// The list of every stored news post, newest first, under month headings.
// It follows the main context's changes row by row; tapping a row opens the
// post's page on the news stack. The list is built only once one turn of
// the main run loop has passed after the screen was made, so the launch
// does not wait for the first fetch.
class ZFNewsViewController : public ZFViewController,
                             public kit::TableViewDataSource,
                             public kit::TableViewDelegate,
                             public kit::store::FetchedResultsControllerDelegate {
public:
    static constexpr const char* kCellIdentifier = "NewsItemCell";
    static constexpr double kEstimatedRowHeight = 150;
    static constexpr double kHeaderHeight = 34;

    // Nothing until loaded; then made and fetched on the first call.
    std::shared_ptr<kit::store::FetchedResultsController> fetchedResultsController();
    bool loaded() const { return m_loaded; }
    void finishSetup();
    void vulgarKeyUpdated(const kit::Notification& notification);
    void configureCell(ZFNewsItemCell& cell, const std::shared_ptr<NewsItem>& item, const kit::IndexPath& indexPath);

    // Table.
    long numberOfSectionsInTableView(kit::TableView& tableView) override;
    long numberOfRowsInSection(kit::TableView& tableView, long section) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(kit::TableView& tableView,
                                                              const kit::IndexPath& indexPath) override;
    // "<month name> <year>", after a fresh adjective in vulgar mode; nothing
    // for a month below 1 or above 12.
    std::optional<std::string> titleForHeaderInSection(kit::TableView& tableView, long section) override;
    std::optional<double> estimatedHeightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    std::optional<double> heightForHeaderInSection(kit::TableView&, long) override;
    std::shared_ptr<kit::View> viewForHeaderInSection(kit::TableView& tableView, long section) override;
    void didSelectRowAtIndexPath(kit::TableView& tableView, const kit::IndexPath& indexPath) override;

    // Live updates of the list.
    void willChangeContent(kit::store::FetchedResultsController&) override;
    void didChangeSection(kit::store::FetchedResultsController&, const kit::store::SectionInfo&, size_t index,
                          kit::store::ChangeType type) override;
    void didChangeObject(kit::store::FetchedResultsController&, const std::shared_ptr<kit::store::ManagedObject>& object,
                         std::optional<kit::store::IndexPath> indexPath, kit::store::ChangeType type,
                         std::optional<kit::store::IndexPath> newIndexPath) override;
    void didChangeContent(kit::store::FetchedResultsController&) override;

    const std::shared_ptr<kit::TableView>& tableView() const { return m_table_view; }
    void setTableView(std::shared_ptr<kit::TableView> tableView) { m_table_view = std::move(tableView); }
    const std::shared_ptr<ZFNewsItemCell>& sizingCell() const { return m_sizing_cell; }

protected:
    explicit ZFNewsViewController(std::string nibName = {});
    void initialize() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void setup();
    std::shared_ptr<NewsItem> itemAt(const kit::IndexPath& indexPath);

    std::shared_ptr<kit::store::FetchedResultsController> m_fetched_results_controller;
    bool m_loaded { false };
    std::shared_ptr<ZFNewsItemCell> m_sizing_cell;
    std::shared_ptr<kit::TableView> m_table_view;
    kit::NotificationObserver m_vulgar_observer;
};
