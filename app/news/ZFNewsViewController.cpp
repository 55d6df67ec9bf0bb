#include "app/news/ZFNewsViewController.h"

#include "app/model/NewsItem.h"
#include "app/news/ZFNewsDetailViewController.h"
#include "app/news/ZFNewsItemCell.h"
#include "app/shell/ZFAppDelegate.h"
#include "app/shell/ZFInsetLabel.h"
#include "app/shell/ZFTitleLabel.h"
#include "kit/foundation/Calendar.h"
#include "kit/foundation/DateFormatter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/store/FetchedResultsController.h"
#include "kit/store/Store.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"

#include <cerrno>
#include <cstdlib>

namespace {

// The full month names of the current locale and calendar, for the
// headings of this list; made once.
const std::vector<std::string>& monthNames()
{
    static const std::vector<std::string> names = [] {
        kit::DateFormatter formatter;
        formatter.setCalendar(kit::Calendar::current());
        return formatter.monthSymbols();
    }();
    return names;
}

kit::IndexPath tablePath(const kit::store::IndexPath& path)
{
    return kit::IndexPath(long(path.section), long(path.row));
}

constexpr auto kRowAnimation = kit::TableViewRowAnimation::Fade;

} // namespace

ZFNewsViewController::ZFNewsViewController(std::string nibName)
    : ZFViewController(std::move(nibName))
{
}

void ZFNewsViewController::initialize()
{
    ZFViewController::initialize();
    registerOutlet("tableView", m_table_view);
    setup();
}

void ZFNewsViewController::setup()
{
    m_loaded = false;
    std::weak_ptr<kit::ViewController> weak = self();
    kit::performOnMainThreadAfterDelay(0, [weak] {
        if (auto me = std::static_pointer_cast<ZFNewsViewController>(weak.lock()))
            me->finishSetup();
    });
}

void ZFNewsViewController::finishSetup()
{
    m_loaded = true;
    if (m_table_view)
        m_table_view->reloadData();
}

void ZFNewsViewController::viewDidLoad()
{
    ZFViewController::viewDidLoad();
    ZFNewsItemCell::registerInterfaceClass();
    if (m_table_view)
        m_table_view->registerInterfaceFile("ZFNewsItemCell", kCellIdentifier);

    m_sizing_cell = ZFNewsItemCell::make(kit::TableViewCellStyle::Default, kCellIdentifier);
    m_sizing_cell->setAccessoryType(kit::TableViewCellAccessoryType::DisclosureIndicator);

    titleLabel()->setText(ZFAppDelegate::menuTitleForItem(ZFMenuItemNews, false).value_or(""));

    std::weak_ptr<kit::ViewController> weak = self();
    m_vulgar_observer = kit::NotificationCenter::defaultCenter().addObserver(
        kVulgarMenuKey, [weak](const kit::Notification& notification) {
            if (auto me = std::static_pointer_cast<ZFNewsViewController>(weak.lock()))
                me->vulgarKeyUpdated(notification);
        });
}

void ZFNewsViewController::vulgarKeyUpdated(const kit::Notification&)
{
    titleLabel()->setText(ZFAppDelegate::menuTitleForItem(ZFMenuItemNews, false).value_or(""));
    if (m_table_view)
        m_table_view->reloadData();
}

void ZFNewsViewController::viewWillAppear(bool animated)
{
    ZFViewController::viewWillAppear(animated);
    if (m_table_view)
        if (auto selected = m_table_view->indexPathForSelectedRow())
            m_table_view->deselectRowAtIndexPath(*selected, true);
}

std::shared_ptr<kit::store::FetchedResultsController> ZFNewsViewController::fetchedResultsController()
{
    if (!m_loaded)
        return nullptr;
    if (m_fetched_results_controller)
        return m_fetched_results_controller;
    if (!kit::store::Store::isSetUp())
        return nullptr;

    // News posts with a deletion date are listed like the others.
    auto request = kit::store::Store::requestAllSortedBy(NewsItem::entityName(), "created", false);
    m_fetched_results_controller = kit::store::FetchedResultsController::create(
        std::move(request), kit::store::Store::defaultContext(), "sectionTitle");
    m_fetched_results_controller->setDelegate(std::dynamic_pointer_cast<ZFNewsViewController>(self()));
    m_fetched_results_controller->performFetch();
    return m_fetched_results_controller;
}

std::shared_ptr<NewsItem> ZFNewsViewController::itemAt(const kit::IndexPath& indexPath)
{
    auto list = fetchedResultsController();
    if (!list || indexPath.section() < 0 || indexPath.row() < 0)
        return nullptr;
    return std::dynamic_pointer_cast<NewsItem>(
        list->objectAtIndexPath({ size_t(indexPath.section()), size_t(indexPath.row()) }));
}

// --- table -------------------------------------------------------------------

long ZFNewsViewController::numberOfSectionsInTableView(kit::TableView&)
{
    auto list = fetchedResultsController();
    return list ? long(list->sections().size()) : 0;
}

long ZFNewsViewController::numberOfRowsInSection(kit::TableView&, long section)
{
    auto list = fetchedResultsController();
    if (!list || section < 0 || size_t(section) >= list->sections().size())
        return 0;
    return long(list->sections()[size_t(section)].numberOfObjects());
}

std::shared_ptr<kit::TableViewCell> ZFNewsViewController::cellForRowAtIndexPath(kit::TableView& tableView,
                                                                              const kit::IndexPath& indexPath)
{
    auto cell = tableView.dequeueReusableCell(kCellIdentifier, indexPath);
    cell->setAccessoryType(kit::TableViewCellAccessoryType::DisclosureIndicator);
    if (auto row = std::dynamic_pointer_cast<ZFNewsItemCell>(cell))
        if (auto item = itemAt(indexPath))
            configureCell(*row, item, indexPath);
    return cell;
}

void ZFNewsViewController::configureCell(ZFNewsItemCell& cell, const std::shared_ptr<NewsItem>& item,
                                         const kit::IndexPath&)
{
    cell.setNewsItem(item);
}

std::optional<std::string> ZFNewsViewController::titleForHeaderInSection(kit::TableView&, long section)
{
    auto list = fetchedResultsController();
    if (!list || section < 0 || size_t(section) >= list->sections().size())
        return std::nullopt;

    // The section name is year * 1000 + month.
    const std::string& name = list->sections()[size_t(section)].name();
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(name.c_str(), &end, 10);
    if (errno != 0)
        return std::nullopt;
    const long long year = n / 1000;
    const long long month = n - year * 1000;
    const auto& months = monthNames();
    if (month < 1 || size_t(month) > months.size())
        return std::nullopt;

    std::string prefix;
    if (ZFAppDelegate::vulgarityActive())
        prefix = ZFAppDelegate::vulgarAdjective() + " ";
    return prefix + months[size_t(month - 1)] + " " + std::to_string(year);
}

std::optional<double> ZFNewsViewController::estimatedHeightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&)
{
    return kEstimatedRowHeight;
}

std::optional<double> ZFNewsViewController::heightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&)
{
    return kit::TableView::kAutomaticDimension;
}

std::optional<double> ZFNewsViewController::heightForHeaderInSection(kit::TableView&, long)
{
    return kHeaderHeight;
}

std::shared_ptr<kit::View> ZFNewsViewController::viewForHeaderInSection(kit::TableView& tableView, long section)
{
    // A white band with a 2-point black edge above and below it.
    auto header = kit::View::make(kit::Rect(0, 0, 320, kHeaderHeight));
    header->setBackgroundColor(kit::Color::black());
    header->setAutoresizingMask(kit::Autoresizing::FlexibleWidth);

    auto label = ZFInsetLabel::make(kit::Rect(0, 2, 320, 30));
    label->setFont(kit::Font::named("CreativeBlock BB", 18));
    label->setText(titleForHeaderInSection(tableView, section).value_or(""));
    label->setEdgeInsets(kit::EdgeInsets(2, 12, 0, 0));
    label->setBackgroundColor(kit::Color::white());
    label->setAutoresizingMask(kit::Autoresizing::FlexibleWidth);
    header->addSubview(label);
    return header;
}

void ZFNewsViewController::didSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath)
{
    auto page = kit::ViewController::make<ZFNewsDetailViewController>();
    auto item = itemAt(indexPath);
    if (!item)
        return;
    page->setNewsItem(item);
    if (auto stack = navigationController())
        stack->pushViewController(page, true);
}

// --- live updates ------------------------------------------------------------

void ZFNewsViewController::willChangeContent(kit::store::FetchedResultsController&)
{
    if (m_table_view)
        m_table_view->beginUpdates();
}

void ZFNewsViewController::didChangeSection(kit::store::FetchedResultsController&, const kit::store::SectionInfo&,
                                            size_t index, kit::store::ChangeType type)
{
    if (!m_table_view)
        return;
    if (type == kit::store::ChangeType::Insert)
        m_table_view->insertSections({ long(index) }, kRowAnimation);
    else if (type == kit::store::ChangeType::Delete)
        m_table_view->deleteSections({ long(index) }, kRowAnimation);
}

void ZFNewsViewController::didChangeObject(kit::store::FetchedResultsController&,
                                           const std::shared_ptr<kit::store::ManagedObject>& object,
                                           std::optional<kit::store::IndexPath> indexPath, kit::store::ChangeType type,
                                           std::optional<kit::store::IndexPath> newIndexPath)
{
    if (!m_table_view)
        return;
    switch (type) {
    case kit::store::ChangeType::Insert:
        if (newIndexPath)
            m_table_view->insertRowsAtIndexPaths({ tablePath(*newIndexPath) }, kRowAnimation);
        break;
    case kit::store::ChangeType::Delete:
        if (indexPath)
            m_table_view->deleteRowsAtIndexPaths({ tablePath(*indexPath) }, kRowAnimation);
        break;
    case kit::store::ChangeType::Move:
        if (indexPath)
            m_table_view->deleteRowsAtIndexPaths({ tablePath(*indexPath) }, kRowAnimation);
        if (newIndexPath)
            m_table_view->insertRowsAtIndexPaths({ tablePath(*newIndexPath) }, kRowAnimation);
        break;
    case kit::store::ChangeType::Update:
        if (indexPath) {
            auto cell = std::dynamic_pointer_cast<ZFNewsItemCell>(m_table_view->cellForRowAtIndexPath(tablePath(*indexPath)));
            auto item = std::dynamic_pointer_cast<NewsItem>(object);
            if (cell && item)
                configureCell(*cell, item, tablePath(*indexPath));
        }
        break;
    }
}

void ZFNewsViewController::didChangeContent(kit::store::FetchedResultsController&)
{
    if (m_table_view)
        m_table_view->endUpdates();
}
