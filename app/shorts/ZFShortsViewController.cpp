/*
 * Drives the shorts list, a table of MediaItem rows with category video and no deletedDate, newest
 * first, grouped by month through makeMonthList. Loading is deferred: setup clears m_loaded and
 * schedules finishSetup for a later main-thread turn, and until then fetchedResultsController
 * returns null, so the table has nothing to show; finishSetup then reloads it. Selecting a row
 * marks the item read, saves, and pushes one shared web player screen whose content block renders
 * the player page at the screen's current size. Row tilts and the player live in namespace globals
 * that a process-state reset clears.
 */
#include "app/shorts/ZFShortsViewController.h"

#include "app/model/MediaItem.h"
#include "app/screenbase/ZFMenuItemType.h"
#include "app/screenbase/ZFShortPlayerPage.h"
#include "app/screenbase/ZFTiltTable.h"
#include "app/screenbase/ZFTitleLabel.h"
#include "app/screenbase/ZFVulgarMode.h"
#include "app/screenbase/ZFWebViewController.h"
#include "app/shorts/ZFShortItemCell.h"
#include "kit/foundation/ProcessState.h"
#include "kit/foundation/RunLoop.h"
#include "kit/store/FetchedResultsController.h"
#include "kit/store/Predicate.h"
#include "kit/store/Store.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

// Process-wide, main thread only.
std::array<float, 5> g_tilts {};
// Shared by every list instance; sharedPlayerScreen makes it lazily, and the reset below drops it
// so the next request builds a fresh one.
std::shared_ptr<ZFWebViewController> g_player;

// Runs at ResetOrder::Screens, zeroing the tilts and releasing the shared player.
const kit::ProcessStateReset g_reset_list_state { kit::ResetOrder::Screens, [] {
                                                     g_tilts = {};
                                                     g_player.reset();
                                                 } };

} // namespace

ZFShortsViewController::ZFShortsViewController(std::string nibName) : ZFViewController(std::move(nibName))
{
    // m_table_view holds the outlet weakly, so tableView() yields null once the table is gone.
    registerOutlet("tableView", m_table_view);
}

void ZFShortsViewController::initialize()
{
    ZFViewController::initialize();
    setup();
}

void ZFShortsViewController::setup()
{
    m_loaded = false;
    std::weak_ptr<ZFShortsViewController> weak = std::static_pointer_cast<ZFShortsViewController>(self());
    // A zero delay still defers finishSetup to a later run-loop turn; the weak pointer lets a
    // controller destroyed before then skip it.
    kit::performOnMainThreadAfterDelay(0, [weak] {
        if (auto me = weak.lock())
            me->finishSetup();
    });
}

void ZFShortsViewController::finishSetup()
{
    // Set before the reload so that the reload's call to fetchedResultsController builds the list
    // instead of getting null.
    m_loaded = true;
    if (auto table = tableView())
        table->reloadData();
}

void ZFShortsViewController::viewDidLoad()
{
    ZFViewController::viewDidLoad();
    titleLabel()->setText(menuTitleForItem(ZFMenuItemShorts, false).value_or(""));
    if (auto table = tableView())
        table->setSeparatorStyle(kit::TableViewSeparatorStyle::None);
    std::weak_ptr<ZFShortsViewController> weak = std::static_pointer_cast<ZFShortsViewController>(self());
    // The token is kept in m_vulgar_observer, and the block captures weakly, so the observer holds
    // no strong reference to the controller.
    m_vulgar_observer = kit::NotificationCenter::defaultCenter().addObserver("VULGAR_MENU_KEY", [weak](const auto&) {
        if (auto me = weak.lock())
            me->vulgarKeyUpdated();
    });
}

void ZFShortsViewController::vulgarKeyUpdated()
{
    titleLabel()->setText(menuTitleForItem(ZFMenuItemShorts, false).value_or(""));
    if (auto table = tableView())
        table->reloadData();
}

void ZFShortsViewController::viewWillAppear(bool animated)
{
    ZFViewController::viewWillAppear(animated);
    deselectSelectedRow();
}

std::shared_ptr<kit::store::FetchedResultsController> ZFShortsViewController::fetchedResultsController()
{
    // Before finishSetup this returns null; once built, the controller is cached and returned on
    // every later call.
    if (!m_loaded)
        return nullptr;
    if (m_fetched_results_controller)
        return m_fetched_results_controller;
    // The false asks for created in descending order, which gives newest first.
    auto request = kit::store::Store::requestAllSortedBy(
        "MediaItem", "created", false,
        kit::store::Predicate::format("deletedDate == NULL AND category == %@", { std::string("video") }));
    m_fetched_results_controller = makeMonthList(std::move(request),
                                                 std::static_pointer_cast<ZFShortsViewController>(self()));
    return m_fetched_results_controller;
}

std::shared_ptr<kit::TableViewCell> ZFShortsViewController::cellForRowAtIndexPath(kit::TableView& tableView,
                                                                                  const kit::IndexPath& indexPath)
{
    // Reuses a queued ZFShortItemCell when there is one; otherwise it makes a new cell and sets
    // its disclosure indicator once, which reused cells already carry.
    auto cell = std::dynamic_pointer_cast<ZFShortItemCell>(tableView.dequeueReusableCell(kCellIdentifier));
    if (!cell) {
        cell = ZFShortItemCell::make(kit::TableViewCellStyle::Default, kCellIdentifier);
        cell->setAccessoryType(kit::TableViewCellAccessoryType::DisclosureIndicator);
    }
    // A row whose object is not a MediaItem is returned unconfigured.
    if (auto item = listItemAt<MediaItem>(indexPath))
        configureCell(*cell, item, indexPath);
    return cell;
}

float ZFShortsViewController::tiltForRow(long row)
{
    ZFFillTiltTableOnce(g_tilts);
    // Rows cycle through the five entries, so row 7 takes g_tilts[2].
    return g_tilts[size_t(row % 5)];
}

void ZFShortsViewController::configureCell(ZFShortItemCell& cell, const std::shared_ptr<MediaItem>& item,
                                           const kit::IndexPath& indexPath)
{
    cell.setMediaItem(item);
    // cellForRowAtIndexPath, the failed-save path and refreshRow all pass through here, so each
    // redraw applies the same tilt.
    cell.titleLabel()->setTransform(kit::AffineTransform::makeRotation(tiltForRow(indexPath.row())));
}

std::shared_ptr<kit::View> ZFShortsViewController::viewForHeaderInSection(kit::TableView& tableView, long section)
{
    return makeMonthHeader(view()->bounds().width(), kHeaderHeight, 20, kit::EdgeInsets(4, 10, 2, 0),
                           titleForHeaderInSection(tableView, section));
}

void ZFShortsViewController::didSelectRowAtIndexPath(kit::TableView& tableView, const kit::IndexPath& indexPath)
{
    auto item = listItemAt<MediaItem>(indexPath);
    if (!item)
        return;
    // Only an unread item is marked and saved; a read one goes straight on to playback.
    if (!item->readValue()) {
        item->setReadValue(true);
        // While a feed merge holds the store's write lock the mark is written
        // as soon as the lock is free, so the window never waits for it; the
        // row dims at once, not with the save's live update. A failed save
        // leaves the mark in memory, and the row shows it.
        if (!kit::store::Store::saveToPersistentStoreWhenFree(kit::store::Store::defaultContext()))
            if (auto cell = std::dynamic_pointer_cast<ZFShortItemCell>(tableView.cellForRowAtIndexPath(indexPath)))
                configureCell(*cell, item, indexPath);
    }
    // An item without a destination is still marked read, but nothing is played.
    if (!item->destination())
        return;
    auto player = sharedPlayerScreen();
    auto nav = navigationController();
    // A second tap while the player is still on the stack would push it
    // twice.
    if (!nav || player->parentViewController())
        return;
    // The block is rebuilt on each push for the tapped item and holds the player only weakly, so
    // storing it in the player adds no strong reference back.
    player->setContentBlock(shortPageContentBlock(player, *item->destination()));
    nav->pushViewController(player, true);
}

std::shared_ptr<ZFWebViewController> ZFShortsViewController::sharedPlayerScreen()
{
    // Built on the first call and again after each reset; since all lists share it,
    // didSelectRowAtIndexPath checks its parentViewController before pushing.
    if (!g_player)
        g_player = kit::ViewController::make<ZFWebViewController>();
    return g_player;
}

std::function<std::string()> ZFShortsViewController::shortPageContentBlock(
    const std::weak_ptr<ZFWebViewController>& page, std::string destination)
{
    return [page, destination = std::move(destination)] {
        auto screen = page.lock();
        // If the player is gone when the block runs, the page is built for an empty kit::Size.
        const kit::Size size = screen ? screen->view()->bounds().size : kit::Size();
        return ZFShortPlayerPage::playerPageHTML(size, destination);
    };
}

void ZFShortsViewController::refreshRow(kit::TableViewCell& cell,
                                        const std::shared_ptr<kit::store::ManagedObject>& object,
                                        const kit::IndexPath& indexPath)
{
    auto row = dynamic_cast<ZFShortItemCell*>(&cell);
    auto item = std::dynamic_pointer_cast<MediaItem>(object);
    // A cell of another type, or an object that is not a MediaItem, is left untouched.
    if (row && item)
        configureCell(*row, item, indexPath);
}
