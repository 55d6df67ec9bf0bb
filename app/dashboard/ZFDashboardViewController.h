#pragma once

#include "app/screenbase/ZFViewController.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/graphics/Color.h"
#include "kit/store/FetchedResultsControllerDelegate.h"
#include "kit/ui/TableViewDataSource.h"
#include "kit/ui/TableViewDelegate.h"

#include <functional>
#include <memory>
#include <string>

namespace kit {
class TableView;
class URL;
namespace store {
class FetchedResultsController;
}
}
class MediaItem;
class NewsItem;
class ZFShareManager;
class ZFTodayComicCell;
class ZFTodayNewsCell;
class ZFTodayShortCell;

// The dashboard: the newest comic, short and news post, one row each. It
// refreshes from the store whenever it is about to show and when the feeds
// announce a merge. The comic opens in the comic viewer on this stack, the
// short plays in a page of its own (without marking it read), and links in
// the news row open the in-application browser here.
class ZFDashboardViewController : public ZFViewController,
                                  public kit::TableViewDataSource,
                                  public kit::TableViewDelegate,
                                  public kit::store::FetchedResultsControllerDelegate {
public:
    enum Section : long { kComicSection = 0, kShortSection = 1, kNewsSection = 2 };

    // Refreshes the comic and short rows from the store at once.
    void loadTodayComic();
    // Refreshes the news row at the next turn of the main queue.
    void loadLatestNews();
    void vulgarKeyUpdated(const kit::Notification& notification);

    // Each hands a changed item to its row and reloads the table.
    void setLatestComicItem(std::shared_ptr<MediaItem> item);
    void setLatestShortItem(std::shared_ptr<MediaItem> item);
    void setLatestNewsItem(std::shared_ptr<NewsItem> item);
    const std::shared_ptr<MediaItem>& latestComicItem() const { return m_latest_comic_item; }
    const std::shared_ptr<MediaItem>& latestShortItem() const { return m_latest_short_item; }
    const std::shared_ptr<NewsItem>& latestNewsItem() const { return m_latest_news_item; }

    const std::shared_ptr<ZFTodayComicCell>& comicItemCell() const { return m_comic_item_cell; }
    void setComicItemCell(std::shared_ptr<ZFTodayComicCell> cell) { m_comic_item_cell = std::move(cell); }
    const std::shared_ptr<ZFTodayNewsCell>& newsItemCell() const { return m_news_item_cell; }
    void setNewsItemCell(std::shared_ptr<ZFTodayNewsCell> cell) { m_news_item_cell = std::move(cell); }
    const std::shared_ptr<ZFTodayShortCell>& shortItemCell() const { return m_short_item_cell; }
    void setShortItemCell(std::shared_ptr<ZFTodayShortCell> cell) { m_short_item_cell = std::move(cell); }
    // The comics, newest first, as far as the screen shows them (the newest
    // one); made and fetched on first use.
    std::shared_ptr<kit::store::FetchedResultsController> fetchedResultsController();
    void setFetchedResultsController(std::shared_ptr<kit::store::FetchedResultsController> controller)
    {
        m_fetched_results_controller = std::move(controller);
    }
    const std::shared_ptr<ZFShareManager>& shareManager() const { return m_share_manager; }
    void setShareManager(std::shared_ptr<ZFShareManager> manager) { m_share_manager = std::move(manager); }
    const std::shared_ptr<kit::TableView>& tableView() const { return m_table_view; }
    void setTableView(std::shared_ptr<kit::TableView> tableView) { m_table_view = std::move(tableView); }

    // The comic at `index` counted from the oldest.
    std::shared_ptr<MediaItem> objectAtIndex(unsigned index);

    // What the news row's links do: the browser on this stack.
    std::function<void(const kit::URL&)> newsLinkTappedBlock();
    // The text of a short's page: the player for the newest short at the
    // moment the page asks, sized to the page.
    std::function<std::string()> shortPageContentBlock(const std::weak_ptr<kit::ViewController>& page);

    // Table.
    long numberOfSectionsInTableView(kit::TableView&) override { return 3; }
    long numberOfRowsInSection(kit::TableView&, long) override { return 1; }
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(kit::TableView& tableView,
                                                              const kit::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView& tableView, const kit::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(kit::TableView& tableView, long section) override;
    std::shared_ptr<kit::View> viewForHeaderInSection(kit::TableView& tableView, long section) override;
    void didSelectRowAtIndexPath(kit::TableView& tableView, const kit::IndexPath& indexPath) override;

    void willAnimateRotationToInterfaceOrientation(kit::InterfaceOrientation orientation, double duration) override;

    static constexpr kit::Color kBrowserBarTint = kit::Color::rgb255(230, 138, 27);

protected:
    explicit ZFDashboardViewController(std::string nibName = {});
    void initialize() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override { ZFViewController::viewWillDisappear(animated); }
    void didReceiveMemoryWarning() override { ZFViewController::didReceiveMemoryWarning(); }

private:
    bool comicPictureShown() const;

    std::shared_ptr<MediaItem> m_latest_comic_item;
    std::shared_ptr<MediaItem> m_latest_short_item;
    std::shared_ptr<NewsItem> m_latest_news_item;
    std::shared_ptr<ZFTodayComicCell> m_comic_item_cell;
    std::shared_ptr<ZFTodayNewsCell> m_news_item_cell;
    std::shared_ptr<ZFTodayShortCell> m_short_item_cell;
    std::shared_ptr<kit::store::FetchedResultsController> m_fetched_results_controller;
    std::shared_ptr<ZFShareManager> m_share_manager;
    std::shared_ptr<kit::TableView> m_table_view;
    kit::NotificationObserver m_comics_observer;
    kit::NotificationObserver m_news_observer;
    kit::NotificationObserver m_vulgar_observer;
};
