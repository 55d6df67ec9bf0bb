// The dashboard of the running application against the demo content: its
// three rows filled from the store, how they follow the reload
// announcements and vulgar mode, and what each row opens.

#include "ShellTestSupport.h"

#include "app/comics/ZFPhotoBrowser.h"
#include "app/dashboard/ZFDashboardViewController.h"
#include "app/dashboard/ZFTodayComicCell.h"
#include "app/dashboard/ZFTodayNewsCell.h"
#include "app/dashboard/ZFTodayShortCell.h"
#include "app/feeds/ZFFeedManager.h"
#include "app/model/MediaItem.h"
#include "app/model/NewsItem.h"
#include "app/screenbase/ZFNavigationController.h"
#include "app/screenbase/ZFVulgarMode.h"
#include "app/screenbase/ZFWebViewController.h"
#include "kit/attachments/LazyImageView.h"
#include "kit/attachments/LinkButton.h"
#include "kit/foundation/DateFormatter.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Image.h"
#include "kit/store/FetchedResultsController.h"
#include "kit/store/Store.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/SideMenuViewController.h"
#include "kit/ui/TableView.h"
#include "kit/web/WebBrowserViewController.h"
#include "tests/support/HostileLinks.h"

#include <algorithm>

namespace {

using kit::store::Predicate;
using kit::store::Store;

// Launches the whole application through ShellTest and inspects the dashboard controller, reached
// as the first controller on the dashboard navigation stack.
class DashboardTest : public ShellTest {
protected:
    // Launches against the demo server and waits until the merged feeds
    // have reached the rows and the comic's picture has arrived.
    void launchWithContent()
    {
        serveNoNotices();
        // The snapshot's merge is announced first, then the served feed's:
        // the rows show the served content only after the second.
        auto reloads = std::make_shared<int>(0);
        // The observer is kept in a local for the whole wait and only counts comic reload
        // announcements.
        auto observer = kit::NotificationCenter::defaultCenter().addObserver(
            kComicsDidReloadNotification, [reloads](const kit::Notification&) { ++*reloads; });
        launch();
        // All conditions must hold on the same turn. The date label has to match the newest stored
        // comic, so a row still showing the snapshot's comic does not end the wait.
        ASSERT_TRUE(harness().runUntil(
            [&] {
                auto comic = newest("comic");
                return *reloads >= 2 && dashboard().latestNewsItem() && dashboard().latestShortItem()
                    && comicPictureShown() && comic
                    && dashboard().comicItemCell()->dateLabel()->text() == longDate(comic->created());
            },
            30));
        settle();
    }

    ZFDashboardViewController& dashboard()
    {
        // The dashboard is the root controller of the dashboard navigation stack.
        return *std::dynamic_pointer_cast<ZFDashboardViewController>(
            app().dashboardController()->viewControllers().front());
    }
    bool comicPictureShown() { return dashboard().comicItemCell()->comicImageView()->image() != nullptr; }
    double rowHeight(long section)
    {
        // -1 stands for no height returned by the controller.
        return dashboard().heightForRowAtIndexPath(*dashboard().tableView(), { section, 0 }).value_or(-1);
    }

    static std::shared_ptr<MediaItem> newest(const std::string& category)
    {
        // Returns the newest item of one category, such as comic or video, with deleted items left
        // out.
        return std::dynamic_pointer_cast<MediaItem>(Store::findFirstOrderedBy(
            "MediaItem", "created", false, Predicate::format("deletedDate == NULL AND category == %@", { category }),
            Store::defaultContext()));
    }
    static std::string longDate(const std::optional<kit::Date>& date)
    {
        // Long date with no time, as the rows show it. An absent date gives an empty string, which
        // is what an empty label holds.
        kit::DateFormatter formatter;
        formatter.setDateStyle(kit::DateFormatter::Style::Long);
        formatter.setTimeStyle(kit::DateFormatter::Style::None);
        return date ? formatter.stringFromDate(*date) : "";
    }
    // A post newer than any in the demo content, announced as the feeds do.
    std::shared_ptr<NewsItem> addNewestPost(const std::string& content)
    {
        auto context = Store::defaultContext();
        auto post = std::dynamic_pointer_cast<NewsItem>(Store::create("NewsItem", context));
        post->setItemID("test-post");
        post->setCategory("news");
        post->setTitle("Headline about the week");
        post->setAuthorName("Ann Lee||Bob");
        post->setContent(content);
        // An hour ahead of now, so it is newer than every demo post.
        post->setCreated(kit::Date::now().addingTimeInterval(3600));
        EXPECT_TRUE(Store::saveToPersistentStoreAndWait(context));
        // The dashboard learns of the new post through the same announcement the feeds post, and
        // it is given a short settle to react.
        kit::NotificationCenter::defaultCenter().post(kNewsDidReloadNotification);
        settle(0.1);
        return post;
    }
    std::string newsText() { return dashboard().newsItemCell()->attributedString().plainText(); }
    // The comics feed was asked for and all three rows show the newest items.
    bool rowsFilledFromTheServer()
    {
        // The request log is copied, so the search runs over a fixed list.
        const auto asked = server().requests();
        const bool comicsAsked = std::any_of(asked.begin(), asked.end(),
                                             [](const auto& r) { return r.path == "/mobile-xml-comics.php"; });
        auto& board = dashboard();
        // The comic must be the newest stored one, not merely present, so that rows still holding
        // the snapshot's content do not pass.
        return comicsAsked && board.latestNewsItem() && board.latestShortItem()
            && board.latestComicItem() == newest("comic");
    }
    std::shared_ptr<kit::ViewController> topOfStack() { return app().dashboardController()->topViewController(); }
};

} // namespace

TEST_F(DashboardTest, RowsShowTheNewestComicShortAndPost)
{
    launchWithContent();
    auto& board = dashboard();

    auto comic = newest("comic");
    ASSERT_TRUE(comic);
    EXPECT_EQ(board.latestComicItem(), comic);
    EXPECT_EQ(board.comicItemCell()->comicItem(), comic);
    EXPECT_EQ(board.comicItemCell()->dateLabel()->text(), longDate(comic->created()));
    EXPECT_FALSE(board.comicItemCell()->indicator()->isAnimating());

    auto shortItem = newest("video");
    ASSERT_TRUE(shortItem);
    EXPECT_EQ(board.latestShortItem(), shortItem);
    EXPECT_EQ(board.shortItemCell()->dateLabel()->text(), longDate(shortItem->created()));
    EXPECT_NE(board.shortItemCell()->attributedString().plainText().find(shortItem->title().value_or("?")),
              std::string::npos);

    // News posts with a deletion date count too: the newest of them all.
    auto post = std::dynamic_pointer_cast<NewsItem>(
        Store::findFirstOrderedBy("NewsItem", "created", false, std::nullopt, Store::defaultContext()));
    EXPECT_EQ(board.latestNewsItem(), post);
    EXPECT_NE(newsText().find(post->title().value_or("?")), std::string::npos);

    // The comic row is as high as its picture at the table's width, plus margins.
    const double width = board.tableView()->bounds().width();
    const kit::Size picture = board.comicItemCell()->comicImageView()->image()->size();
    // The row height follows the picture's aspect at the table width, plus 20. For example, a 600
    // by 300 picture on a 320-wide table gives 300 × 320 / 600 + 20 = 180.
    EXPECT_NEAR(rowHeight(ZFDashboardViewController::kComicSection), picture.height * width / picture.width + 20, 1e-9);
    EXPECT_GE(rowHeight(ZFDashboardViewController::kShortSection), 70);

    // The short's thumbnail loads separately, so its place is checked only after it has arrived.
    ASSERT_TRUE(harness().runUntil([&] { return board.shortItemCell()->enclosureView()->image() != nullptr; }));
    board.tableView()->layoutIfNeeded();
    EXPECT_EQ(board.shortItemCell()->enclosureView()->frame().x(), 16);
    ASSERT_TRUE(harness().snapshotPNG(artifactPath("dashboard.png")));
}

TEST_F(DashboardTest, ANewerComicReplacesTheRowAndTheSameAnnouncementAgainChangesNothing)
{
    launchWithContent();
    auto& board = dashboard();
    auto before = board.latestComicItem();
    auto pictureBefore = board.comicItemCell()->comicImageView()->image();

    // A new comic whose picture is another one the server has.
    auto context = Store::defaultContext();
    // Newest first with offset 1 and limit 1 selects the second-newest live comic.
    auto secondNewest = Store::requestAllSortedBy(
        "MediaItem", "created", false, Predicate::format("deletedDate == NULL AND category == %@", { "comic" }));
    secondNewest.setFetchOffset(1);
    secondNewest.setFetchLimit(1);
    auto older = std::dynamic_pointer_cast<MediaItem>(context->execute(secondNewest).at(0));
    auto comic = std::dynamic_pointer_cast<MediaItem>(Store::create("MediaItem", context));
    comic->setItemID("test-comic");
    comic->setCategory("comic");
    comic->setTitle("Newest");
    comic->setThumb(older->thumb());
    // An hour ahead of now, so it becomes the newest comic.
    comic->setCreated(kit::Date::now().addingTimeInterval(3600));
    ASSERT_TRUE(Store::saveToPersistentStoreAndWait(context));

    kit::NotificationCenter::defaultCenter().post(kComicsDidReloadNotification);
    // Checked straight after posting, with no run-loop turn: the item changes at once, while its
    // picture loads later.
    EXPECT_EQ(board.latestComicItem(), comic) << "the comic row refreshes at once";
    // Waits for a different image object from the one shown before.
    ASSERT_TRUE(harness().runUntil([&] { return board.comicItemCell()->comicImageView()->image() != pictureBefore; }));
    EXPECT_EQ(board.comicItemCell()->dateLabel()->text(), longDate(comic->created()));
    EXPECT_NE(before, comic);

    auto picture = board.comicItemCell()->comicImageView()->image();
    // The request count is taken before the repeated announcement. An unchanged count afterwards
    // shows that nothing was fetched again.
    const size_t requests = server().requests().size();
    kit::NotificationCenter::defaultCenter().post(kComicsDidReloadNotification);
    settle();
    EXPECT_EQ(board.latestComicItem(), comic);
    EXPECT_EQ(board.comicItemCell()->comicImageView()->image(), picture);
    EXPECT_EQ(server().requests().size(), requests) << "the shown picture is not asked for again";
}

TEST_F(DashboardTest, TheComicRowReadsOnlyTheNewestComicHoweverManyAreStored)
{
    launchWithContent();
    auto& board = dashboard();
    auto main = Store::defaultContext();

    // Older comics written by another connection, so that nothing on the
    // main context follows them: the next refresh has to read again.
    const kit::Date oldest = *newest("comic")->created();
    {
        // A second context over the same persistent store: what it saves is not registered in the
        // main context.
        auto other = kit::store::ObjectContext::makeMain(Store::persistentStore());
        for (int i = 0; i < 400; ++i) {
            auto comic = other->insertNewObject("MediaItem");
            comic->setValueForKey("itemID", "old-" + std::to_string(i));
            comic->setValueForKey("category", std::string("comic"));
            // Each comic is one more day older than the current newest comic (86400 seconds times
            // i + 1), so that comic stays the newest.
            comic->setValueForKey("created", oldest.addingTimeInterval(-86400.0 * (i + 1)));
        }
        ASSERT_TRUE(other->save());
    }
    auto comics = Store::requestAllSortedBy("MediaItem", "created", true,
                                            Predicate::format("deletedDate == NULL AND category == %@", { "comic" }));
    // The count includes the 400 new comics plus the comics already stored, hence more than 400.
    const size_t count = main->count(comics);
    ASSERT_GT(count, 400u);

    // idsRead counts rows loaded by the main context, so the difference measures what the refresh
    // read.
    const size_t before = main->idsRead();
    board.loadTodayComic();
    EXPECT_LE(main->idsRead() - before, 2u) << "the newest comic and the newest short, not the list";
    EXPECT_EQ(board.latestComicItem(), newest("comic"));
    // The results controller holds only the newest comic, not the whole list.
    EXPECT_EQ(board.fetchedResultsController()->fetchedObjects().size(), 1u);

    // Counted from the oldest, each position one row read.
    auto all = main->execute(comics).toVector();
    // The first, second, middle and last positions of the oldest-first list, each of which must
    // cost exactly one row read.
    for (unsigned index : { 0u, 1u, unsigned(count / 2), unsigned(count - 1) }) {
        const size_t read = main->idsRead();
        EXPECT_EQ(board.objectAtIndex(index), all.at(index)) << index;
        EXPECT_EQ(main->idsRead() - read, 1u);
    }
    // One past the last index gives nothing.
    EXPECT_FALSE(board.objectAtIndex(unsigned(count)));
}

TEST_F(DashboardTest, NewsRowRendersThePostAndVulgarModeChangesOnlyItsBody)
{
    launchWithContent();
    auto& board = dashboard();
    // The content has leading spaces and an empty div, and ends in a space and a newline, so that
    // trimming at both ends is exercised.
    auto post = addNewestPost("  <div><br></div><p>Then the cat met a dog.</p> \n");
    ASSERT_EQ(board.latestNewsItem(), post);

    const std::string html = ZFTodayNewsCell::HTMLForNewsItem(post);
    EXPECT_NE(html.find("<div class='author'>Ann Lee, Bob<br/></div>"), std::string::npos) << html;
    // Trimmed at both ends, the empty paragraph turned into a spacer.
    EXPECT_NE(html.find("<div class='body'><div class='spacer'>&nbsp;</div><p>Then the cat met a dog.</p></div>"),
              std::string::npos)
        << html;
    EXPECT_NE(newsText().find("Ann Lee, Bob"), std::string::npos);
    EXPECT_EQ(board.newsItemCell()->dateLabel()->text(), longDate(post->created()));

    auto comic = board.comicItemCell()->comicItem();
    // Random draws return 0 and then 1, so the adjectives inserted are entries 0 and 1 of the
    // list.
    useRandomSequence({ 0, 1 });
    kit::UserDefaults::standard().setBool(kVulgarMenuKey, true);
    ZFVulgarMode::resetVulgarity();
    // The preference key is also posted as a notification; the rows follow that announcement.
    kit::NotificationCenter::defaultCenter().post(kVulgarMenuKey);
    EXPECT_EQ(newsText().find(ZFVulgarMode::kVulgarAdjectives[0]), std::string::npos) << "not before the next turn";
    settle(0.1);

    std::string first = ZFVulgarMode::kVulgarAdjectives[0];
    std::string second = ZFVulgarMode::kVulgarAdjectives[1];
    // The adjectives appear in lower case in the text, so the expected words are lowered the same
    // way.
    for (std::string* word : { &first, &second })
        for (char& c : *word)
            c = char(std::tolower(static_cast<unsigned char>(c)));
    const std::string text = newsText();
    // Last match first: " a " takes the first adjective drawn.
    EXPECT_NE(text.find("Then the " + second + " cat met a " + first + " dog."), std::string::npos) << text;
    EXPECT_NE(text.find("Headline about the week"), std::string::npos);
    EXPECT_NE(text.find("Ann Lee, Bob"), std::string::npos);
    // Vulgar mode leaves the comic row holding the same item.
    EXPECT_EQ(board.comicItemCell()->comicItem(), comic);
}

TEST_F(DashboardTest, APostDeletedOnTheServerIsNeverTheHotNews)
{
    launchWithContent();
    auto& board = dashboard();
    auto before = board.latestNewsItem();
    auto post = addNewestPost("<p>Soon withdrawn.</p>");
    ASSERT_EQ(board.latestNewsItem(), post);

    // Setting a deletion date, saving and announcing again makes the row fall back to the post it
    // showed before.
    post->setDeletedDate(kit::Date::now());
    ASSERT_TRUE(Store::saveToPersistentStoreAndWait(Store::defaultContext()));
    kit::NotificationCenter::defaultCenter().post(kNewsDidReloadNotification);
    settle(0.1);
    EXPECT_EQ(board.latestNewsItem(), before);
    EXPECT_EQ(newsText().find("Headline about the week"), std::string::npos) << newsText();
}

TEST_F(DashboardTest, AComicPictureThatCannotBeLoadedStopsTheWaitAndSaysItIsUnavailable)
{
    server().setHandler(
        [](const zorvane::ContentServer::Request& request) -> std::optional<zorvane::ContentServer::Response> {
            if (auto none = noNotices(request))
                return none;
            zorvane::ContentServer::Response response;
            // rfind with position 0 tests for a prefix. Paths outside /images/comics/ get no
            // response from this handler; comic pictures get 404.
            if (request.path.rfind("/images/comics/", 0) != 0)
                return std::nullopt;
            response.status = 404;
            return response;
        });
    // The snapshot's comics come first, then the served feed's newer one:
    // the row is looked at once that one's picture has failed too.
    auto reloads = std::make_shared<int>(0);
    auto observer = kit::NotificationCenter::defaultCenter().addObserver(
        kComicsDidReloadNotification, [reloads](const kit::Notification&) { ++*reloads; });
    launch();
    auto& board = dashboard();
    auto row = board.comicItemCell();
    ASSERT_TRUE(harness().runUntil(
        [&] {
            // The wait ends only when the newest comic is shown, its date label is set and the
            // unavailable label is visible, all on the same turn.
            return *reloads >= 2 && board.latestComicItem() && board.latestComicItem() == newest("comic")
                && !row->unavailableLabel()->isHidden()
                && row->dateLabel()->text() == longDate(board.latestComicItem()->created());
        },
        30));
    settle();
    EXPECT_FALSE(row->indicator()->isAnimating());
    EXPECT_EQ(row->unavailableLabel()->text(), "Image unavailable");
    EXPECT_EQ(row->dateLabel()->text(), longDate(board.latestComicItem()->created()));
    EXPECT_FALSE(row->comicImageView()->image());
    // Shown in the row, where the spinner was.
    auto shown = harness().findView<kit::Label>(
        [](const kit::Label& label) { return label.text() == "Image unavailable"; });
    EXPECT_EQ(shown, row->unavailableLabel());
    // Centred vertically in the row's content view to within one point.
    EXPECT_NEAR(row->unavailableLabel()->center().y, row->contentView()->center().y, 1);
    // The row opens nothing without a picture.
    harness().tap(*row);
    settle();
    // The dashboard itself is still on top, so nothing was pushed.
    EXPECT_EQ(topOfStack(), app().dashboardController()->viewControllers().front());
}

TEST_F(DashboardTest, AServerThatIsDownAtLaunchFillsTheRowsOnceItComesUp)
{
    // No feed is answered before the server goes down; the held requests
    // fail with it.
    auto held = std::make_shared<zorvane::ContentServer::Gate>();
    // Only feed requests (paths starting /mobile-xml-) are held; notices and everything else are
    // not.
    server().setHandler(
        [held](const zorvane::ContentServer::Request& request) -> std::optional<zorvane::ContentServer::Response> {
            if (auto none = noNotices(request))
                return none;
            if (request.path.rfind("/mobile-xml-", 0) != 0)
                return std::nullopt;
            zorvane::ContentServer::Response response;
            response.heldBy = held;
            return response;
        });
    auto reloads = std::make_shared<int>(0);
    auto observer = kit::NotificationCenter::defaultCenter().addObserver(
        kComicsDidReloadNotification, [reloads](const kit::Notification&) { ++*reloads; });
    launch();
    // The port is kept so that the server can return at the same address the application already
    // uses.
    const uint16_t port = server().port();
    // Stopping the server while the feed requests are held makes those requests fail.
    server().stop();
    // The snapshot's merge, then the failed fetch of the comics.
    ASSERT_TRUE(harness().runUntil([&] { return *reloads >= 2; }, ZFFeedManager::kFirstRetryDelay / 2));
    auto& board = dashboard();
    EXPECT_FALSE(board.latestNewsItem());
    const std::string nothing = newsText();

    // Nothing else wakes the application: no activation, no route change.
    server().setHandler(noNotices);
    // Cleared so that rowsFilledFromTheServer sees only the requests made after the restart.
    server().clearRequests();
    ASSERT_TRUE(server().start(port));
    // Only the feed manager's own retries can fill the rows now; the wait allows eight first-retry
    // delays.
    ASSERT_TRUE(harness().runUntil([&] { return rowsFilledFromTheServer(); }, ZFFeedManager::kFirstRetryDelay * 8));
    settle();
    // The news text has to differ from what the row showed while it had no post.
    EXPECT_NE(newsText(), nothing);
    EXPECT_FALSE(board.newsItemCell()->dateLabel()->text().empty());
    EXPECT_FALSE(board.newsItemCell()->indicator()->isAnimating());
}

TEST_F(DashboardTest, AnErrorPageAtLaunchIsNoFeedAndTheRowsFillOnceTheServerAnswers)
{
    // A proxy in front of a content server that is not up yet answers 503.
    server().setHandler(
        [](const zorvane::ContentServer::Request& request) -> std::optional<zorvane::ContentServer::Response> {
            if (auto none = noNotices(request))
                return none;
            if (request.path.rfind("/mobile-xml-", 0) != 0)
                return std::nullopt;
            zorvane::ContentServer::Response response;
            // A 503 with an HTML page where a feed was asked for.
            response.status = 503;
            response.contentType = "text/html";
            response.body = "<html><body>Service Unavailable</body></html>";
            return response;
        });
    auto reloads = std::make_shared<int>(0);
    auto observer = kit::NotificationCenter::defaultCenter().addObserver(
        kComicsDidReloadNotification, [reloads](const kit::Notification&) { ++*reloads; });
    launch();
    // The snapshot's merge, then the failed fetch of the comics.
    ASSERT_TRUE(harness().runUntil([&] { return *reloads >= 2; }, 30));
    auto& board = dashboard();
    EXPECT_FALSE(board.latestNewsItem());

    // The server comes up behind the proxy; only the retries can find it.
    server().clearRequests();
    server().setHandler(noNotices);
    ASSERT_TRUE(harness().runUntil([&] { return rowsFilledFromTheServer(); }, 60));
    settle();
    EXPECT_FALSE(board.newsItemCell()->indicator()->isAnimating());
}

TEST_F(DashboardTest, NewsRowKeepsWidePicturesPlayersAndFramesInsideItsMarginsThroughEveryRedraw)
{
    launchWithContent();
    auto& board = dashboard();
    const std::string picture = "http://" + server().hostAndPort() + "/images/news/news-01.png";
    // Three attachments, all 16:9: a 480 by 270 picture, a 640 by 360 video and a 640 by 360
    // frame.
    addNewestPost("<p>Wide things.</p><img src='" + picture
                  + "' width='480' height='270'/>"
                    "<video src='http://"
                  + server().hostAndPort()
                  + "/movies/moon.mp4' width='640' height='360'></video>"
                    "<iframe src='https://www.example.org/embed/moon' width='640' height='360'></iframe>");
    auto row = board.newsItemCell();
    auto showRow = [&] {
        // Brings the news row to the top without animation and settles before each check.
        board.tableView()->scrollToRowAtIndexPath({ ZFDashboardViewController::kNewsSection, 0 },
                                                  kit::TableViewScrollPosition::Top, false);
        settle();
    };
    // Every attachment of the text now shown lies inside the row's 16-point
    // margins, pictures at the left one, in their own proportions (the
    // picture asks for 480 points, more than a phone held upright has).
    auto check = [&](const std::string& when) {
        const double width = row->bounds().width();
        std::shared_ptr<kit::LazyImageView> shown;
        int attachments = 0;
        for (const auto& view : row->attributedTextContextView()->customViews()) {
            // Link buttons are text links, not attachments, so they are neither counted nor
            // measured.
            if (std::dynamic_pointer_cast<kit::LinkButton>(view))
                continue;
            ++attachments;
            EXPECT_LE(view->frame().maxX(), width - 16) << when;
            // Each attachment keeps the 16:9 shape, 270 / 480 = 0.5625, to within 0.01.
            EXPECT_NEAR(view->frame().height() / view->frame().width(), 270.0 / 480, 0.01) << when;
            if (auto image = std::dynamic_pointer_cast<kit::LazyImageView>(view))
                shown = image;
        }
        EXPECT_EQ(attachments, 3) << when;
        ASSERT_TRUE(shown) << when;
        EXPECT_EQ(shown->frame().x(), 16) << when;
        // The picture's width is capped at the 480 it asks for; on a 320-wide row it is 320 - 32 =
        // 288.
        EXPECT_EQ(shown->frame().width(), std::min(480.0, width - 32)) << when;
    };
    showRow();
    check("first shown");
    // Waits until some lazy image view holds its picture, so that the snapshot shows it.
    ASSERT_TRUE(harness().runUntil(
        [&] {
            for (const auto& view : row->attributedTextContextView()->customViews())
                if (auto image = std::dynamic_pointer_cast<kit::LazyImageView>(view); image && image->image())
                    return true;
            return false;
        },
        20));
    settle();
    EXPECT_TRUE(harness().snapshotPNG(artifactPath("dashboard-news-row-wide-picture.png")));

    // Checked after turning to landscape and back, because each layout can size the attachments
    // again.
    harness().rotate(kit::InterfaceOrientation::LandscapeLeft);
    showRow();
    check("turned");
    harness().rotate(kit::InterfaceOrientation::Portrait);
    showRow();
    check("turned back");
    // Vulgar mode redraws the text, so the attachments are checked once more afterwards.
    kit::UserDefaults::standard().setBool(kVulgarMenuKey, true);
    ZFVulgarMode::resetVulgarity();
    kit::NotificationCenter::defaultCenter().post(kVulgarMenuKey);
    showRow();
    check("vulgar");
}

TEST_F(DashboardTest, ComicRowOpensTheViewerOnTheDashboardStack)
{
    launchWithContent();
    auto& board = dashboard();
    auto row = board.tableView()->cellForRowAtIndexPath({ ZFDashboardViewController::kComicSection, 0 });
    ASSERT_TRUE(row);
    ASSERT_TRUE(harness().tap(*row));
    // The viewer appears on a later turn, so the run loop turns until it is on top.
    ASSERT_TRUE(harness().runUntil([&] { return std::dynamic_pointer_cast<ZFPhotoBrowser>(topOfStack()) != nullptr; }));
    settle();
    // Opening the comic marks it as read.
    EXPECT_TRUE(board.latestComicItem()->readValue());
    // The side menu still shows the dashboard stack, because the viewer was pushed onto that
    // stack.
    EXPECT_EQ(app().sideMenuViewController()->contentViewController(), app().dashboardController());
    ASSERT_TRUE(harness().snapshotPNG(artifactPath("dashboard-comic-viewer.png")));

    auto viewer = std::dynamic_pointer_cast<ZFPhotoBrowser>(topOfStack());
    ASSERT_TRUE(viewer->doneButton());
    ASSERT_TRUE(harness().tap(*viewer->doneButton()));
    settle();
    EXPECT_EQ(topOfStack(), app().dashboardController()->viewControllers().front());
}

TEST_F(DashboardTest, ShortRowPlaysTheNewestShortWithoutMarkingItRead)
{
    launchWithContent();
    auto& board = dashboard();
    auto shortItem = board.latestShortItem();
    // The short needs a destination for the row to have something to play.
    ASSERT_TRUE(shortItem && shortItem->destination());
    auto row = board.tableView()->cellForRowAtIndexPath({ ZFDashboardViewController::kShortSection, 0 });
    ASSERT_TRUE(row);
    ASSERT_TRUE(harness().tap(*row));
    settle();
    auto page = std::dynamic_pointer_cast<ZFWebViewController>(topOfStack());
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->contentBlock());
    // The page's content block produces HTML that contains the short's destination.
    EXPECT_NE(page->contentBlock()().find(*shortItem->destination()), std::string::npos);
    // Unlike opening the comic, playing the short leaves it unread.
    EXPECT_FALSE(shortItem->readValue());

    // Back, and a second tap makes a page of its own.
    app().dashboardController()->popViewController(false);
    settle();
    ASSERT_TRUE(harness().tap(*row));
    settle();
    // A new page controller, not the one shown before.
    EXPECT_NE(topOfStack(), page);
    EXPECT_TRUE(std::dynamic_pointer_cast<ZFWebViewController>(topOfStack()));
}

TEST_F(DashboardTest, WithoutShortsTheShortRowEmptiesAndTapsDoNothing)
{
    launchWithContent();
    auto& board = dashboard();
    auto context = Store::defaultContext();
    // Every video gets a deletion date, and then the comics announcement is posted so that the
    // dashboard reads the store again.
    for (const auto& item :
         Store::findAll("MediaItem", Predicate::format("category == %@", { std::string("video") }), context))
        std::dynamic_pointer_cast<MediaItem>(item)->setDeletedDate(kit::Date::now());
    ASSERT_TRUE(Store::saveToPersistentStoreAndWait(context));
    kit::NotificationCenter::defaultCenter().post(kComicsDidReloadNotification);
    settle(0.1);

    EXPECT_FALSE(board.latestShortItem());
    EXPECT_EQ(board.shortItemCell()->dateLabel()->text(), "");
    EXPECT_FALSE(board.shortItemCell()->indicator()->isAnimating());
    EXPECT_EQ(board.shortItemCell()->attributedString().plainText().find_first_not_of(" \n\u2028"), std::string::npos)
        << board.shortItemCell()->attributedString().plainText();
    // The empty short row still gets a height of 100.
    EXPECT_EQ(rowHeight(ZFDashboardViewController::kShortSection), 100);

    auto row = board.tableView()->cellForRowAtIndexPath({ ZFDashboardViewController::kShortSection, 0 });
    ASSERT_TRUE(row);
    harness().tap(*row);
    settle();
    EXPECT_EQ(topOfStack(), app().dashboardController()->viewControllers().front());
}

TEST_F(DashboardTest, NewsLinkOpensTheOrangeBrowserOnTheDashboardStack)
{
    launchWithContent();
    auto& board = dashboard();
    addNewestPost("<p>Read <a href='http://zorvane.example/news/1'>the whole story</a> here.</p>");
    board.tableView()->scrollToRowAtIndexPath({ ZFDashboardViewController::kNewsSection, 0 },
                                              kit::TableViewScrollPosition::Top, false);
    settle(0.1);
    auto link = harness().findView<kit::LinkButton>([](const kit::LinkButton& button) {
        return button.url() && button.url()->absoluteString() == "http://zorvane.example/news/1";
    });
    ASSERT_TRUE(link);
    ASSERT_TRUE(harness().tap(*link));
    settle();
    auto browser = std::dynamic_pointer_cast<kit::WebBrowserViewController>(topOfStack());
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->url().absoluteString(), "http://zorvane.example/news/1");
    // The browser bar's orange: RGB 230, 138, 27.
    EXPECT_EQ(browser->barTintColor(), kit::Color::rgb255(230, 138, 27));
}

TEST_F(DashboardTest, RowsOpenAndPlayOnlyLinksABrowserReadsAsWebAddresses)
{
    launchWithContent();
    auto& board = dashboard();
    std::vector<std::string> opened;
    // Records every URL handed to the system opener; returning true reports it as opened.
    harness().application()->setURLOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    const auto& links = kit::testing::hostileLinks();

    // The news row's links, written into the post as a feed writes them.
    std::string body;
    // Each link gets its own paragraph, so the buttons stack vertically, and sorting them by top
    // edge restores the list's order.
    for (size_t i = 0; i < links.size(); ++i)
        body += "<p><a href=\"" + links[i].markup + "\">link " + std::to_string(i) + "</a></p>";
    addNewestPost(body);
    auto content = board.newsItemCell()->attributedTextContextView();
    content->layoutIfNeeded();
    std::vector<std::shared_ptr<kit::LinkButton>> buttons;
    for (const auto& view : content->customViews())
        if (auto button = std::dynamic_pointer_cast<kit::LinkButton>(view))
            buttons.push_back(button);
    std::sort(buttons.begin(), buttons.end(),
              [](const auto& a, const auto& b) { return a->frame().minY() < b->frame().minY(); });
    // One button for each link, whatever its markup.
    ASSERT_EQ(buttons.size(), links.size());
    for (size_t i = 0; i < links.size(); ++i) {
        SCOPED_TRACE(links[i].markup);
        // Sends the control event directly instead of tapping at a point.
        buttons[i]->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);
        settle();
        auto browser = std::dynamic_pointer_cast<kit::WebBrowserViewController>(topOfStack());
        // A browser must open exactly for the links marked as web addresses. Any browser that
        // opens is popped before the next link.
        EXPECT_EQ(browser != nullptr, links[i].web);
        if (browser) {
            app().dashboardController()->popViewController(false);
            settle();
        }
    }
    // No link, web or not, reaches the system opener.
    EXPECT_TRUE(opened.empty());

    // The short row plays the newest short: each case in turn.
    auto row = board.tableView()->cellForRowAtIndexPath({ ZFDashboardViewController::kShortSection, 0 });
    ASSERT_TRUE(row);
    for (size_t i = 0; i < links.size(); ++i) {
        SCOPED_TRACE(links[i].markup);
        auto context = Store::defaultContext();
        auto item = std::dynamic_pointer_cast<MediaItem>(Store::create("MediaItem", context));
        item->setItemID("hostile-short-" + std::to_string(i));
        item->setCategory("video");
        item->setTitle("Short");
        item->setDestination(links[i].text);
        // An hour plus i seconds ahead of now, so each new short is newer than the one before it.
        item->setCreated(kit::Date::now().addingTimeInterval(3600 + double(i)));
        ASSERT_TRUE(Store::saveToPersistentStoreAndWait(context));
        kit::NotificationCenter::defaultCenter().post(kComicsDidReloadNotification);
        settle(0.1);
        ASSERT_EQ(board.latestShortItem(), item);
        board.tableView()->scrollToRowAtIndexPath({ ZFDashboardViewController::kShortSection, 0 },
                                                  kit::TableViewScrollPosition::Top, false);
        settle(0.1);
        ASSERT_TRUE(harness().tap(*row));
        settle();
        auto page = std::dynamic_pointer_cast<ZFWebViewController>(topOfStack());
        ASSERT_TRUE(page);
        const std::string html = page->contentBlock()();
        // A link that is not a web address leaves the page's src attribute empty. A web address
        // must not.
        EXPECT_EQ(html.find("src=\"\"") != std::string::npos, !links[i].web) << html;
        app().dashboardController()->popViewController(false);
        settle();
    }
}
