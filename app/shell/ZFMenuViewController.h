/*
 * Declares the side menu screen, which serves as both the data source and the delegate of its own
 * two-section table. It also keeps a slideshow view behind the table, with its position held in
 * m_current_slide and a timer pointer held in m_slideshow_timer. swapSlides takes a kit::Timer&,
 * the shape of a timer callback. Row heights come from the two static helpers, picked by
 * orientation. The constructor is protected, so outside code cannot construct the screen directly.
 */
#pragma once

#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Timer.h"
#include "kit/ui/TableViewDataSource.h"
#include "kit/ui/TableViewDelegate.h"
#include "kit/ui/ViewController.h"

#include <memory>

namespace kit {
class TableView;
class View;
}

// The side menu: a transparent table with a row for each of the five
// content screens and a Settings row, over a slideshow of nine pictures
// that drift and cross-fade while the menu is open.
class ZFMenuViewController : public kit::ViewController,
                             public kit::TableViewDataSource,
                             public kit::TableViewDelegate {
public:
    static constexpr double kSlideInterval = 8.0;
    static constexpr int kSlideCount = 9;
    static constexpr const char* kSettingsTitle = "\u2699 Settings";

    void reloadMenu();
    // Takes a notification. The settings screen posts one named kVulgarMenuKey each time its
    // vulgarity switch flips, and it stores the new value in the user defaults before posting.
    void vulgarKeyUpdated(const kit::Notification& notification);
    void swapSlides(kit::Timer& timer);
    void startAnimation();
    void stopAnimation();

    // Row heights for the orientation.
    static double itemRowHeight(bool landscape) { return landscape ? 46.5 : 62; }
    // In portrait an item row is 62 points and the settings row 120. In landscape they are 46.5
    // and 90, exactly three quarters of each.
    static double settingsRowHeight(bool landscape) { return landscape ? 90 : 120; }

    // Table.
    long numberOfSectionsInTableView(kit::TableView&) override { return 2; }
    long numberOfRowsInSection(kit::TableView& tableView, long section) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(kit::TableView& tableView,
                                                              const kit::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView& tableView, const kit::IndexPath& indexPath) override;
    // Returns an explicit zero rather than an empty optional, so the table is asked for no header
    // height in either section.
    std::optional<double> heightForHeaderInSection(kit::TableView&, long) override { return 0.0; }
    void didSelectRowAtIndexPath(kit::TableView& tableView, const kit::IndexPath& indexPath) override;

    // Properties.
    const std::shared_ptr<kit::TableView>& tableView() const { return m_table_view; }
    void setTableView(std::shared_ptr<kit::TableView> tableView) { m_table_view = std::move(tableView); }
    long currentSlide() const { return m_current_slide; }
    // Stores the value as given, with no check against kSlideCount.
    void setCurrentSlide(long slide) { m_current_slide = slide; }
    const std::shared_ptr<kit::View>& slideshowView() const { return m_slideshow_view; }
    void setSlideshowView(std::shared_ptr<kit::View> view) { m_slideshow_view = std::move(view); }
    const std::shared_ptr<kit::Timer>& slideshowTimer() const { return m_slideshow_timer; }
    void setSlideshowTimer(std::shared_ptr<kit::Timer> timer) { m_slideshow_timer = std::move(timer); }

protected:
    ZFMenuViewController() = default;
    void viewDidLoad() override;
    void willAnimateRotationToInterfaceOrientation(kit::InterfaceOrientation orientation, double duration) override;

private:
    bool isLandscapeNow() const;
    // Presents the settings screen modally in a plain navigation stack.
    void presentSettings();

    std::shared_ptr<kit::TableView> m_table_view;
    long m_current_slide { 0 };
    std::shared_ptr<kit::View> m_slideshow_view;
    std::shared_ptr<kit::Timer> m_slideshow_timer;
    kit::NotificationObserver m_vulgar_observer;
};
