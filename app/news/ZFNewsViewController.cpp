/*
 * Shows the news list. initialize binds the table outlet and defers finishSetup by one main-loop
 * turn through a weak reference. Until then m_loaded is false and fetchedResultsController returns
 * null. finishSetup sets the flag and reloads the table, so the first fetch happens then.
 * cellForRowAtIndexPath and refreshRow both fill rows through configureCell. A vulgar-mode
 * notification changes the title and reloads all rows, and selecting a row pushes a detail page
 * for that post.
 */
#include "app/news/ZFNewsViewController.h"

#include "app/model/NewsItem.h"
#include "app/news/ZFNewsDetailViewController.h"
#include "app/news/ZFNewsItemCell.h"
#include "app/screenbase/ZFMenuItemType.h"
#include "app/screenbase/ZFTitleLabel.h"
#include "app/screenbase/ZFVulgarMode.h"
#include "kit/foundation/RunLoop.h"
#include "kit/store/FetchedResultsController.h"
#include "kit/store/Predicate.h"
#include "kit/store/Store.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"

ZFNewsViewController::ZFNewsViewController(std::string nibName) : ZFViewController(std::move(nibName))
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
    // Calling setup again clears the flag until the deferred step has run.
    m_loaded = false;
    std::weak_ptr<kit::ViewController> weak = self();
    // A delay of 0 runs the step on a later turn of the main run loop. The weak capture skips it
    // if the screen is gone by then.
    kit::performOnMainThreadAfterDelay(0, [weak] {
        if (auto me = std::static_pointer_cast<ZFNewsViewController>(weak.lock()))
            me->finishSetup();
    });
}

void ZFNewsViewController::finishSetup()
{
    m_loaded = true;
    // The table asks again now that fetchedResultsController can answer.
    if (m_table_view)
        m_table_view->reloadData();
}

void ZFNewsViewController::viewDidLoad()
{
    ZFViewController::viewDidLoad();
    // The cell class must be known before the table registers the interface file that builds its
    // rows.
    ZFNewsItemCell::registerInterfaceClass();
    if (m_table_view)
        m_table_view->registerInterfaceFile("ZFNewsItemCell", kCellIdentifier);

    // A spare row made without the interface file's views, given the same accessory as the real
    // rows.
    m_sizing_cell = ZFNewsItemCell::make(kit::TableViewCellStyle::Default, kCellIdentifier);
    m_sizing_cell->setAccessoryType(kit::TableViewCellAccessoryType::DisclosureIndicator);

    // Shows an empty title when the menu has no title for the news item.
    titleLabel()->setText(menuTitleForItem(ZFMenuItemNews, false).value_or(""));

    std::weak_ptr<kit::ViewController> weak = self();
    // The token is kept in m_vulgar_observer. The weak capture means a notification after the
    // screen is gone does nothing.
    m_vulgar_observer = kit::NotificationCenter::defaultCenter().addObserver(
        kVulgarMenuKey, [weak](const kit::Notification& notification) {
            if (auto me = std::static_pointer_cast<ZFNewsViewController>(weak.lock()))
                me->vulgarKeyUpdated(notification);
        });
}

void ZFNewsViewController::vulgarKeyUpdated(const kit::Notification&)
{
    // The reload makes each row run setNewsItem again, which re-reads vulgar mode for the body
    // extract.
    titleLabel()->setText(menuTitleForItem(ZFMenuItemNews, false).value_or(""));
    if (m_table_view)
        m_table_view->reloadData();
}

void ZFNewsViewController::viewWillAppear(bool animated)
{
    ZFViewController::viewWillAppear(animated);
    deselectSelectedRow();
}

std::shared_ptr<kit::store::FetchedResultsController> ZFNewsViewController::fetchedResultsController()
{
    // Before loading there is no list, and nothing is cached, so a later call tries again.
    if (!m_loaded)
        return nullptr;
    if (m_fetched_results_controller)
        return m_fetched_results_controller;
    // If the store is not set up, null is returned without caching, so the next call tries again.
    if (!kit::store::Store::isSetUp())
        return nullptr;

    // A post deleted on the server stays in the store but is not listed: a
    // deletion may be all that was ever heard of it, an empty row.
    auto request = kit::store::Store::requestAllSortedBy(NewsItem::entityName(), "created", false,
                                                         kit::store::Predicate::format("deletedDate == NULL"));
    // Made once and cached; every later call returns the same controller.
    m_fetched_results_controller = makeMonthList(std::move(request),
                                                 std::dynamic_pointer_cast<ZFNewsViewController>(self()));
    return m_fetched_results_controller;
}

// --- table -------------------------------------------------------------------

std::shared_ptr<kit::TableViewCell> ZFNewsViewController::cellForRowAtIndexPath(kit::TableView& tableView,
                                                                                const kit::IndexPath& indexPath)
{
    auto cell = tableView.dequeueReusableCell(kCellIdentifier, indexPath);
    cell->setAccessoryType(kit::TableViewCellAccessoryType::DisclosureIndicator);
    // A cell of another type, or a row without a post, is returned with only the accessory set.
    if (auto row = std::dynamic_pointer_cast<ZFNewsItemCell>(cell))
        if (auto item = listItemAt<NewsItem>(indexPath))
            configureCell(*row, item, indexPath);
    return cell;
}

void ZFNewsViewController::configureCell(ZFNewsItemCell& cell, const std::shared_ptr<NewsItem>& item,
                                         const kit::IndexPath&)
{
    // The index path is not used.
    cell.setNewsItem(item);
}

std::optional<double> ZFNewsViewController::estimatedHeightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&)
{
    return kEstimatedRowHeight;
}

std::optional<double> ZFNewsViewController::heightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&)
{
    // The row's own sizing decides the height. kEstimatedRowHeight (150) is only the estimate
    // given before that.
    return kit::TableView::kAutomaticDimension;
}

std::optional<double> ZFNewsViewController::heightForHeaderInSection(kit::TableView&, long)
{
    return kHeaderHeight;
}

std::shared_ptr<kit::View> ZFNewsViewController::viewForHeaderInSection(kit::TableView& tableView, long section)
{
    // The header is a fixed 320 wide and kHeaderHeight tall, with its title from
    // titleForHeaderInSection.
    return makeMonthHeader(320, kHeaderHeight, 18, kit::EdgeInsets(2, 12, 0, 0),
                           titleForHeaderInSection(tableView, section));
}

void ZFNewsViewController::didSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath)
{
    // The page is made before the post is looked up. If there is no post, the page is dropped and
    // nothing is pushed.
    auto page = kit::ViewController::make<ZFNewsDetailViewController>();
    auto item = listItemAt<NewsItem>(indexPath);
    if (!item)
        return;
    page->setNewsItem(item);
    // Without a navigation controller the tap opens nothing.
    if (auto stack = navigationController())
        stack->pushViewController(page, true);
}

void ZFNewsViewController::refreshRow(kit::TableViewCell& cell,
                                      const std::shared_ptr<kit::store::ManagedObject>& object,
                                      const kit::IndexPath& indexPath)
{
    // If the cell or the object is of another type, the row is left as it is.
    auto row = dynamic_cast<ZFNewsItemCell*>(&cell);
    auto item = std::dynamic_pointer_cast<NewsItem>(object);
    if (row && item)
        configureCell(*row, item, indexPath);
}
