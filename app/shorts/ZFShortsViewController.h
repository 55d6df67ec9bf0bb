#pragma once

#include "app/shell/ZFViewController.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/graphics/Size.h"
#include "kit/store/FetchedResultsControllerDelegate.h"
#include "kit/store/IndexPath.h"
#include "kit/ui/IndexPath.h"
#include "kit/ui/TableViewDataSource.h"
#include "kit/ui/TableViewDelegate.h"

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
class ZFShortsViewController : public ZFViewController,
                               public kit::TableViewDataSource,
                               public kit::TableViewDelegate,
                               public kit::store::FetchedResultsControllerDelegate {
public:
    static constexpr double kRowHeight = 150;
    static constexpr double kHeaderHeight = 46;
    static constexpr const char* kCellIdentifier = "MediaItemCell";

    // The short player page: one black page holding the player of
    // `destination` (inserted as it stands), sized to `viewSize` rounded to
    // whole points. Shared with the dashboard:
    //   page->setContentBlock([page, dest] { return ZFShortsViewController::playerPageHTML(page->view()->bounds().size, dest); });
    static std::string playerPageHTML(const kit::Size& viewSize, const std::string& destination);
    // The content block that plays `destination` in `page` (held weakly).
    static std::function<std::string()> shortPageContentBlock(const std::weak_ptr<ZFWebViewController>& page,
                                                              std::string destination);
    // The one player screen of the list, made on first use.
    static std::shared_ptr<ZFWebViewController> sharedPlayerScreen();
    // Tilt of the title label of rows at `row` (the process-wide table).
    static float tiltForRow(long row);

    std::shared_ptr<kit::store::FetchedResultsController> fetchedResultsController();
    bool loaded() const { return m_loaded; }
    std::shared_ptr<kit::TableView> tableView() const { return m_table_view.lock(); }

    void setup();
    void finishSetup();
    void vulgarKeyUpdated();
    void configureCell(ZFShortItemCell& cell, const std::shared_ptr<MediaItem>& item, const kit::IndexPath& indexPath);

    // Table data source and delegate.
    long numberOfSectionsInTableView(kit::TableView&) override;
    long numberOfRowsInSection(kit::TableView&, long section) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    std::optional<std::string> titleForHeaderInSection(kit::TableView&, long section) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override { return kRowHeight; }
    std::optional<double> heightForHeaderInSection(kit::TableView&, long) override { return kHeaderHeight; }
    std::shared_ptr<kit::View> viewForHeaderInSection(kit::TableView&, long section) override;
    void didSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;

    // Live updates of the list.
    void willChangeContent(kit::store::FetchedResultsController&) override;
    void didChangeSection(kit::store::FetchedResultsController&, const kit::store::SectionInfo&, size_t index,
                          kit::store::ChangeType) override;
    void didChangeObject(kit::store::FetchedResultsController&, const std::shared_ptr<kit::store::ManagedObject>&,
                         std::optional<kit::store::IndexPath> indexPath, kit::store::ChangeType,
                         std::optional<kit::store::IndexPath> newIndexPath) override;
    void didChangeContent(kit::store::FetchedResultsController&) override;

protected:
    explicit ZFShortsViewController(std::string nibName = {});
    void initialize() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    std::shared_ptr<MediaItem> itemAt(const kit::IndexPath& indexPath);
    std::shared_ptr<kit::store::FetchedResultsController> m_fetched_results_controller;
    bool m_loaded { false };
    std::weak_ptr<kit::TableView> m_table_view;
    kit::NotificationObserver m_vulgar_observer;
};
