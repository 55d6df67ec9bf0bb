// The dashboard's rows on their own, given items from a scratch store: the
// news row's text, its picture sizes and its empty state, the short row's
// empty state and thumbnail place, the comic row's layout.

#include "app/dashboard/ZFTodayComicCell.h"
#include "app/dashboard/ZFTodayNewsCell.h"
#include "app/dashboard/ZFTodayShortCell.h"
#include "app/feeds/ZFComicSite.h"
#include "app/model/ItemModel.h"
#include "app/model/MediaItem.h"
#include "app/model/NewsItem.h"
#include "app/screenbase/ZFVulgarMode.h"
#include "app/shell/ZFAppDelegate.h"
#include "kit/attachments/LazyImageView.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/platform/GuiSetup.h"
#include "kit/richtext/TextAttachment.h"
#include "kit/store/ObjectContext.h"
#include "kit/store/PersistentStore.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "tests/support/TestSupport.h"
#include "tools/contentserver/ContentServer.h"

#include <QBuffer>
#include <QImage>

#include <atomic>

#include <gtest/gtest.h>

namespace {

// Each test opens a fresh SQLite store under the test's temporary home and a main context over it.
// The GUI application is ensured first because rows are views.
class DashboardRowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kit::platform::ensureGuiApplication();
        // A fatal failure here ends SetUp, and gtest then skips the test body.
        m_store = kit::store::PersistentStore::open(makeItemModel(), kit::testing::temporaryHome() / "rows.sqlite");
        ASSERT_TRUE(m_store);
        m_context = kit::store::ObjectContext::makeMain(m_store);
    }
    // Builds an unsaved NewsItem with a fixed title in the scratch context. Authors and content
    // may be absent, so that the rows' handling of missing values can be tested.
    std::shared_ptr<NewsItem> post(std::optional<std::string> authors, std::optional<std::string> content)
    {
        auto item = NewsItem::insertInManagedObjectContext(*m_context);
        item->setTitle("Title of the post");
        item->setAuthorName(std::move(authors));
        item->setContent(std::move(content));
        return item;
    }
    // The preference is written before resetVulgarity so that the reset sees the new value.
    static void setVulgar(bool on)
    {
        kit::UserDefaults::standard().setBool(kVulgarMenuKey, on);
        ZFVulgarMode::resetVulgarity();
    }

    std::shared_ptr<kit::store::PersistentStore> m_store;
    std::shared_ptr<kit::store::ObjectContext> m_context;
};

// Returns a solid-colour image of the given size as PNG bytes. Later checks tell pictures apart
// only by their width, as with png(30, 10) and png(60, 10).
std::string png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

TEST_F(DashboardRowTest, NewsTextJoinsAuthorsAndTrimsTheBody)
{
    struct Case {
        std::optional<std::string> authors;
        std::string line;
    };
    // Authors are stored joined by "||" and shown joined by ", ". A trailing empty name keeps the
    // separator ("Ann||" gives "Ann, "), and an empty or absent value gives an empty author line.
    for (const Case& c : std::vector<Case> {
             { "Ann Lee||Bob", "Ann Lee, Bob" }, { "Ann||", "Ann, " }, { "", "" }, { std::nullopt, "" } }) {
        const std::string html = ZFTodayNewsCell::HTMLForNewsItem(post(c.authors, "x"));
        // The streamed text names the failing case; absent authors print as (none).
        EXPECT_TRUE(contains(html, "<div class='author'>" + c.line + "<br/></div>")) << c.authors.value_or("(none)");
    }

    // The leading spaces and the empty div holding only a line break become a spacer, and the
    // trailing space and newline are cut.
    const std::string html = ZFTodayNewsCell::HTMLForNewsItem(post("Ann", "  <div><br></div>Last words. \n"));
    EXPECT_TRUE(contains(html, "<div class='body'><div class='spacer'>&nbsp;</div>Last words.</div>")) << html;
    EXPECT_TRUE(contains(html, "<div class='headline'>Title of the post</div>"));
}

TEST_F(DashboardRowTest, NewsRowGivenNothingStopsWaitingAndShowsTheEmptyPost)
{
    // Runs in both modes, to show that the empty state does not depend on vulgar mode.
    for (bool vulgar : { false, true }) {
        setVulgar(vulgar);
        auto row = ZFTodayNewsCell::make(kit::TableViewCellStyle::Default, "NewsItem");
        // A new row shows Loading... with its indicator running until it is given an item or
        // nullptr.
        EXPECT_EQ(row->dateLabel()->text(), "Loading...");
        EXPECT_TRUE(row->indicator()->isAnimating());
        row->setNewsItem(nullptr);
        EXPECT_FALSE(row->indicator()->isAnimating());
        EXPECT_EQ(row->dateLabel()->text(), "");
        // For a null item the HTML keeps all three blocks, each of them empty.
        EXPECT_TRUE(
            contains(ZFTodayNewsCell::HTMLForNewsItem(nullptr),
                     "<div class='headline'></div>    <div class='author'><br/></div>    <div class='body'></div>"));
    }
}

TEST_F(DashboardRowTest, NewsPicturesTakeTheRowWidthAndAuthorPicturesSixteenPoints)
{
    auto row = ZFTodayNewsCell::make(kit::TableViewCellStyle::Default, "NewsItem");
    // 320 points wide, the width of the comic-row test's phone held upright.
    row->setFrame(kit::Rect(0, 0, 320, 400));
    // Files that are not there: the row's own image views load nothing.
    const std::string folder = "file://" + (kit::testing::temporaryHome() / "none").string();
    const std::string picture = folder + "/wide.png";
    const std::string notAPicture = folder + "/page.html";
    // The path puts the comic picture host before /contact/, which is the kind of URL expected to
    // be sized as an author picture.
    const std::string author = folder + "/" + ZFComicWebHostForPictures() + "/contact/ann.png";
    row->setNewsItem(
        post("Ann", "<p>Text</p><img src='" + picture + "'><img src='" + notAPicture + "'><img src='" + author + "'>"));

    // Reports a size to the row as a loaded lazy image view would, without fetching anything.
    auto report = [&](const std::string& url, kit::Size size) {
        auto view = kit::LazyImageView::make();
        view->setURL(kit::URL::parse(url));
        row->didChangeImageSize(*view, size);
        return view;
    };
    // (-1, -1) means that no attachment in the text has this URL.
    auto sizeOf = [&](const std::string& url) {
        auto found = row->attributedTextContextView()->attachmentsWithContentURL(*kit::URL::parse(url));
        return found.empty() ? kit::Size(-1, -1) : found.front()->originalSize();
    };

    auto wide = report(picture, { 600, 300 });
    // The 600-point picture is scaled down to a width of 288, which is the 320-point row less 16
    // points on each side.
    EXPECT_EQ(sizeOf(picture), kit::Size(288, 154));
    EXPECT_EQ(wide->contentMode(), kit::ContentMode::ScaleAspectFit);
    report(picture, { 10, 10 }); // sized already: left alone
    EXPECT_EQ(sizeOf(picture), kit::Size(288, 154));
    report(author, { 200, 200 });
    // The author picture is shown at 16 by 16, whatever size it reports.
    EXPECT_EQ(sizeOf(author), kit::Size(16, 16));
    // An answer that was no picture has no width to scale by.
    report(notAPicture, { 0, 0 });
    EXPECT_EQ(sizeOf(notAPicture), kit::Size(0, 0));
}

TEST_F(DashboardRowTest, ShortRowShowsItsItemOneTurnLaterAndPlacesTheThumbnailByHeight)
{
    auto row = ZFTodayShortCell::make(kit::TableViewCellStyle::Default, "ShortItem");
    // setMediaItem takes effect only on the next run-loop turn, which runDue performs.
    row->setMediaItem(nullptr);
    EXPECT_TRUE(row->indicator()->isAnimating()) << "nothing changes before the next turn";
    kit::RunLoop::main().runDue();
    EXPECT_FALSE(row->indicator()->isAnimating());
    EXPECT_EQ(row->dateLabel()->text(), "");
    // The text holds nothing but spaces, newlines and U+2028 line separators, so nothing visible.
    EXPECT_EQ(row->attributedString().plainText().find_first_not_of(" \n\u2028"), std::string::npos);
    EXPECT_EQ(row->enclosureView()->image(), nullptr);

    // The thumbnail moves down by half of any change in row height: 10 more points of height move
    // it 5 points lower.
    for (auto [height, y] : std::vector<std::pair<double, double>> { { 100, 36 }, { 110, 41 } }) {
        row->setFrame(kit::Rect(0, 0, 320, height));
        row->layoutIfNeeded();
        EXPECT_EQ(row->enclosureView()->frame(), kit::Rect(16, y, 64, 64)) << height;
    }
}

TEST_F(DashboardRowTest, ComicRowFitsThePictureBetweenMarginsOnAPhoneInPortrait)
{
    auto row = ZFTodayComicCell::make(kit::TableViewCellStyle::Default, "ComicItem");
    EXPECT_EQ(row->dateLabel()->text(), "Loading...");
    row->setFrame(kit::Rect(0, 0, 320, 150));
    row->layoutIfNeeded();
    // The picture sits 10 points inside each edge: 300 = 320 - 2 × 10 and 130 = 150 - 2 × 10.
    EXPECT_EQ(row->comicImageView()->frame(), kit::Rect(10, 10, 300, 130));
    // Unlike the picture, the date label starts at the row's left edge.
    EXPECT_EQ(row->dateLabel()->frame(), kit::Rect(0, 2, 304, 20));
    EXPECT_EQ(row->titleView()->frame().x(), 10);
}

TEST_F(DashboardRowTest, ComicRowShowsACachedPictureAndThenTheServersNewerOne)
{
    // The server's picture changes after the first answer; it asks to be
    // checked again every time.
    zorvane::ContentServer server;
    // The handler and the test share this count through a shared pointer, so it outlives the setup
    // of the handler.
    auto answered = std::make_shared<std::atomic<int>>(0);
    // The newer picture is held until the kept copy is shown.
    auto newer = std::make_shared<zorvane::ContentServer::Gate>();
    server.setHandler(
        [answered, newer](const zorvane::ContentServer::Request&) -> std::optional<zorvane::ContentServer::Response> {
            zorvane::ContentServer::Response response;
            response.contentType = "image/png";
            response.headers["Cache-Control"] = "no-cache";
            // The first request gets a picture 30 wide. Every later request gets one 60 wide that
            // waits on the gate.
            const bool first = answered->fetch_add(1) == 0;
            response.body = first ? png(30, 10) : png(60, 10);
            if (!first)
                response.heldBy = newer;
            return response;
        });
    ASSERT_TRUE(server.start());
    auto comic = MediaItem::insertInManagedObjectContext(*m_context);
    // The row fetches the comic from its thumb URL on the local server.
    comic->setThumb("http://" + server.hostAndPort() + "/comics/today.png");
    comic->setCreated(kit::Date(1.7e9));

    auto row = ZFTodayComicCell::make(kit::TableViewCellStyle::Default, "ComicItem");
    auto& loop = kit::RunLoop::main();
    auto width = [&] {
        auto image = row->comicImageView()->image();
        return image ? image->size().width : 0.0;
    };
    row->setComicItem(comic);
    // Turns the main run loop until the first picture arrives.
    ASSERT_TRUE(loop.runUntil([&] { return width() > 0; }));
    EXPECT_EQ(width(), 30);
    EXPECT_FALSE(row->indicator()->isAnimating());

    // Given again: the kept picture first, then the newer one.
    row->comicImageView()->setImage(nullptr);
    row->setComicItem(comic);
    std::vector<double> shown;
    // Records each distinct width in the order shown, so that the same picture seen on several
    // turns counts once.
    auto look = [&] {
        const double w = width();
        if (w > 0 && (shown.empty() || shown.back() != w))
            shown.push_back(w);
        return w;
    };
    // The newer answer is still held, so the first picture that can appear is the kept one, 30
    // wide.
    ASSERT_TRUE(loop.runUntil([&] { return look() > 0; }));
    // Lets the held response go out.
    newer->open();
    ASSERT_TRUE(loop.runUntil([&] { return look() == 60; }));
    // Shows that the kept picture came first and the newer one replaced it.
    EXPECT_EQ(shown, (std::vector<double> { 30, 60 }));
    // Exactly two answers: the second setComicItem asked the server again.
    EXPECT_EQ(*answered, 2);
}
