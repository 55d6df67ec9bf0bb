#include "app/shorts/ZFShortsViewController.h"

#include "app/model/MediaItem.h"
#include "app/shell/ZFAppDelegate.h"
#include "app/shell/ZFTiltTable.h"
#include "app/shell/ZFTitleLabel.h"
#include "app/shell/ZFWebViewController.h"
#include "app/shorts/ZFShortItemCell.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/URL.h"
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
std::shared_ptr<ZFWebViewController> g_player;

// Halves away from zero, as a signed 32-bit number.
int32_t wholePoints(double v)
{
    return static_cast<int32_t>(std::lround(v));
}

// The player's address is outside content put into an attribute of a page
// that runs scripts: it must neither end the attribute nor be a script.
// Only a web address plays; the browser reads the scheme past tabs, line
// breaks and leading controls, and so does the rule.
std::string playerSource(const std::string& destination)
{
    if (!kit::isWebLink(destination))
        return {};
    std::string out;
    out.reserve(destination.size());
    for (char c : destination) {
        if (c == '"')
            out += "&quot;";
        else if (c == '&')
            out += "&amp;";
        else
            out += c;
    }
    return out;
}

} // namespace

ZFShortsViewController::ZFShortsViewController(std::string nibName)
    : ZFViewController(std::move(nibName))
{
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
    kit::performOnMainThreadAfterDelay(0, [weak] {
        if (auto me = weak.lock())
            me->finishSetup();
    });
}

void ZFShortsViewController::finishSetup()
{
    m_loaded = true;
    if (auto table = tableView())
        table->reloadData();
}

void ZFShortsViewController::viewDidLoad()
{
    ZFViewController::viewDidLoad();
    titleLabel()->setText(ZFAppDelegate::menuTitleForItem(ZFMenuItemShorts, false).value_or(""));
    if (auto table = tableView())
        table->setSeparatorStyle(kit::TableViewSeparatorStyle::None);
    std::weak_ptr<ZFShortsViewController> weak = std::static_pointer_cast<ZFShortsViewController>(self());
    m_vulgar_observer = kit::NotificationCenter::defaultCenter().addObserver("VULGAR_MENU_KEY", [weak](const auto&) {
        if (auto me = weak.lock())
            me->vulgarKeyUpdated();
    });
}

void ZFShortsViewController::vulgarKeyUpdated()
{
    titleLabel()->setText(ZFAppDelegate::menuTitleForItem(ZFMenuItemShorts, false).value_or(""));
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
    if (!m_loaded)
        return nullptr;
    if (m_fetched_results_controller)
        return m_fetched_results_controller;
    auto request = kit::store::Store::requestAllSortedBy(
        "MediaItem", "created", false,
        kit::store::Predicate::format("deletedDate == NULL AND category == %@", { std::string("video") }));
    m_fetched_results_controller
        = makeMonthList(std::move(request), std::static_pointer_cast<ZFShortsViewController>(self()));
    return m_fetched_results_controller;
}

std::shared_ptr<kit::TableViewCell> ZFShortsViewController::cellForRowAtIndexPath(kit::TableView& tableView,
                                                                                   const kit::IndexPath& indexPath)
{
    auto cell = std::dynamic_pointer_cast<ZFShortItemCell>(tableView.dequeueReusableCell(kCellIdentifier));
    if (!cell) {
        cell = ZFShortItemCell::make(kit::TableViewCellStyle::Default, kCellIdentifier);
        cell->setAccessoryType(kit::TableViewCellAccessoryType::DisclosureIndicator);
    }
    if (auto item = listItemAt<MediaItem>(indexPath))
        configureCell(*cell, item, indexPath);
    return cell;
}

float ZFShortsViewController::tiltForRow(long row)
{
    ZFFillTiltTableOnce(g_tilts);
    return g_tilts[size_t(row % 5)];
}

void ZFShortsViewController::configureCell(ZFShortItemCell& cell, const std::shared_ptr<MediaItem>& item,
                                           const kit::IndexPath& indexPath)
{
    cell.setMediaItem(item);
    cell.titleLabel()->setTransform(kit::AffineTransform::makeRotation(tiltForRow(indexPath.row())));
}

std::shared_ptr<kit::View> ZFShortsViewController::viewForHeaderInSection(kit::TableView& tableView, long section)
{
    return makeMonthHeader(view()->bounds().width(), kHeaderHeight, 20, kit::EdgeInsets(4, 10, 2, 0),
                           titleForHeaderInSection(tableView, section));
}

void ZFShortsViewController::didSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath)
{
    auto item = listItemAt<MediaItem>(indexPath);
    if (!item)
        return;
    if (!item->readValue()) {
        item->setReadValue(true);
        // A failed save leaves the mark in memory; the row shows it.
        kit::store::Store::saveToPersistentStoreAndWait(kit::store::Store::defaultContext());
    }
    if (!item->destination())
        return;
    auto player = sharedPlayerScreen();
    auto nav = navigationController();
    // A second tap while the player is still on the stack would push it
    // twice.
    if (!nav || player->parentViewController())
        return;
    player->setContentBlock(shortPageContentBlock(player, *item->destination()));
    nav->pushViewController(player, true);
}

std::shared_ptr<ZFWebViewController> ZFShortsViewController::sharedPlayerScreen()
{
    if (!g_player)
        g_player = kit::ViewController::make<ZFWebViewController>();
    return g_player;
}

std::string ZFShortsViewController::playerPageHTML(const kit::Size& viewSize, const std::string& destination)
{
    const std::string source = playerSource(destination);
    std::string page;
    page.resize(128 + source.size());
    const int n = std::snprintf(page.data(), page.size() + 1,
                                "<body style=\"margin:0; background: #000;\"> <iframe width=\"%d\" height=\"%d\" "
                                "src=\"%s\" frameborder=\"0\"/></iframe></body> ",
                                wholePoints(viewSize.width), wholePoints(viewSize.height), source.c_str());
    page.resize(size_t(std::max(n, 0)));
    return page;
}

std::function<std::string()> ZFShortsViewController::shortPageContentBlock(
    const std::weak_ptr<ZFWebViewController>& page, std::string destination)
{
    return [page, destination = std::move(destination)] {
        auto screen = page.lock();
        const kit::Size size = screen ? screen->view()->bounds().size : kit::Size();
        return playerPageHTML(size, destination);
    };
}

void ZFShortsViewController::refreshRow(kit::TableViewCell& cell, const std::shared_ptr<kit::store::ManagedObject>& object,
                                        const kit::IndexPath& indexPath)
{
    auto row = dynamic_cast<ZFShortItemCell*>(&cell);
    auto item = std::dynamic_pointer_cast<MediaItem>(object);
    if (row && item)
        configureCell(*row, item, indexPath);
}
