// The news list in the running application: when it fills, its month
// headings, its rows, how it follows the store, and opening a post.

#include "NewsTestSupport.h"

#include "app/model/NewsItem.h"
#include "app/news/ZFNewsDetailViewController.h"
#include "app/news/ZFNewsItemCell.h"
#include "app/news/ZFNewsViewController.h"
#include "app/screenbase/ZFInsetLabel.h"
#include "app/screenbase/ZFNavigationController.h"
#include "app/screenbase/ZFTitleLabel.h"
#include "app/screenbase/ZFVulgarMode.h"
#include "kit/foundation/DateFormatter.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Image.h"
#include "kit/store/FetchedResultsController.h"
#include "kit/store/Store.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/InterfaceFile.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "tests/support/TestSupport.h"

namespace {

std::vector<std::string> monthNames()
{
    kit::DateFormatter formatter;
    formatter.setCalendar(kit::Calendar::current());
    return formatter.monthSymbols();
}

void setVulgarMode(bool on)
{
    kit::UserDefaults::standard().setBool(kVulgarMenuKey, on);
    kit::UserDefaults::standard().synchronize();
    ZFVulgarMode::resetVulgarity();
    kit::NotificationCenter::defaultCenter().post(kVulgarMenuKey);
}

std::shared_ptr<ZFNewsItemCell> row(kit::TableView& table, long section, long index)
{
    table.layoutIfNeeded();
    return std::dynamic_pointer_cast<ZFNewsItemCell>(table.cellForRowAtIndexPath({ section, index }));
}

class NewsListTest : public NewsTest { };

} // namespace

TEST_F(NewsListTest, ListsNothingBeforeOneTurnOfTheRunLoopThenEveryDemoPostNewestFirstUnderItsMonth)
{
    launchNews(std::nullopt);

    // A new screen lists nothing until the run loop has turned once.
    auto fresh = kit::ViewController::make<ZFNewsViewController>(std::string("ZFNewsViewController"));
    auto freshTable = std::dynamic_pointer_cast<kit::TableView>(fresh->view()->subviews().front());
    ASSERT_TRUE(freshTable);
    EXPECT_FALSE(fresh->loaded());
    EXPECT_EQ(fresh->fetchedResultsController(), nullptr);
    EXPECT_EQ(fresh->numberOfSectionsInTableView(*freshTable), 0);
    harness().runDue();
    EXPECT_TRUE(fresh->loaded());
    EXPECT_GT(fresh->numberOfSectionsInTableView(*freshTable), 0);

    auto& t = table();
    const auto posts = storedPostCount();
    long rows = 0;
    std::optional<kit::Date> previous;
    std::string previousSection;
    for (long s = 0; s < t.numberOfSections(); ++s) {
        const auto& section = list().fetchedResultsController()->sections()[size_t(s)];
        if (s > 0) {
            EXPECT_LT(std::stoll(section.name()), std::stoll(previousSection));
        }
        previousSection = section.name();
        for (long r = 0; r < t.numberOfRowsInSection(s); ++r, ++rows) {
            auto item = std::dynamic_pointer_cast<NewsItem>(
                list().fetchedResultsController()->objectAtIndexPath({ size_t(s), size_t(r) }));
            ASSERT_TRUE(item);
            EXPECT_EQ(item->sectionTitle(), section.name());
            if (previous) {
                EXPECT_LE(*item->created(), *previous);
            }
            previous = item->created();
        }
    }
    EXPECT_EQ(size_t(rows), posts);

    // The first heading names the newest post's month.
    const long long key = std::stoll(list().fetchedResultsController()->sections()[0].name());
    EXPECT_EQ(list().titleForHeaderInSection(t, 0),
              monthNames()[size_t(key % 1000 - 1)] + " " + std::to_string(key / 1000));
    EXPECT_EQ(list().titleLabel()->text(), "News");

    // Rows are filled from the interface file's views.
    auto first = row(t, 0, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->accessoryType(), kit::TableViewCellAccessoryType::DisclosureIndicator);
    EXPECT_FALSE(first->headlineLabel()->text().empty());
    ASSERT_TRUE(harness().runUntil(
        [&] {
            auto picture = first->enclosureView()->image();
            return picture && picture != kit::Image::named(ZFNewsItemCell::kFallbackImageName);
        },
        20));
    settle(0.5);
    EXPECT_TRUE(harness().snapshotPNG(artifactPath("news-list.png")));

    // The newest post's page, as a person would see it.
    ASSERT_TRUE(harness().tap(*first));
    settle();
    auto page = std::dynamic_pointer_cast<ZFNewsDetailViewController>(app().newsController()->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->newsItem(), first->newsItem());
    harness().runUntil([&] { return false; }, 2.0);
    EXPECT_TRUE(harness().snapshotPNG(artifactPath("news-page-demo.png")));
}

TEST_F(NewsListTest, HeadingsNameMonthAndYearLeaveMonthZeroBlankAndTakeAFreshAdjectiveInVulgarMode)
{
    launchNews();
    insertPost({ .id = "june", .created = localDate(2026, 6, 10) });
    insertPost({ .id = "undated" });
    auto odd = insertPost({ .id = "odd", .created = localDate(2020, 1, 1) });
    // The feed mapping never writes a month above 12; such a heading is blank.
    odd->setSectionTitle("2020013");
    save();
    settleTable();

    auto& t = table();
    ASSERT_EQ(t.numberOfSections(), 3);
    const std::string june = monthNames()[5] + " 2026";
    EXPECT_EQ(list().titleForHeaderInSection(t, 0), june);
    EXPECT_EQ(list().fetchedResultsController()->sections()[1].name(), "2020013");
    EXPECT_EQ(list().titleForHeaderInSection(t, 1), std::nullopt);
    EXPECT_EQ(list().fetchedResultsController()->sections()[2].name(), "0");
    EXPECT_EQ(list().titleForHeaderInSection(t, 2), std::nullopt);

    // A white band between two black edges, 34 points high.
    EXPECT_EQ(*list().heightForHeaderInSection(t, 0), 34);
    auto header = list().viewForHeaderInSection(t, 0);
    EXPECT_EQ(header->backgroundColor(), kit::Color::black());
    auto band = std::dynamic_pointer_cast<ZFInsetLabel>(header->subviews().front());
    ASSERT_TRUE(band);
    EXPECT_EQ(band->frame(), kit::Rect(0, 2, 320, 30));
    EXPECT_EQ(band->text(), june);
    EXPECT_EQ(band->backgroundColor(), kit::Color::white());
    EXPECT_EQ(band->edgeInsets(), kit::EdgeInsets(2, 12, 0, 0));
    EXPECT_EQ(std::dynamic_pointer_cast<ZFInsetLabel>(list().viewForHeaderInSection(t, 2)->subviews().front())->text(),
              "");

    // The sequence is set once the screens have redrawn for the switch: the
    // headings they show draw adjectives of their own.
    setVulgarMode(true);
    settleTable();
    useRandomSequence({ 1, 20 });
    EXPECT_EQ(list().titleForHeaderInSection(t, 0), "Goddamn " + june);
    EXPECT_EQ(list().titleForHeaderInSection(t, 0), "Silky " + june);
    EXPECT_EQ(list().titleForHeaderInSection(t, 2), std::nullopt);
    // The screen's own title never takes the vulgar form.
    EXPECT_EQ(list().titleLabel()->text(), "News");
}

TEST_F(NewsListTest, FollowsInsertionsUpdatesAndDeletionsOfTheStoreRowByRow)
{
    launchNews();
    auto older = insertPost({ .id = "older", .title = "Older", .created = localDate(2026, 5, 3) });
    settleTable();
    auto& t = table();
    ASSERT_EQ(t.numberOfSections(), 1);

    // A post deleted on the server is kept in the store but not listed.
    insertPost({ .id = "gone", .title = "", .created = localDate(2026, 8, 1), .deleted = localDate(2026, 8, 2) });
    settleTable();
    ASSERT_EQ(t.numberOfSections(), 1);

    // A newer post in a new month brings its own section at the top.
    auto newer = insertPost({ .id = "newer", .title = "Newer", .created = localDate(2026, 7, 3) });
    settleTable();
    ASSERT_EQ(t.numberOfSections(), 2);
    EXPECT_EQ(row(t, 0, 0)->headlineLabel()->text(), "Newer");
    EXPECT_EQ(row(t, 1, 0)->headlineLabel()->text(), "Older");

    // A change reaches the row shown, through the list's own report.
    auto shown = row(t, 1, 0);
    older->setTitle("Older, corrected");
    older->setAuthorName("Ann||Bo");
    save();
    settleTable();
    EXPECT_EQ(shown->headlineLabel()->text(), "Older, corrected");
    EXPECT_EQ(shown->nameLabel()->text(), "Ann, Bo");

    // A post of the same month joins its section in date order.
    insertPost({ .id = "mid", .title = "Mid", .created = localDate(2026, 5, 20) });
    settleTable();
    ASSERT_EQ(t.numberOfRowsInSection(1), 2);
    EXPECT_EQ(row(t, 1, 0)->headlineLabel()->text(), "Mid");

    // Deleted on the server later: the row leaves the list.
    newer->setDeletedDate(localDate(2026, 7, 4));
    save();
    settleTable();
    ASSERT_EQ(t.numberOfSections(), 1);
    EXPECT_EQ(t.numberOfRowsInSection(0), 2);
    EXPECT_EQ(row(t, 0, 1)->headlineLabel()->text(), "Older, corrected");
}

TEST_F(NewsListTest, RowsShowPictureDateAuthorsTitleAndAOneLineVulgarisedExtract)
{
    launchNews();
    const auto fallback = kit::Image::named(ZFNewsItemCell::kFallbackImageName);
    insertPost({ .id = "pictured",
                 .title = "Pictured the title",
                 .created = localDate(2026, 7, 9),
                 .authors = "Ann||Bo",
                 .content = "<p>First line<br/>joined</p><p>We saw the moon.</p>",
                 .thumb = serverURL("/images/news/news-01.png") });
    insertPost({ .id = "plain",
                 .title = "Plain",
                 .created = localDate(2026, 7, 8),
                 .authors = std::nullopt,
                 .content = std::nullopt });
    insertPost({ .id = "broken",
                 .title = "Broken",
                 .created = localDate(2026, 7, 7),
                 .thumb = serverURL("/images/news/missing.png") });
    settleTable();
    auto& t = table();

    auto pictured = row(t, 0, 0);
    ASSERT_TRUE(pictured);
    EXPECT_EQ(pictured->nameLabel()->text(), "Ann, Bo");
    EXPECT_EQ(pictured->headlineLabel()->text(), "Pictured the title");
    EXPECT_EQ(pictured->bodyLabel()->text(), "First linejoined We saw the moon.");
    EXPECT_EQ(pictured->bodyLabel()->numberOfLines(), 1);
    EXPECT_EQ(pictured->dateLabel()->text(), ZFNewsItemCell::dateStringForNewsItem(*pictured->newsItem()));
    EXPECT_FALSE(pictured->dateLabel()->text().empty());
    ASSERT_TRUE(harness().runUntil(
        [&] {
            auto image = pictured->enclosureView()->image();
            return image && image != fallback;
        },
        20));

    // No picture: the application's own at once; a failing one: once it failed.
    auto plain = row(t, 0, 1);
    EXPECT_EQ(plain->enclosureView()->image(), fallback);
    EXPECT_EQ(plain->nameLabel()->text(), "The Z&F Team");
    EXPECT_EQ(plain->bodyLabel()->text(), "");
    auto broken = row(t, 0, 2);
    ASSERT_TRUE(harness().runUntil([&] { return broken->enclosureView()->image() == fallback; }, 20));

    // The rows grow with their titles; every row is measured, none is 0.
    EXPECT_EQ(*list().estimatedHeightForRowAtIndexPath(t, { 0, 0 }), 150);
    EXPECT_GT(t.rectForRowAtIndexPath({ 0, 0 }).height(), 100);

    // Vulgar mode reaches the extract but never the title.
    useRandomSequence({ 1 });
    setVulgarMode(true);
    settleTable();
    pictured = row(t, 0, 0);
    EXPECT_EQ(pictured->headlineLabel()->text(), "Pictured the title");
    EXPECT_EQ(pictured->bodyLabel()->text(), "First linejoined We saw the goddamn moon.");
}

TEST_F(NewsListTest, ALateFailedPictureOfAPreviousPostLeavesTheReusedRowsPictureAlone)
{
    // The failing picture answers only after the good one has arrived.
    auto late = std::make_shared<zorvane::ContentServer::Gate>();
    server().setHandler(
        [late](const zorvane::ContentServer::Request& request) -> std::optional<zorvane::ContentServer::Response> {
            if (request.path != "/images/news/slow-missing.png")
                return std::nullopt;
            zorvane::ContentServer::Response response;
            response.status = 404;
            response.heldBy = late;
            return response;
        });
    launch();
    auto failing = insertPost({ .id = "failing", .thumb = serverURL("/images/news/slow-missing.png") });
    auto pictured = insertPost({ .id = "pictured", .thumb = serverURL("/images/news/news-02.png") });

    ZFNewsItemCell::registerInterfaceClass();
    auto cell = std::dynamic_pointer_cast<ZFNewsItemCell>(kit::InterfaceFile::named("ZFNewsItemCell")->instantiate());
    ASSERT_TRUE(cell);
    cell->setNewsItem(failing);
    cell->setNewsItem(pictured);
    const auto fallback = kit::Image::named(ZFNewsItemCell::kFallbackImageName);
    ASSERT_TRUE(harness().runUntil([&] { return cell->enclosureView()->image() != nullptr; }, 20));
    auto shown = cell->enclosureView()->image();
    EXPECT_NE(shown, fallback);
    // Now the failure comes in, and what it brings to the main queue runs.
    ASSERT_TRUE(harness().runUntil(
        [&] {
            for (const auto& r : server().requests())
                if (r.path == "/images/news/slow-missing.png")
                    return true;
            return false;
        },
        20));
    late->open();
    ASSERT_TRUE(kit::testing::settleBackgroundWork());
    harness().advance(1);
    EXPECT_EQ(cell->enclosureView()->image(), shown);
}

TEST_F(NewsListTest, AuthorLineAndBodyExtractFollowTheStoredTexts)
{
    launchNews();
    auto item = NewsItem::insertInManagedObjectContext(*kit::store::Store::defaultContext());

    const std::pair<std::optional<std::string>, std::string> authors[] = {
        { "Ann||Bo", "Ann, Bo" }, { "||Bo||", "Bo" }, { std::nullopt, "The Z&F Team" }, { "||", "The Z&F Team" },
        { "", "The Z&F Team" },   { " ", " " },       { "Mira Quell", "Mira Quell" },
    };
    for (const auto& [stored, shown] : authors) {
        item->setAuthorName(stored);
        EXPECT_EQ(ZFNewsItemCell::authorForNewsItem(*item), shown) << stored.value_or("(none)");
    }

    const std::pair<std::optional<std::string>, std::string> bodies[] = {
        { std::nullopt, "" },
        { "", "" },
        { "one<br>two", "onetwo" },
        { "one<BR />two<Br/>three<br//>four", "onetwothreefour" },
        { "<p>First</p><p>Second</p>", "First Second" },
        { "<p>  padded  </p>\n\n", "padded" },
        { "<div>pic <img src='http://x.org/a.png'> after</div>", "pic  after" },
        { "a &amp; b", "a & b" },
    };
    for (const auto& [stored, shown] : bodies) {
        item->setContent(stored);
        EXPECT_EQ(ZFNewsItemCell::bodyForNewsItem(*item), shown) << stored.value_or("(none)");
    }

    // Vulgar mode: after " a " and " the " only, on the one-line text; the
    // adjectives are drawn from the last match to the first.
    // The sequence comes after the switch: month headings that redraw for
    // it draw adjectives of their own.
    setVulgarMode(true);
    useRandomSequence({ 4, 19 });
    item->setContent("<p>I ate a pie</p><p>with the cat. The end, an egg.</p>");
    EXPECT_EQ(ZFNewsItemCell::bodyForNewsItem(*item),
              "I ate a fragrant pie with the dick bending cat. The end, an egg.");
    item->setContent("");
    EXPECT_EQ(ZFNewsItemCell::bodyForNewsItem(*item), "");
}

TEST_F(NewsListTest, TappingARowPushesItsPostPageAndLeavesTheReadFlagAlone)
{
    launchNews();
    auto post = insertPost({ .id = "tap", .title = "Tap me", .created = localDate(2026, 8, 1) });
    settleTable();
    auto cell = row(table(), 0, 0);
    ASSERT_TRUE(cell);
    ASSERT_TRUE(harness().tap(*cell));
    settle();

    auto stack = app().newsController();
    ASSERT_EQ(stack->viewControllers().size(), 2u);
    auto page = std::dynamic_pointer_cast<ZFNewsDetailViewController>(stack->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->newsItem(), post);
    EXPECT_FALSE(post->read().has_value());
    EXPECT_FALSE(post->hasChanges());

    // Back on the list, the row is no longer selected.
    stack->popViewController(false);
    settleTable();
    EXPECT_FALSE(table().indexPathForSelectedRow().has_value());
}
