#pragma once

#include "app/screenbase/ZFMonthSectionTableController.h"
#include "app/screenbase/ZFViewController.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/graphics/Size.h"
#include "kit/store/IndexPath.h"
#include "kit/ui/IndexPath.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class MediaItem;
class ZFShortItemCell;
class ZFWebViewController;
namespace kit {
class TableView;
namespace store {
class FetchedResultsController;
}
}

// The list of shorts, newest first under month headings; a tapped short is
// marked read and played in the one shared player screen.
class ZFShortsViewController : public ZFViewController, public ZFMonthSectionTableController {
public:
    static constexpr double kRowHeight = 150;
    static constexpr double kHeaderHeight = 46;
    static constexpr const char* kCellIdentifier = "MediaItemCell";

    // The content block that plays `destination` in `page` (held weakly).
    static std::function<std::string()> shortPageContentBlock(const std::weak_ptr<ZFWebViewController>& page,
                                                              std::string destination);
    // The one player screen of the list, made on first use.
    static std::shared_ptr<ZFWebViewController> sharedPlayerScreen();
    // Tilt of the title label of rows at `row` (the process-wide table).
    static float tiltForRow(long row);

    std::shared_ptr<kit::store::FetchedResultsController> fetchedResultsController() override;
    bool loaded() const { return m_loaded; }
    std::shared_ptr<kit::TableView> tableView() const { return m_table_view.lock(); }

    void setup();
    void finishSetup();
    void vulgarKeyUpdated();
    void configureCell(ZFShortItemCell& cell, const std::shared_ptr<MediaItem>& item, const kit::IndexPath& indexPath);

    // Table data source and delegate.
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override
    {
        return kRowHeight;
    }
    std::optional<double> heightForHeaderInSection(kit::TableView&, long) override { return kHeaderHeight; }
    std::shared_ptr<kit::View> viewForHeaderInSection(kit::TableView&, long section) override;
    void didSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;

protected:
    explicit ZFShortsViewController(std::string nibName = {});
    void initialize() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    std::shared_ptr<kit::TableView> listTable() override { return tableView(); }
    void refreshRow(kit::TableViewCell& cell, const std::shared_ptr<kit::store::ManagedObject>& object,
                    const kit::IndexPath& indexPath) override;

private:
    std::shared_ptr<kit::store::FetchedResultsController> m_fetched_results_controller;
    bool m_loaded { false };
    std::weak_ptr<kit::TableView> m_table_view;
    kit::NotificationObserver m_vulgar_observer;
};
