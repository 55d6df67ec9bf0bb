// The shorts list on its own stack with a fresh store: what it lists and
// under which headings, how it follows the store, the read mark and the
// shared player screen, and the short player page.

#include "ScreenFixture.h"

#include "app/model/MediaItem.h"
#include "app/screenbase/ZFInsetLabel.h"
#include "app/screenbase/ZFShortPlayerPage.h"
#include "app/screenbase/ZFTitleLabel.h"
#include "app/screenbase/ZFVulgarMode.h"
#include "app/screenbase/ZFWebViewController.h"
#include "app/shell/ZFAppDelegate.h"
#include "app/shorts/ZFShortItemCell.h"
#include "app/shorts/ZFShortsViewController.h"
#include "kit/foundation/FeedDate.h"
#include "kit/foundation/Random.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Image.h"
#include "kit/store/FetchedResultsController.h"
#include "kit/store/SqliteDatabase.h"
#include "kit/store/Store.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/TableView.h"
#include "kit/xml/Document.h"
#include "tests/support/HostileLinks.h"
#include "tests/support/TestSupport.h"
#include "tools/contentserver/ContentServer.h"

#include <QImage>

#include <filesystem>

namespace {

using kit::store::Store;

// Each test gets a fresh store. Every change notification of the default context increments
// `saves`, so a test can count the writes that a tap causes.
class ShortsListTest : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        // The handler is kept in a member, so it lives exactly as long as the fixture that owns
        // the counter it updates.
        m_saves = std::make_shared<kit::store::ObjectContext::ChangeHandler>(
            [this](const kit::store::ChangeSet&) { ++saves; });
        Store::defaultContext()->addChangeObserver(m_saves);
    }

    // Inserts an unsaved short titled "Short <id>". The destination defaults to an embed address
    // and the category to "video"; passing std::nullopt gives a short with no destination. Nothing
    // reaches the file until save().
    std::shared_ptr<MediaItem> add(const std::string& id, const std::string& section, double created,
                                   std::optional<std::string> destination = "http://video.test/embed/1",
                                   const std::string& category = "video")
    {
        auto item = MediaItem::insertInManagedObjectContext(*Store::defaultContext());
        item->setItemID(id);
        item->setTitle("Short " + id);
        item->setCategory(category);
        item->setCreated(kit::Date(created));
        item->setSectionTitle(section);
        item->setDestination(std::move(destination));
        return item;
    }
    void save() { ASSERT_TRUE(Store::saveToPersistentStoreAndWait(Store::defaultContext())); }

    // The list as the root of the stack, after its first run-loop turn.
    void show()
    {
        // runDue gives the list the run-loop turn it needs to load (see
        // BeforeTheFirstTurnTheListIsEmpty), and the layout that follows creates the visible
        // cells.
        screen = kit::ViewController::make<ZFShortsViewController>("ZFShortsViewController");
        start(screen);
        table = screen->tableView();
        ASSERT_TRUE(table);
        harness().runDue();
        table->layoutIfNeeded();
    }
    // Returns null when the row has no laid-out cell or its cell is not a ZFShortItemCell.
    std::shared_ptr<ZFShortItemCell> row(long section, long r)
    {
        table->layoutIfNeeded();
        return std::dynamic_pointer_cast<ZFShortItemCell>(table->cellForRowAtIndexPath({ section, r }));
    }
    // Compares the whole grouping in a single value, one count per section in display order.
    std::vector<long> rowsPerSection()
    {
        std::vector<long> rows;
        for (long s = 0; s < table->numberOfSections(); ++s)
            rows.push_back(table->numberOfRowsInSection(s));
        return rows;
    }

    std::shared_ptr<ZFShortsViewController> screen;
    std::shared_ptr<kit::TableView> table;
    int saves { 0 };

private:
    std::shared_ptr<kit::store::ObjectContext::ChangeHandler> m_saves;
};

// Section "2026006" keeps b and a, newest first, because b was created later. "2026005" keeps c.
// The comic is left out by its category, and "gone" by its deletion date. That gives {2, 1}.
TEST_F(ShortsListTest, ListsOnlyLiveShortsNewestFirstOnceTheRunLoopTurnedAndFollowsTheStore)
{
    add("a", "2026006", 1'780'000'000);
    add("b", "2026006", 1'781'000'000);
    add("c", "2026005", 1'778'000'000);
    add("comic", "2026006", 1'781'500'000, std::nullopt, "comic");
    add("gone", "2026006", 1'781'200'000)->setDeletedDate(kit::Date(1'781'300'000));
    save();

    screen = kit::ViewController::make<ZFShortsViewController>("ZFShortsViewController");
    start(screen);
    table = screen->tableView();
    // The harness's launch turned the loop already; the list was empty
    // until then.
    EXPECT_TRUE(screen->loaded());
    table->layoutIfNeeded();
    EXPECT_EQ((std::vector<long> { 2, 1 }), rowsPerSection());
    EXPECT_EQ("Short b", row(0, 0)->titleLabel()->text());
    EXPECT_EQ("Short a", row(0, 1)->titleLabel()->text());
    EXPECT_EQ(ZFShortsViewController::kRowHeight, table->rectForRowAtIndexPath({ 0, 0 }).height());
    EXPECT_EQ(kit::TableViewCellAccessoryType::DisclosureIndicator, row(0, 0)->accessoryType());
    std::filesystem::create_directories(ZORVANE_ARTIFACTS_DIR);
    harness().snapshotPNG(std::string(ZORVANE_ARTIFACTS_DIR) + "/shorts-list.png");

    // A merge gives a short a deletion date: it leaves; a new one arrives.
    auto b = std::dynamic_pointer_cast<MediaItem>(screen->fetchedResultsController()->objectAtIndexPath({ 0, 0 }));
    b->setDeletedDate(kit::Date(1'782'000'000));
    add("d", "2026007", 1'783'000'000);
    save();
    // Advancing the clock lets the live update from the save reach the table.
    harness().advance(1.0);
    EXPECT_EQ((std::vector<long> { 1, 1, 1 }), rowsPerSection());
    EXPECT_EQ("Short d", row(0, 0)->titleLabel()->text());
}

// Without a run-loop turn the screen has no fetched results controller yet, so the list shows
// nothing.
TEST_F(ShortsListTest, BeforeTheFirstTurnTheListIsEmpty)
{
    add("a", "2026006", 1'780'000'000);
    save();
    auto fresh = kit::ViewController::make<ZFShortsViewController>("ZFShortsViewController");
    EXPECT_FALSE(fresh->loaded());
    EXPECT_EQ(nullptr, fresh->fetchedResultsController());
    harness().runDue();
    EXPECT_TRUE(fresh->loaded());
    ASSERT_TRUE(fresh->fetchedResultsController());
    // The single saved short forms one section.
    EXPECT_EQ(1u, fresh->fetchedResultsController()->sections().size());
}

TEST_F(ShortsListTest, HeadingsNameMonthAndYearWithAnAdjectiveInVulgarModeButTheTitleStays)
{
    // English month names depend on LANG, which is set for this test only.
    kit::testing::ScopedEnvironment lang("LANG", "en_US.UTF-8");
    add("a", "2026006", 1'780'000'000);
    add("b", "2025000", 1'700'000'000);
    save();
    show();
    EXPECT_EQ("Shorts", screen->titleLabel()->text());
    // "2026006" shows as "June 2026", while the section "2025000" gets no heading at all.
    EXPECT_EQ("June 2026", screen->titleForHeaderInSection(*table, 0));
    EXPECT_EQ(std::nullopt, screen->titleForHeaderInSection(*table, 1));

    // The header is a black view 46 points tall across the full width. A white band 42 points tall
    // sits 2 points below its top, leaving 2 points of black above and below it (2 + 42 + 2 = 46).
    auto header = screen->viewForHeaderInSection(*table, 0);
    ASSERT_TRUE(header);
    EXPECT_EQ(kit::Rect(0, 0, screen->view()->bounds().width(), 46), header->frame());
    EXPECT_EQ(kit::Color::black(), header->backgroundColor());
    auto band = std::dynamic_pointer_cast<ZFInsetLabel>(header->subviews().at(0));
    ASSERT_TRUE(band);
    EXPECT_EQ(kit::Rect(0, 2, screen->view()->bounds().width(), 42), band->frame());
    EXPECT_EQ("June 2026", band->text());
    EXPECT_EQ(kit::Color::white(), band->backgroundColor());

    // The cache is reset before the post, so the screen reads the new setting when the
    // notification retitles it. A source that always returns 1 picks the second adjective.
    kit::UserDefaults::standard().setBool("VULGAR_MENU_KEY", true);
    ZFVulgarMode::resetVulgarity();
    kit::setRandomSourceForTesting([] { return 1u; }); // "Goddamn"
    kit::NotificationCenter::defaultCenter().post("VULGAR_MENU_KEY");
    EXPECT_EQ("Goddamn June 2026", screen->titleForHeaderInSection(*table, 0));
    EXPECT_EQ("Shorts", screen->titleLabel()->text());
}

TEST_F(ShortsListTest, TitleLabelsTiltBySectionRowAndDimOnceRead)
{
    // All seven shorts fall in one section. With every random angle at 0, any tilt seen comes from
    // the row alone.
    kit::setRandomSourceForTesting([] { return 50u; }); // every draw an angle of 0
    for (int i = 0; i < 7; ++i)
        add("s" + std::to_string(i), "2026006", 1'780'000'000 - i * 1000.0);
    save();
    show();
    // Tilts repeat every five rows and stay within −0.025 to 0.0245, so row 5 must show the same
    // rotation as row 0.
    const float first = ZFShortsViewController::tiltForRow(0);
    EXPECT_NE(0.f, first);
    for (long r = 0; r < 5; ++r) {
        const float t = ZFShortsViewController::tiltForRow(r);
        EXPECT_GE(t, -0.025f);
        EXPECT_LE(t, 0.0245f);
        EXPECT_EQ(t, ZFShortsViewController::tiltForRow(r + 5));
    }
    // Row 5 only gets a cell once it has been scrolled into view.
    table->scrollToRowAtIndexPath({ 0, 5 }, kit::TableViewScrollPosition::Top, false);
    auto r5 = row(0, 5);
    ASSERT_TRUE(r5);
    EXPECT_EQ(kit::AffineTransform::makeRotation(first), r5->titleLabel()->transform());
    EXPECT_EQ(1.0, r5->titleLabel()->alpha());
    EXPECT_EQ(1.0, r5->enclosureView()->alpha());
}

TEST_F(ShortsListTest, SelectingMarksReadOnceAndPlaysInTheOneSharedPlayerScreen)
{
    add("a", "2026006", 1'780'000'000, "http://video.test/embed/a");
    add("b", "2026006", 1'779'000'000, "http://video.test/embed/b");
    save();
    show();
    // The saves made by the setup are not counted; only those caused by taps are.
    saves = 0;

    // The first tap on an unread short writes its read mark once and pushes the shared player
    // screen. That screen loads the page built for its own view size and the short's destination.
    ASSERT_TRUE(harness().tap(*row(0, 0)));
    settle();
    EXPECT_EQ(1, saves);
    auto player = std::dynamic_pointer_cast<ZFWebViewController>(stack().topViewController());
    ASSERT_TRUE(player);
    EXPECT_EQ(ZFShortsViewController::sharedPlayerScreen(), player);
    auto* surface = dynamic_cast<FakeWebSurface*>(player->webView()->surface());
    ASSERT_TRUE(surface);
    const kit::Size size = player->view()->bounds().size;
    EXPECT_EQ(ZFShortPlayerPage::playerPageHTML(size, "http://video.test/embed/a"), surface->lastHTML());

    stack().popViewController(true);
    settle();
    // Dimmed by the live update; no longer selected once the list showed again.
    EXPECT_EQ(0.5, row(0, 0)->titleLabel()->alpha());
    EXPECT_EQ(0.5, row(0, 0)->enclosureView()->alpha());
    EXPECT_FALSE(table->indexPathForSelectedRow());

    // Already read: no save; the same screen plays the tapped short.
    ASSERT_TRUE(harness().tap(*row(0, 0)));
    settle();
    EXPECT_EQ(1, saves);
    EXPECT_EQ(player, stack().topViewController());
    stack().popViewController(true);
    settle();
    ASSERT_TRUE(harness().tap(*row(0, 1)));
    settle();
    EXPECT_EQ(2, saves);
    EXPECT_EQ(player, stack().topViewController());
    EXPECT_EQ(ZFShortPlayerPage::playerPageHTML(size, "http://video.test/embed/b"), surface->lastHTML());
}

// While another connection holds the write lock, the tap dims the row and opens the player at
// once. The read mark is written only after that connection commits.
TEST_F(ShortsListTest, SelectingWhileAMergeHoldsTheStoreDimsAtOnceAndWritesTheMarkOnceTheStoreIsFree)
{
    add("a", "2026006", 1'780'000'000, "http://video.test/embed/a");
    save();
    show();
    saves = 0;

    // Another connection holds the write lock, as a long merge's save does.
    kit::store::SqliteDatabase merge(Store::persistentStore()->path());
    // Reads through the other connection itself, so it sees the row only once the app's write has
    // been committed to the file.
    auto storedRead = [&] {
        auto stored = merge.prepare("SELECT read FROM FeedItem WHERE itemID = 'a'");
        return stored->step() && stored->columnInt(0) == 1;
    };
    merge.exec("BEGIN IMMEDIATE");

    ASSERT_TRUE(harness().tap(*row(0, 0)));
    EXPECT_EQ(0.5, row(0, 0)->titleLabel()->alpha()) << "dimmed at once";
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<ZFWebViewController>(stack().topViewController()))
        << "the short plays meanwhile";
    EXPECT_EQ(0, saves);

    merge.exec("COMMIT");
    // Polls the file until the pending mark is there. Then exactly one save has been counted and
    // no change is left in the context.
    EXPECT_TRUE(harness().runUntil([&] { return storedRead(); })) << "written once the lock is free";
    EXPECT_EQ(1, saves);
    EXPECT_FALSE(Store::defaultContext()->hasChanges());
}

TEST_F(ShortsListTest, AShortWhosePlayerCannotBeLoadedShowsTheErrorPage)
{
    // Nothing listens on port 1: the player's frame is refused.
    const std::string unreachable = "http://127.0.0.1:1/embed/gone";
    // The fake surface does not fetch anything by itself; loadFrame makes it ask for the frame,
    // and the refused connection turns into the error page.
    add("a", "2026006", 1'780'000'000, unreachable);
    add("b", "2026006", 1'779'000'000, "http://127.0.0.1:1/embed/also-gone");
    save();
    show();
    ASSERT_TRUE(harness().tap(*row(0, 0)));
    settle();
    auto player = std::dynamic_pointer_cast<ZFWebViewController>(stack().topViewController());
    ASSERT_TRUE(player);
    auto* surface = dynamic_cast<FakeWebSurface*>(player->webView()->surface());
    ASSERT_TRUE(surface);
    surface->loadFrame(unreachable);
    ASSERT_TRUE(harness().runUntil([&] { return surface->lastHTML() == ZFWebViewController::kErrorPageHTML; }, 20));

    // A frame's late answer never replaces a page asked for after it.
    stack().popViewController(true);
    settle();
    ASSERT_TRUE(harness().tap(*row(0, 1)));
    settle();
    // The old frame is asked for again after b's page has been loaded. Its refusal arrives later
    // and must not replace b's page.
    surface->loadFrame(unreachable);
    const std::string page = ZFShortPlayerPage::playerPageHTML(player->view()->bounds().size,
                                                               "http://127.0.0.1:1/embed/also-gone");
    ASSERT_EQ(surface->lastHTML(), page);
    player->webView()->loadHTMLString(page, std::nullopt); // asked again before the answer came
    // A predicate that is never true just runs the loop for the full timeout, giving the late
    // refusal time to arrive.
    harness().runUntil([] { return false; }, 2);
    EXPECT_EQ(surface->lastHTML(), page);
}

TEST_F(ShortsListTest, APlayerFrameThatNeverStopsAnsweringIsNoFailureAndIsNotKept)
{
    // The frame's server sends a body without a length, for ever: the check
    // of the frame stops at its size limit, and an answer did come.
    zorvane::ContentServer server;
    // Every answer streams the same 64 KiB body without a length, so the frame's check can end
    // only at its own size limit.
    server.setHandler([](const zorvane::ContentServer::Request&) {
        zorvane::ContentServer::Response endless;
        endless.contentType = "text/html";
        endless.body = std::string(64 * 1024, 'x');
        endless.fault = zorvane::ContentServer::Response::Fault::Endless;
        endless.endlessQuietAfter = 8 * 1024 * 1024;
        return endless;
    });
    ASSERT_TRUE(server.start());
    const std::string player = "http://" + server.hostAndPort() + "/embed/endless";
    add("a", "2026006", 1'780'000'000, player);
    save();
    show();
    ASSERT_TRUE(harness().tap(*row(0, 0)));
    settle();
    auto screen = std::dynamic_pointer_cast<ZFWebViewController>(stack().topViewController());
    ASSERT_TRUE(screen);
    auto* surface = dynamic_cast<FakeWebSurface*>(screen->webView()->surface());
    ASSERT_TRUE(surface);
    const auto page = surface->lastHTML();
    ASSERT_TRUE(page);
    surface->loadFrame(player);
    // Waits until the server has seen the request, so the check has really started before the test
    // waits for it to end.
    ASSERT_TRUE(harness().runUntil([&] { return !server.requests().empty(); }, 20));
    // Background work must finish within 30; the page must then still be the player page, not the
    // error page.
    ASSERT_TRUE(kit::testing::settleBackgroundWork(30)) << "the frame's check never ended";
    harness().runDue();
    EXPECT_EQ(surface->lastHTML(), page);
}

TEST_F(ShortsListTest, ShortWithoutDestinationIsMarkedReadAndOpensNothing)
{
    add("a", "2026006", 1'780'000'000, std::nullopt);
    save();
    show();
    saves = 0;
    // A short with no destination is still marked read, but nothing is pushed. Its row stays
    // selected, unlike a row the list returns to from the player.
    ASSERT_TRUE(harness().tap(*row(0, 0)));
    settle();
    EXPECT_EQ(1, saves);
    EXPECT_EQ(1u, stack().viewControllers().size());
    EXPECT_EQ(kit::IndexPath(0, 0), table->indexPathForSelectedRow());
    EXPECT_EQ(0.5, row(0, 0)->titleLabel()->alpha());
}

TEST_F(ShortsListTest, ReusedRowDropsTheOldPictureAndRefillingTheSameShortOnlyDims)
{
    add("a", "2026006", 1'780'000'000);
    add("b", "2026006", 1'779'000'000);
    save();
    show();
    auto cell = ZFShortItemCell::make(kit::TableViewCellStyle::Default, "MediaItemCell");
    auto a = std::dynamic_pointer_cast<MediaItem>(screen->fetchedResultsController()->objectAtIndexPath({ 0, 0 }));
    auto b = std::dynamic_pointer_cast<MediaItem>(screen->fetchedResultsController()->objectAtIndexPath({ 0, 1 }));
    cell->setMediaItem(a);
    // An unread short places its title at (2, 10) inside the cell.
    EXPECT_EQ(kit::Rect(2, 10, cell->titleLabel()->frame().width(), cell->titleLabel()->frame().height()),
              cell->titleLabel()->frame());
    // A picture and a text set by hand show whether refilling the cell clears them.
    cell->enclosureView()->setImage(kit::Image::fromQImage(QImage(10, 10, QImage::Format_ARGB32)));
    cell->titleLabel()->setText("kept");
    a->setReadValue(true);
    // Refilling with the same item only applies the read dimming and keeps the picture and text. A
    // different item clears the picture, retitles the cell and restores full opacity.
    cell->setMediaItem(a);
    EXPECT_EQ(0.5, cell->titleLabel()->alpha());
    EXPECT_TRUE(cell->enclosureView()->image());
    EXPECT_EQ("kept", cell->titleLabel()->text());
    cell->setMediaItem(b);
    EXPECT_FALSE(cell->enclosureView()->image());
    EXPECT_EQ("Short b", cell->titleLabel()->text());
    EXPECT_EQ(1.0, cell->titleLabel()->alpha());
}

// Alternate links as a hostile comics feed writes them, read by the feed
// mapping and played from the list: only what a browser reads as a web
// address reaches the player.
TEST_F(ShortsListTest, ThePlayerPageEmbedsOnlyDestinationsABrowserReadsAsWebAddresses)
{
    const auto& links = kit::testing::hostileLinks();
    std::string feed = "<feed xmlns='http://www.w3.org/2005/Atom'>";
    for (size_t i = 0; i < links.size(); ++i) {
        // Each entry is one second older than the one before it, so the list shows them in link
        // order in one section, and row i carries links[i].
        feed += "<entry><id>s" + std::to_string(i) + "</id><created>"
            + kit::formatFeedDate(kit::Date(1'780'000'000.0 - double(i)))
            + "</created><title>Short</title><category term='video'/><link rel='alternate' href=\"" + links[i].markup
            + "\"/></entry>";
    }
    auto document = kit::xml::Document::parse(feed + "</feed>");
    ASSERT_TRUE(document->root());
    for (const auto& entry : document->root()->children("entry"))
        MediaItem::insertInManagedObjectContext(*Store::defaultContext())->updateFromXMLElement(entry);
    save();
    show();
    ASSERT_EQ(rowsPerSection(), std::vector<long> { long(links.size()) });

    for (size_t i = 0; i < links.size(); ++i) {
        SCOPED_TRACE(links[i].markup);
        table->scrollToRowAtIndexPath({ 0, long(i) }, kit::TableViewScrollPosition::Top, false);
        ASSERT_TRUE(harness().tap(*row(0, long(i))));
        settle();
        auto player = std::dynamic_pointer_cast<ZFWebViewController>(stack().topViewController());
        ASSERT_TRUE(player);
        auto* surface = dynamic_cast<FakeWebSurface*>(player->webView()->surface());
        ASSERT_TRUE(surface);
        const std::string html = surface->lastHTML().value_or("");
        // A destination that is not a web address leaves src empty, and no "script:" ever reaches
        // the page.
        EXPECT_EQ(html.find("src=\"\"") != std::string::npos, !links[i].web) << html;
        EXPECT_EQ(html.find("script:"), std::string::npos);
        // Popped without animation, so that the next tap finds the list on top.
        stack().popViewController(false);
        settle();
    }
}

TEST(ShortPlayerPageTest, SizesThePlayerInWholePointsAroundTheDestination)
{
    struct Case {
        double width, height;
        std::string destination;
        std::string page;
    };
    // Sizes are rounded to whole points: 320.5 gives 321, 503.5 gives 504 and 319.49 gives 319.
    // Ampersands and quotes in the destination are escaped, and a javascript: address leaves src
    // empty.
    const Case cases[] = {
        { 320.5, 503.5, "http://video.test/embed/x",
          "<body style=\"margin:0; background: #000;\"> <iframe width=\"321\" height=\"504\" "
          "src=\"http://video.test/embed/x\" frameborder=\"0\"/></iframe></body> " },
        { 320, 504, "http://video.test/embed/x",
          "<body style=\"margin:0; background: #000;\"> <iframe width=\"320\" height=\"504\" "
          "src=\"http://video.test/embed/x\" frameborder=\"0\"/></iframe></body> " },
        { 319.49, 0, "",
          "<body style=\"margin:0; background: #000;\"> <iframe width=\"319\" height=\"0\" "
          "src=\"\" frameborder=\"0\"/></iframe></body> " },
        // Outside content cannot leave the attribute nor run as a script.
        { 320, 504, "http://v.test/e?a=1&b=\"x\" onload=\"alert(1)",
          "<body style=\"margin:0; background: #000;\"> <iframe width=\"320\" height=\"504\" "
          "src=\"http://v.test/e?a=1&amp;b=&quot;x&quot; onload=&quot;alert(1)\" frameborder=\"0\"/></iframe></body> " },
        { 320, 504, "javascript:alert(1)",
          "<body style=\"margin:0; background: #000;\"> <iframe width=\"320\" height=\"504\" "
          "src=\"\" frameborder=\"0\"/></iframe></body> " },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.page, ZFShortPlayerPage::playerPageHTML(kit::Size(c.width, c.height), c.destination));
    // The template itself: 117 characters with its three placeholders.
    EXPECT_EQ(117u - 6 + 3 + 3 + 0, ZFShortPlayerPage::playerPageHTML(kit::Size(100, 100), "").size());
}

} // namespace
