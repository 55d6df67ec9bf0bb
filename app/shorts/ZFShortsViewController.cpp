#include "app/shorts/ZFShortsViewController.h"

#include "app/model/MediaItem.h"
#include "app/shell/ZFAppDelegate.h"
#include "app/shell/ZFInsetLabel.h"
#include "app/shell/ZFTitleLabel.h"
#include "app/shell/ZFWebViewController.h"
#include "app/shorts/ZFShortItemCell.h"
#include "kit/foundation/Calendar.h"
#include "kit/foundation/DateFormatter.h"
#include "kit/foundation/Random.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Font.h"
#include "kit/store/FetchedResultsController.h"
#include "kit/store/Predicate.h"
#include "kit/store/SectionInfo.h"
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

const std::vector<std::string>& monthNames()
{
    static const std::vector<std::string> names = [] {
        kit::DateFormatter formatter;
        formatter.setCalendar(kit::Calendar::current());
        return formatter.monthSymbols();
    }();
    return names;
}

void buildTiltsIfNeeded()
{
    if (g_tilts[0] != 0)
        return;
    for (auto& tilt : g_tilts)
        tilt = static_cast<float>(double(kit::random32() % 100) / 2000.0 - 0.025);
    // A first entry of exactly 0 would build the table again next time.
    if (g_tilts[0] == 0)
        g_tilts[0] = 0.02f;
}

kit::IndexPath uiPath(const kit::store::IndexPath& p)
{
    return kit::IndexPath(long(p.section), long(p.row));
}

// Halves away from zero, as a signed 32-bit number.
int32_t wholePoints(double v)
{
    return static_cast<int32_t>(std::lround(v));
}

// The player's address is outside content put into an attribute of a page
// that runs scripts: it must neither end the attribute nor be a script.
std::string playerSource(const std::string& destination)
{
    const auto colon = destination.find(':');
    if (colon != std::string::npos) {
        const std::string scheme = destination.substr(0, colon);
        bool isScheme = !scheme.empty() && std::isalpha(static_cast<unsigned char>(scheme[0]));
        for (char c : scheme)
            isScheme = isScheme && (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.');
        std::string lower;
        for (char c : scheme)
            lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (isScheme && lower != "http" && lower != "https")
            return {};
    }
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
    if (auto table = tableView()) {
        if (auto selected = table->indexPathForSelectedRow())
            table->deselectRowAtIndexPath(*selected, true);
    }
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
    m_fetched_results_controller = kit::store::FetchedResultsController::create(
        std::move(request), kit::store::Store::defaultContext(), "sectionTitle");
    m_fetched_results_controller->setDelegate(std::static_pointer_cast<ZFShortsViewController>(self()));
    // A failed fetch leaves an empty list; the next change to the store
    // reaches it through the live updates.
    m_fetched_results_controller->performFetch();
    return m_fetched_results_controller;
}

std::shared_ptr<MediaItem> ZFShortsViewController::itemAt(const kit::IndexPath& indexPath)
{
    auto list = fetchedResultsController();
    if (!list || indexPath.section() < 0 || indexPath.row() < 0)
        return nullptr;
    const auto& sections = list->sections();
    if (size_t(indexPath.section()) >= sections.size()
        || size_t(indexPath.row()) >= sections[size_t(indexPath.section())].numberOfObjects())
        return nullptr;
    return std::dynamic_pointer_cast<MediaItem>(
        list->objectAtIndexPath({ size_t(indexPath.section()), size_t(indexPath.row()) }));
}

long ZFShortsViewController::numberOfSectionsInTableView(kit::TableView&)
{
    auto list = fetchedResultsController();
    return list ? long(list->sections().size()) : 0;
}

long ZFShortsViewController::numberOfRowsInSection(kit::TableView&, long section)
{
    auto list = fetchedResultsController();
    if (!list || section < 0 || size_t(section) >= list->sections().size())
        return 0;
    return long(list->sections()[size_t(section)].numberOfObjects());
}

std::shared_ptr<kit::TableViewCell> ZFShortsViewController::cellForRowAtIndexPath(kit::TableView& tableView,
                                                                                   const kit::IndexPath& indexPath)
{
    auto cell = std::dynamic_pointer_cast<ZFShortItemCell>(tableView.dequeueReusableCell(kCellIdentifier));
    if (!cell) {
        cell = ZFShortItemCell::make(kit::TableViewCellStyle::Default, kCellIdentifier);
        cell->setAccessoryType(kit::TableViewCellAccessoryType::DisclosureIndicator);
    }
    if (auto item = itemAt(indexPath))
        configureCell(*cell, item, indexPath);
    return cell;
}

float ZFShortsViewController::tiltForRow(long row)
{
    buildTiltsIfNeeded();
    return g_tilts[size_t(row % 5)];
}

void ZFShortsViewController::configureCell(ZFShortItemCell& cell, const std::shared_ptr<MediaItem>& item,
                                           const kit::IndexPath& indexPath)
{
    cell.setMediaItem(item);
    cell.titleLabel()->setTransform(kit::AffineTransform::makeRotation(tiltForRow(indexPath.row())));
}

std::optional<std::string> ZFShortsViewController::titleForHeaderInSection(kit::TableView&, long section)
{
    auto list = fetchedResultsController();
    if (!list || section < 0 || size_t(section) >= list->sections().size())
        return std::nullopt;
    const long n = std::atol(list->sections()[size_t(section)].name().c_str());
    const long year = n / 1000;
    const long month = n - year * 1000;
    const auto& names = monthNames();
    // The feed never writes a month above 12; such a heading stays empty.
    if (month < 1 || size_t(month) > names.size())
        return std::nullopt;
    std::string prefix;
    if (ZFAppDelegate::vulgarityActive())
        prefix = ZFAppDelegate::vulgarAdjective() + " ";
    return prefix + names[size_t(month - 1)] + " " + std::to_string(year);
}

std::shared_ptr<kit::View> ZFShortsViewController::viewForHeaderInSection(kit::TableView& tableView, long section)
{
    const double width = view()->bounds().width();
    auto header = kit::View::make(kit::Rect(0, 0, width, kHeaderHeight));
    header->setBackgroundColor(kit::Color::black());
    header->setAutoresizingMask(kit::Autoresizing::FlexibleWidth);
    auto label = ZFInsetLabel::make(kit::Rect(0, 2, width, kHeaderHeight - 4));
    label->setFont(kit::Font::named("CreativeBlock BB", 20));
    if (auto text = titleForHeaderInSection(tableView, section))
        label->setText(*text);
    label->setEdgeInsets(kit::EdgeInsets(4, 10, 2, 0));
    label->setBackgroundColor(kit::Color::white());
    label->setAutoresizingMask(kit::Autoresizing::FlexibleWidth);
    header->addSubview(label);
    return header;
}

void ZFShortsViewController::didSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath)
{
    auto item = itemAt(indexPath);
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

void ZFShortsViewController::willChangeContent(kit::store::FetchedResultsController&)
{
    if (auto table = tableView())
        table->beginUpdates();
}

void ZFShortsViewController::didChangeSection(kit::store::FetchedResultsController&, const kit::store::SectionInfo&,
                                              size_t index, kit::store::ChangeType type)
{
    auto table = tableView();
    if (!table)
        return;
    if (type == kit::store::ChangeType::Insert)
        table->insertSections({ long(index) }, kit::TableViewRowAnimation::Fade);
    else if (type == kit::store::ChangeType::Delete)
        table->deleteSections({ long(index) }, kit::TableViewRowAnimation::Fade);
}

void ZFShortsViewController::didChangeObject(kit::store::FetchedResultsController&,
                                             const std::shared_ptr<kit::store::ManagedObject>& object,
                                             std::optional<kit::store::IndexPath> indexPath,
                                             kit::store::ChangeType type,
                                             std::optional<kit::store::IndexPath> newIndexPath)
{
    auto table = tableView();
    if (!table)
        return;
    using kit::store::ChangeType;
    switch (type) {
    case ChangeType::Insert:
        if (newIndexPath)
            table->insertRowsAtIndexPaths({ uiPath(*newIndexPath) }, kit::TableViewRowAnimation::Fade);
        break;
    case ChangeType::Delete:
        if (indexPath)
            table->deleteRowsAtIndexPaths({ uiPath(*indexPath) }, kit::TableViewRowAnimation::Fade);
        break;
    case ChangeType::Move:
        if (indexPath)
            table->deleteRowsAtIndexPaths({ uiPath(*indexPath) }, kit::TableViewRowAnimation::Fade);
        if (newIndexPath)
            table->insertRowsAtIndexPaths({ uiPath(*newIndexPath) }, kit::TableViewRowAnimation::Fade);
        break;
    case ChangeType::Update:
        if (indexPath) {
            auto cell = std::dynamic_pointer_cast<ZFShortItemCell>(table->cellForRowAtIndexPath(uiPath(*indexPath)));
            auto item = std::dynamic_pointer_cast<MediaItem>(object);
            if (cell && item)
                configureCell(*cell, item, uiPath(*indexPath));
        }
        break;
    }
}

void ZFShortsViewController::didChangeContent(kit::store::FetchedResultsController&)
{
    if (auto table = tableView())
        table->endUpdates();
}
