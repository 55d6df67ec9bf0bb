/*
 * Drives a table of three fixed sections with one row each, and each row's cell is built once in
 * viewDidLoad and returned directly. The comic comes from a fetched results controller limited to
 * one row, while the short and the news post come from one-off store queries. Each of the three
 * setters hands a changed item to its cell and reloads the table. Loads run in viewWillAppear and
 * on the comics, news and vulgar-mode notifications, whose observers hold the controller weakly.
 * Tapping the comic row opens the viewer through the screen host, and tapping the short row pushes
 * a web page that builds its player text when it asks.
 */
#include "app/dashboard/ZFDashboardViewController.h"

#include "app/dashboard/ZFTodayComicCell.h"
#include "app/dashboard/ZFTodayNewsCell.h"
#include "app/dashboard/ZFTodayShortCell.h"
#include "app/feeds/ZFFeedManager.h"
#include "app/model/MediaItem.h"
#include "app/model/NewsItem.h"
#include "app/screenbase/ZFNavigationController.h"
#include "app/screenbase/ZFScreenHost.h"
#include "app/screenbase/ZFShareManager.h"
#include "app/screenbase/ZFShortPlayerPage.h"
#include "app/screenbase/ZFVulgarMode.h"
#include "app/screenbase/ZFWebViewController.h"
#include "kit/foundation/DispatchQueue.h"
#include "kit/foundation/URL.h"
#include "kit/graphics/Image.h"
#include "kit/store/FetchedResultsController.h"
#include "kit/store/Store.h"
#include "kit/ui/Application.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationItem.h"
#include "kit/ui/TableView.h"
#include "kit/web/WebBrowserViewController.h"

namespace {

// Excludes rows marked deleted; the %@ takes the category, "comic" or "video" below.
constexpr const char* kLatestPredicate = "deletedDate == NULL AND category == %@";

// Compares picture addresses by value, so a refetched object for the same comic counts as the
// same.
bool sameThumb(const std::shared_ptr<MediaItem>& a, const std::shared_ptr<MediaItem>& b)
{
    // A missing picture address on either side never counts as the same.
    if (!a || !b || !a->thumb() || !b->thumb())
        return false;
    return *a->thumb() == *b->thumb();
}

} // namespace

ZFDashboardViewController::ZFDashboardViewController(std::string nibName) : ZFViewController(std::move(nibName))
{
}

void ZFDashboardViewController::initialize()
{
    ZFViewController::initialize();
    registerOutlet("tableView", m_table_view);
    m_share_manager = ZFShareManager::make();
}

void ZFDashboardViewController::viewDidLoad()
{
    // The dashboard's title label stays empty.
    ZFViewController::viewDidLoad();
    // Made and read once here; afterwards it follows the saves itself, and a
    // fetch with nothing written since reads nothing.
    fetchedResultsController();

    auto logo = kit::ImageView::make(kit::Image::named("vantrel.png"));
    logo->setAutoresizingMask(kit::Autoresizing::FlexibleLeftMargin);
    logo->setContentMode(kit::ContentMode::ScaleAspectFit);
    navigationItem()->setRightBarButtonItems(
        { kit::BarButtonItem::withCustomView(logo), kit::BarButtonItem::fixedSpace(-20) });

    if (m_table_view)
        m_table_view->setSeparatorStyle(kit::TableViewSeparatorStyle::None);

    // One cell per section, returned directly by cellForRowAtIndexPath instead of being dequeued.
    m_news_item_cell = ZFTodayNewsCell::make(kit::TableViewCellStyle::Default, "NewsItem");
    m_news_item_cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    // News links go through newsLinkTappedBlock, which holds this controller weakly.
    m_news_item_cell->setLinkTappedBlock(newsLinkTappedBlock());
    m_short_item_cell = ZFTodayShortCell::make(kit::TableViewCellStyle::Default, "ShortItem");
    m_short_item_cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    m_comic_item_cell = ZFTodayComicCell::make(kit::TableViewCellStyle::Default, "ComicItem");
    m_comic_item_cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);

    // Each observer captures only a weak pointer, so a notification after the dashboard is gone
    // does nothing.
    std::weak_ptr<ZFDashboardViewController> weak = std::static_pointer_cast<ZFDashboardViewController>(self());
    auto& centre = kit::NotificationCenter::defaultCenter();
    m_comics_observer = centre.addObserver(kComicsDidReloadNotification, [weak](const kit::Notification&) {
        if (auto me = weak.lock())
            me->loadTodayComic();
    });
    m_news_observer = centre.addObserver(kNewsDidReloadNotification, [weak](const kit::Notification&) {
        if (auto me = weak.lock())
            me->loadLatestNews();
    });
    m_vulgar_observer = centre.addObserver(kVulgarMenuKey, [weak](const kit::Notification& n) {
        if (auto me = weak.lock())
            me->vulgarKeyUpdated(n);
    });
}

void ZFDashboardViewController::viewWillAppear(bool animated)
{
    ZFViewController::viewWillAppear(animated);
    // The comic and short rows refresh now; the news read is queued and lands after this call
    // returns.
    loadTodayComic();
    loadLatestNews();
}

std::shared_ptr<kit::store::FetchedResultsController> ZFDashboardViewController::fetchedResultsController()
{
    // Built and fetched on the first call only; later calls return the same controller untouched.
    if (!m_fetched_results_controller) {
        auto request = kit::store::Store::requestAllSortedBy(MediaItem::entityName(), "created", false,
                                                             kit::store::Predicate::format(kLatestPredicate,
                                                                                           { std::string("comic") }));
        // The screen shows the newest comic only: its list reads that one
        // row, however many comics the store holds, at launch and again
        // after every merge.
        request.setFetchLimit(1);
        // Sections by sectionTitle; this controller becomes the delegate, held weakly.
        m_fetched_results_controller = kit::store::FetchedResultsController::create(std::move(request),
                                                                                    kit::store::Store::defaultContext(),
                                                                                    "sectionTitle");
        m_fetched_results_controller->setDelegate(std::weak_ptr<kit::store::FetchedResultsControllerDelegate>(
            std::static_pointer_cast<ZFDashboardViewController>(self())));
        // A failed fetch leaves an empty list: the rows keep waiting.
        m_fetched_results_controller->performFetch();
    }
    return m_fetched_results_controller;
}

bool ZFDashboardViewController::comicPictureShown() const
{
    // True only once the comic cell's image view holds a picture; until then the comic row does
    // not open and a same-address comic is handed over again.
    return m_comic_item_cell && m_comic_item_cell->comicImageView()->image() != nullptr;
}

void ZFDashboardViewController::loadTodayComic()
{
    auto list = fetchedResultsController();
    // Refetches on each call; an empty result returns early and leaves all rows, the short
    // included, as they were.
    list->performFetch();
    if (list->fetchedObjects().empty())
        return;

    auto newest = std::dynamic_pointer_cast<MediaItem>(list->fetchedObjects().at(0));
    // Skips only when the address matches and the picture is shown; a matching comic whose picture
    // has not loaded is handed over again to retry.
    if (!(sameThumb(newest, m_latest_comic_item) && comicPictureShown()))
        setLatestComicItem(newest);

    // The newest video is queried directly, by created descending, outside the fetched results
    // controller.
    auto shortItem = std::dynamic_pointer_cast<MediaItem>(
        kit::store::Store::findFirstOrderedBy(MediaItem::entityName(), "created", false,
                                              kit::store::Predicate::format(kLatestPredicate, { std::string("video") }),
                                              kit::store::Store::defaultContext()));
    // A null result still goes through and clears the short row.
    setLatestShortItem(shortItem);
}

void ZFDashboardViewController::loadLatestNews()
{
    // Reads the store on the main queue's next turn; if the dashboard is gone by then, nothing
    // happens.
    std::weak_ptr<ZFDashboardViewController> weak = std::static_pointer_cast<ZFDashboardViewController>(self());
    kit::DispatchQueue::main()->async([weak] {
        auto me = weak.lock();
        if (!me)
            return;
        // A post deleted on the server is never the hot news.
        me->setLatestNewsItem(std::dynamic_pointer_cast<NewsItem>(kit::store::Store::findFirstOrderedBy(
            NewsItem::entityName(), "created", false, kit::store::Predicate::format("deletedDate == NULL"),
            kit::store::Store::defaultContext())));
    });
}

// Hands the unchanged news item to the cell again so it redraws under the new mode;
// setLatestNewsItem would skip an unchanged item.
void ZFDashboardViewController::vulgarKeyUpdated(const kit::Notification&)
{
    std::weak_ptr<ZFDashboardViewController> weak = std::static_pointer_cast<ZFDashboardViewController>(self());
    kit::DispatchQueue::main()->async([weak] {
        auto me = weak.lock();
        if (!me || !me->m_news_item_cell)
            return;
        me->m_news_item_cell->setNewsItem(me->m_latest_news_item);
        if (me->m_table_view)
            me->m_table_view->reloadData();
    });
}

// Null always passes and clears the row; a non-null repeat is ignored only while its picture is
// shown.
void ZFDashboardViewController::setLatestComicItem(std::shared_ptr<MediaItem> item)
{
    if (item && item == m_latest_comic_item && comicPictureShown())
        return;
    m_latest_comic_item = item;
    if (m_comic_item_cell)
        m_comic_item_cell->setComicItem(item);
    if (m_table_view)
        m_table_view->reloadData();
}

void ZFDashboardViewController::setLatestShortItem(std::shared_ptr<MediaItem> item)
{
    // Same rule as the comic row, without the picture test: a repeated non-null item is ignored.
    if (item && item == m_latest_short_item)
        return;
    m_latest_short_item = item;
    if (m_short_item_cell)
        m_short_item_cell->setMediaItem(item);
    if (m_table_view)
        m_table_view->reloadData();
}

void ZFDashboardViewController::setLatestNewsItem(std::shared_ptr<NewsItem> item)
{
    // Same rule again: a repeated non-null news item causes no reload.
    if (item && item == m_latest_news_item)
        return;
    m_latest_news_item = item;
    if (m_news_item_cell)
        m_news_item_cell->setNewsItem(item);
    if (m_table_view)
        m_table_view->reloadData();
}

std::shared_ptr<MediaItem> ZFDashboardViewController::objectAtIndex(unsigned index)
{
    // Oldest first is the list's order reversed, ties included: one row
    // read, not the list.
    auto request = kit::store::Store::requestAllSortedBy(MediaItem::entityName(), "created", true,
                                                         kit::store::Predicate::format(kLatestPredicate,
                                                                                       { std::string("comic") }));
    // Example: index 0 gives offset 0 in ascending order, so the oldest comic; an index past the
    // end yields an empty result and null.
    request.setFetchOffset(index);
    request.setFetchLimit(1);
    auto context = kit::store::Store::defaultContext();
    if (!context)
        return nullptr;
    auto results = context->execute(request);
    return results.empty() ? nullptr : std::dynamic_pointer_cast<MediaItem>(results.at(0));
}

std::function<void(const kit::URL&)> ZFDashboardViewController::newsLinkTappedBlock()
{
    std::weak_ptr<ZFDashboardViewController> weak = std::static_pointer_cast<ZFDashboardViewController>(self());
    return [weak](const kit::URL& url) {
        auto me = weak.lock();
        auto app = kit::Application::shared();
        // In-page anchors and links the system cannot open are not followed;
        // only web pages open in the browser, a mail link goes to the desktop.
        if (!me || !app || !app->canOpenURL(url.absoluteString()))
            return;
        if (!kit::isWebLink(url.absoluteString())) {
            app->openURL(url.absoluteString());
            return;
        }
        // Pushed on this dashboard's stack; with no stack the browser is made and dropped.
        auto browser = kit::WebBrowserViewController::make(url, kit::WebBrowserViewController::Mode::Navigation);
        browser->setBarStyle(kit::BarStyle::Default);
        browser->setBarTintColor(kBrowserBarTint);
        if (auto stack = me->navigationController())
            stack->pushViewController(browser, true);
    };
}

std::function<std::string()> ZFDashboardViewController::shortPageContentBlock(
    const std::weak_ptr<kit::ViewController>& page)
{
    std::weak_ptr<ZFDashboardViewController> weak = std::static_pointer_cast<ZFDashboardViewController>(self());
    // Returns empty text if the dashboard, the page or the short is gone; a short without a
    // destination gets an empty one.
    return [weak, page]() -> std::string {
        auto me = weak.lock();
        auto screen = page.lock();
        // The newest short of this moment, not the one that was tapped.
        if (!me || !screen || !me->m_latest_short_item)
            return {};
        return ZFShortPlayerPage::playerPageHTML(screen->view()->bounds().size,
                                                 me->m_latest_short_item->destination().value_or(""));
    };
}

std::shared_ptr<kit::TableViewCell> ZFDashboardViewController::cellForRowAtIndexPath(kit::TableView&,
                                                                                     const kit::IndexPath& indexPath)
{
    // Any section past the short section, the news section included, gets the news cell.
    switch (indexPath.section()) {
    case kComicSection: return m_comic_item_cell;
    case kShortSection: return m_short_item_cell;
    default: return m_news_item_cell;
    }
}

std::optional<double> ZFDashboardViewController::heightForRowAtIndexPath(kit::TableView& tableView,
                                                                         const kit::IndexPath& indexPath)
{
    const double width = tableView.bounds().width();
    switch (indexPath.section()) {
    case kComicSection: {
        // Example: a 640 by 400 picture in a 320-wide table scales to 200 high, plus 20 gives 220;
        // no picture or zero width gives 110.
        const auto& image = m_comic_item_cell ? m_comic_item_cell->comicImageView()->image() : nullptr;
        if (!image || image->size().width <= 0)
            return 110.0;
        return image->size().height * (width / image->size().width) + 20;
    }
    case kShortSection: {
        if (!m_latest_short_item || !m_short_item_cell)
            return 100.0;
        const double needed = m_short_item_cell->requiredRowHeightInTableViewWidth(width);
        // Measured heights under 60 become 110: 50 gives 110, 70 gives 80. With no short, the row
        // is 100.
        return needed < 60 ? 110.0 : needed + 10;
    }
    default: {
        if (!m_latest_news_item || !m_news_item_cell)
            return 110.0;
        const double needed =
            m_news_item_cell->attributedTextContextView()->suggestedFrameSizeToFitEntireString(width).height;
        // Adds 40 to the text's fitted height with the same floor: 15 gives 55, below 60, so 110;
        // 30 gives 70.
        return needed + 40 < 60 ? 110.0 : needed + 40;
    }
    }
}

std::optional<double> ZFDashboardViewController::heightForHeaderInSection(kit::TableView&, long section)
{
    // The news section gets an 8-point gap, the comic and short sections 24.
    return section == kNewsSection ? 8.0 : 24.0;
}

std::shared_ptr<kit::View> ZFDashboardViewController::viewForHeaderInSection(kit::TableView&, long)
{
    // An empty gap between the rows.
    return kit::View::make(kit::Rect(0, 0, 320, 30));
}

void ZFDashboardViewController::didSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath)
{
    auto stack = navigationController();
    if (!stack)
        return;
    if (indexPath.section() == kComicSection) {
        // comicPictureShown also guarantees that the comic cell used below exists.
        if (!comicPictureShown())
            return;
        if (auto host = ZFScreenHost::fromApplication())
            host->showComic(m_comic_item_cell->comicItem(), stack, true);
        return;
    }
    if (indexPath.section() == kShortSection) {
        // A short without a destination has nothing to play, so the tap is ignored.
        if (!m_latest_short_item || !m_latest_short_item->destination())
            return;
        // A new page for every tap; the short is not marked read.
        auto page = kit::ViewController::make<ZFWebViewController>();
        // The block holds the page weakly, so the page and its block do not keep each other alive.
        page->setContentBlock(shortPageContentBlock(page));
        stack->pushViewController(page, true);
    }
}

void ZFDashboardViewController::willAnimateRotationToInterfaceOrientation(kit::InterfaceOrientation, double)
{
    // The news row's height comes from its text's fitted size, so the text is laid out again for
    // the new width.
    if (m_news_item_cell)
        m_news_item_cell->attributedTextContextView()->relayoutText();
}
