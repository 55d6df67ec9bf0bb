#pragma once

#include "kit/ui/TableViewDataSource.h"
#include "kit/ui/TableViewDelegate.h"
#include "kit/ui/View.h"
#include "kit/ui/ViewController.h"

#include <memory>
#include <string>

namespace kit {
class ActivityIndicatorView;
class BarButtonItem;
class Label;
class Switch;
class TableView;
class Timer;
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

    // A dimmed box over a whole view with a spinner or a custom view and a
    // line of text, shown while the caches are emptied.
    class ProgressOverlay : public kit::View {
    public:
        enum class Mode { Indeterminate, CustomView };
        static constexpr double kFadeSeconds = 0.3;

        // Laid over the whole of `view`, fading in when animated.
        static std::shared_ptr<ProgressOverlay> showAddedTo(const std::shared_ptr<kit::View>& view, bool animated);
        // The topmost overlay shown over `view`, if any.
        static std::shared_ptr<ProgressOverlay> forView(const kit::View& view);

        Mode mode() const { return m_mode; }
        void setMode(Mode mode);
        const std::shared_ptr<kit::View>& customView() const { return m_custom_view; }
        void setCustomView(std::shared_ptr<kit::View> view);
        const std::string& labelText() const { return m_label_text; }
        void setLabelText(std::string text);
        const std::shared_ptr<kit::ActivityIndicatorView>& indicator() const { return m_indicator; }
        // Removes the overlay `delay` seconds from now, fading out when animated.
        void hide(bool animated, double delay);
        void layoutSubviews() override;

    protected:
        ProgressOverlay() = default;

    private:
        void build();
        void updateMode();

        Mode m_mode { Mode::Indeterminate };
        std::string m_label_text;
        std::shared_ptr<kit::View> m_box;
        std::shared_ptr<kit::ActivityIndicatorView> m_indicator;
        std::shared_ptr<kit::View> m_custom_view;
        std::shared_ptr<kit::Label> m_label;
        std::shared_ptr<kit::Timer> m_hide_timer;
    };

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
