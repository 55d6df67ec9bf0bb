// The news post page: its page text, the views it gives the renderer for
// pictures, videos, embedded players and links, how pictures are sized once
// loaded, and where links lead.

#include "NewsTestSupport.h"

#include "app/model/NewsItem.h"
#include "app/news/ZFNewsDetailViewController.h"
#include "app/screenbase/ZFNavigationController.h"
#include "app/screenbase/ZFNewsAuthors.h"
#include "app/screenbase/ZFTitleLabel.h"
#include "app/screenbase/ZFVulgarMode.h"
#include "kit/attachments/LinkButton.h"
#include "kit/foundation/FeedDate.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/URL.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/richtext/HTMLReader.h"
#include "kit/richtext/RichTextView.h"
#include "kit/richtext/TextAttachment.h"
#include "kit/store/Store.h"
#include "kit/ui/NavigationItem.h"
#include "kit/web/MoviePlayerController.h"
#include "kit/web/WebBrowserViewController.h"
#include "kit/web/WebVideoView.h"
#include "tests/support/HostileLinks.h"

#include <QFontMetricsF>
#include <QImage>

#include <algorithm>
#include <set>

namespace {

// Fixed head of every expected page: the style sheet, a spacer div and the opening of the headline
// div. page() appends the rest, so the expected text follows the screen's template character for
// character.
constexpr const char* kStyle =
    "<style type='text/css'>    div { font-family: 'Avenir Next'; color: #222; }    div.spacer { line-height: 14px; }"
    "    div.headline { font-size: 24px; font-weight: bold; line-height: 26px; margin-bottom: 5px; }"
    "    div.author { font-size: 14px; color: #999; margin-left: -3px; line-height: 20px; }"
    "    div.date { font-size: 15px; }    div.body { font-size: 15px; line-height: 18px; }    a { color: #554; }"
    "    </style>    <div class='spacer'>&nbsp;</div>    <div class='headline'>";

// The title goes into the headline div and the body into the body div exactly as given, with no
// escaping. The authors go between them, with a spacer before the body.
std::string page(const std::string& title, const std::string& authors, const std::string& body)
{
    return kStyle + title + "</div>    <div class='author'>" + authors
        + "</div>    <div class='spacer'>&nbsp;</div>    <div class='body'>" + body + "</div>";
}

// `file` is passed in already lowercased by the callers (for example "mira quell" for "Mira
// Quell"). The picture's address comes first, then one space, then the name as shown.
std::string authorLine(const std::string& file, const std::string& name)
{
    return "<img style='vertical-align: middle' src='http://zorvane.example/contact/" + file + ".png'/> " + name;
}

// Adds helpers that make posts, open their pages and find the views the renderer placed for
// attachments.
class NewsPageTest : public NewsTest {
protected:
    // Each field may be null, so the template's handling of missing title, authors or content can
    // be tested. The item is inserted into the default context and is not saved here.
    std::shared_ptr<NewsItem> newPost(std::optional<std::string> title, std::optional<std::string> authors,
                                      std::optional<std::string> content)
    {
        // Only the three text fields are set; any other field keeps the value it has on insertion.
        auto item = NewsItem::insertInManagedObjectContext(*kit::store::Store::defaultContext());
        item->setTitle(std::move(title));
        item->setAuthorName(std::move(authors));
        item->setContent(std::move(content));
        return item;
    }

    // Pushes the page of `item` onto the news stack as the list does.
    std::shared_ptr<ZFNewsDetailViewController> open(const std::shared_ptr<NewsItem>& item)
    {
        // Pushed with animation and then settled, so the page has finished arriving on the stack
        // before anything is measured.
        auto detail = kit::ViewController::make<ZFNewsDetailViewController>();
        detail->setNewsItem(item);
        app().newsController()->pushViewController(detail, true);
        settle();
        // Both the scrolling view and its text view are laid out so that customViews() already
        // holds the attachment views when tests query them.
        detail->contentView()->layoutIfNeeded();
        detail->contentView()->attributedTextContentView()->layoutIfNeeded();
        return detail;
    }

    // Returns only the views of the text's current layout, in the order customViews() gives them,
    // keeping those whose dynamic type is T.
    template<typename T>
    static std::vector<std::shared_ptr<T>> viewsOf(const ZFNewsDetailViewController& detail)
    {
        std::vector<std::shared_ptr<T>> found;
        for (const auto& view : detail.contentView()->attributedTextContentView()->customViews())
            if (auto typed = std::dynamic_pointer_cast<T>(view))
                found.push_back(typed);
        return found;
    }

    // Matches the absolute string exactly. Buttons without a URL are skipped; when nothing matches
    // it returns nullptr, so callers ASSERT on the result first.
    static std::shared_ptr<kit::LinkButton> linkTo(const ZFNewsDetailViewController& detail, const std::string& url)
    {
        for (const auto& button : viewsOf<kit::LinkButton>(detail))
            if (button->url() && button->url()->absoluteString() == url)
                return button;
        return nullptr;
    }
};

} // namespace

// With a null title, authors and content each placeholder is filled with nothing, so the page is
// the template's 580 characters less six, two for each of three placeholders.
TEST_F(NewsPageTest, PageTextFillsTheOneLineTemplateWithTitleAuthorLinesAndBody)
{
    // Every test begins from a launched news screen so that app(), the store and the navigation
    // stack exist.
    launchNews();
    // 580 characters with its three placeholders.
    EXPECT_EQ(ZFNewsDetailViewController::HTMLForNewsItem(*newPost(std::nullopt, std::nullopt, std::nullopt)).size(),
              580u - 6u);

    // One author field as stored, with the author lines the page is expected to show for it.
    struct Case {
        std::optional<std::string> authors;
        std::string lines;
    };
    // Unlike the list's author line, an empty part here still gives a line with an empty name and
    // picture. "||Bo" yields two lines, and "" yields one.
    const Case cases[] = {
        { std::nullopt, "" },
        { "", authorLine("", "") },
        { "Mira Quell||Jun", authorLine("mira quell", "Mira Quell") + "<br/>" + authorLine("jun", "Jun") },
        { "||Bo", authorLine("", "") + "<br/>" + authorLine("bo", "Bo") },
        { "ÉLODIE", authorLine("élodie", "ÉLODIE") },
    };
    // The title's "%@" and markup must come through untouched, and each "<div><br></div>" in the
    // body becomes a spacer div.
    for (const auto& c : cases) {
        auto item = newPost("Q&A <b>time</b> %@", c.authors, "one<div><br></div>two<div><br></div>");
        EXPECT_EQ(ZFNewsDetailViewController::HTMLForNewsItem(*item),
                  page("Q&A <b>time</b> %@", c.lines,
                       "one<div class='spacer'>&nbsp;</div>two<div class='spacer'>&nbsp;</div>"))
            << c.authors.value_or("(none)");
    }
}

// Author lines use single-quoted src attributes, so an apostrophe in a name must not cut the
// picture's address short.
TEST_F(NewsPageTest, AQuoteInAnAuthorNameKeepsThePictureAddressWhole)
{
    launchNews();
    auto item = newPost("T", "Sam O'Brien", "");
    // The page is parsed back into rich text. Its body is empty, so the author picture is its only
    // attachment.
    const auto text = kit::HTMLReader::read(ZFNewsDetailViewController::HTMLForNewsItem(*item));
    const auto attachments = text.attachments();
    ASSERT_EQ(attachments.size(), 1u);
    ASSERT_TRUE(attachments[0]->contentURL());
    // Decoded because the space in the file name is percent-encoded in the parsed URL.
    EXPECT_EQ(kit::percentDecode(attachments[0]->contentURL()->absoluteString()),
              "http://zorvane.example/contact/sam o'brien.png");
    EXPECT_NE(text.plainText().find("Sam O'Brien"), std::string::npos);
}

// No notification is posted after the switch, so no heading redraws and the sequence below is used
// by this page text alone.
TEST_F(NewsPageTest, VulgarModeReachesTheBodyOnly)
{
    launchNews();
    kit::UserDefaults::standard().setBool(kVulgarMenuKey, true);
    ZFVulgarMode::resetVulgarity();
    // Drawn from the last match to the first.
    useRandomSequence({ 20, 1 });
    auto item = newPost("Eat the pie", "Ann the Cook", "I ate a pie with the cat");
    EXPECT_EQ(ZFNewsDetailViewController::HTMLForNewsItem(*item),
              page("Eat the pie", authorLine("ann the cook", "Ann the Cook"),
                   "I ate a goddamn pie with the silky cat"));
}

// Loads a real picture from the loopback server, so the page is checked both before and after the
// picture's size is known.
TEST_F(NewsPageTest, PageShowsTitleAndGivesViewsForPicturesVideosAndEmbeddedPlayers)
{
    launchNews();
    const std::string picture = serverURL("/images/news/news-01.png");
    const std::string linked = serverURL("/images/news/news-02.png");
    const std::string movie = serverURL("/movies/moon.mp4");
    auto item = newPost("Pictures and movies", "Mira Quell||Jun",
                        "<p>A picture:</p><img src='" + picture
                            + "'>"
                              "<p>A linked one:</p><a href='http://example.org/big'><img src='"
                            + linked
                            + "'></a>"
                              "<video src='"
                            + movie
                            + "' controls loop width='200' height='100'></video>"
                              "<video src='"
                            + movie
                            + "' autoplay x-webkit-airplay='allow' width='200' height='100'></video>"
                              "<iframe src='https://www.example.org/embed/moon' width='200' height='120'></iframe>"
                              "<p>The end.</p>");
    // The linked picture's href leads elsewhere than its src, which is what gives it a covering
    // button below.
    auto detail = open(item);

    // The bar shows the title through a ZFTitleLabel set as the navigation item's title view.
    auto titleView = std::dynamic_pointer_cast<ZFTitleLabel>(detail->navigationItem()->titleView());
    ASSERT_TRUE(titleView);
    EXPECT_EQ(titleView->text(), "Pictures and movies");
    // The bar gives the title the room it needs, whatever the label's own width.
    EXPECT_EQ(titleView->frame().height(), 35);
    EXPECT_GE(titleView->frame().width(), titleView->sizeThatFits({}).width);
    // Insets of 20 on the left and 20 on the right are why the tests below take the column as the
    // view's width less 40.
    EXPECT_EQ(detail->contentView()->contentInset(), kit::EdgeInsets(10, 20, 10, 20));
    EXPECT_TRUE(detail->contentView()->shouldDrawImages());

    // Two videos of one address share a player set up by the last of them.
    ASSERT_EQ(detail->mediaPlayers().size(), 1u);
    const auto& player = detail->mediaPlayers().front();
    EXPECT_EQ(player->contentURL().absoluteString(), movie);
    EXPECT_EQ(player->controlStyle(), kit::MovieControlStyle::None);
    EXPECT_EQ(player->repeatMode(), kit::MovieRepeatMode::None);
    EXPECT_TRUE(player->shouldAutoplay());
    EXPECT_TRUE(player->allowsAirPlay());
    EXPECT_TRUE(player->isPreparedToPlay());
    // The player's view fills a black host view.
    EXPECT_EQ(player->view()->superview()->backgroundColor(), kit::Color::black());
    EXPECT_EQ(player->view()->frame(), player->view()->superview()->bounds());

    // The iframe gives a web video view, not a media player.
    ASSERT_EQ(viewsOf<kit::WebVideoView>(*detail).size(), 1u);
    EXPECT_EQ(viewsOf<kit::WebVideoView>(*detail)[0]->attachment()->contentURL()->absoluteString(),
              "https://www.example.org/embed/moon");

    // Pictures: two authors' and two in the body (the views of every
    // layout so far are kept); only the linked one takes touches.
    std::shared_ptr<kit::LazyImageView> plainView, linkedView;
    std::set<std::string> urls;
    for (const auto& view : detail->lazyImageViews()) {
        urls.insert(view->url()->absoluteString());
        if (view->url()->absoluteString() == picture)
            plainView = view;
        if (view->url()->absoluteString() == linked)
            linkedView = view;
    }
    ASSERT_TRUE(plainView && linkedView);
    // Four addresses: the two author pictures and the two body pictures. Views from earlier
    // layouts appear too, which is why addresses are collected in a set.
    EXPECT_EQ(urls.size(), 4u);
    EXPECT_TRUE(plainView->subviews().empty());
    ASSERT_EQ(linkedView->subviews().size(), 1u);
    // The link lies over the whole picture as a button, so a tap anywhere on it follows the href.
    auto cover = std::dynamic_pointer_cast<kit::LinkButton>(linkedView->subviews().front());
    ASSERT_TRUE(cover);
    EXPECT_TRUE(linkedView->isUserInteractionEnabled());
    EXPECT_EQ(cover->frame(), linkedView->bounds());
    EXPECT_EQ(cover->url()->absoluteString(), "http://example.org/big");
    EXPECT_EQ(cover->minimumHitSize(), kit::Size(25, 25));

    // Loaded pictures take the page's width (the view less its insets) at
    // their own proportions, plus 10 points.
    const QImage file(QString::fromStdString((zorvane::demoDataDir() / "images/news/news-01.png").string()));
    ASSERT_FALSE(file.isNull());
    auto attachmentOf = [&](const std::string& url) {
        return detail->contentView()->attachmentsWithContentURL(*kit::URL::parse(url)).front();
    };
    // originalSize() stays zero until the picture has loaded and reported its size.
    ASSERT_TRUE(harness().runUntil([&] { return attachmentOf(picture)->originalSize().width > 0; }, 20));
    const double width = detail->contentView()->bounds().width() - 40;
    EXPECT_EQ(attachmentOf(picture)->originalSize().width, width);
    // For example, a 560 by 315 file on a 280-point column gets 280 by 157.5 + 10 = 167.5; a
    // tolerance of 1 allows for rounding.
    EXPECT_NEAR(attachmentOf(picture)->originalSize().height, double(file.height()) * width / double(file.width()) + 10,
                1.0);
    settle(0.5);
    EXPECT_TRUE(harness().snapshotPNG(artifactPath("news-page.png")));
}

// The sizes below are laid out from the values given in the markup, before any picture loads.
TEST_F(NewsPageTest, PicturesPlayersAndFramesFitTheTextColumnTurnedOrNot)
{
    launchNews();
    // In landscape the view is 568 wide, so the column is 528.
    harness().rotate(kit::InterfaceOrientation::LandscapeLeft);
    settle();
    const std::string picture = serverURL("/images/news/news-01.png");
    auto item = newPost("Turned", "Ann",
                        "<p>A picture that fits a turned page:</p><img src='" + picture
                            + "' width='480' height='270'>"
                              "<video src='"
                            + serverURL("/movies/moon.mp4")
                            + "' width='640' height='360'></video>"
                              "<iframe src='https://www.example.org/embed/moon' width='640' height='360'></iframe>"
                              "<p>The end.</p>");
    auto detail = open(item);
    // Sizes of the attachment views of the text now shown.
    auto sizes = [&] {
        std::vector<kit::Size> found;
        for (const auto& view : detail->contentView()->attributedTextContentView()->customViews())
            if (!std::dynamic_pointer_cast<kit::LinkButton>(view) && view->frame().width() > 16)
                found.push_back(view->frame().size);
        return found;
    };
    const double column = detail->contentView()->bounds().width() - 40;
    ASSERT_EQ(column, 528);
    // The 480-wide picture fits and keeps its size. The 640 by 360 video and frame shrink to 528
    // by 360 × 528 / 640 = 297.
    EXPECT_EQ(sizes(), (std::vector<kit::Size> { { 480, 270 }, { 528, 297 }, { 528, 297 } }));
    // Waits for the picture itself, so the snapshot shows it and not an empty box.
    ASSERT_TRUE(harness().runUntil(
        [&] {
            for (const auto& view : viewsOf<kit::LazyImageView>(*detail))
                if (view->url() && view->url()->absoluteString() == picture && view->image())
                    return true;
            return false;
        },
        20));
    settle();
    EXPECT_TRUE(harness().snapshotPNG(artifactPath("news-post-landscape.png")));

    harness().rotate(kit::InterfaceOrientation::Portrait);
    settle();
    detail->contentView()->layoutIfNeeded();
    // Back in portrait every view is 280 wide: 270 × 280 / 480 and 360 × 280 / 640 both give
    // 157.5.
    EXPECT_EQ(sizes(), (std::vector<kit::Size> { { 280, 157.5 }, { 280, 157.5 }, { 280, 157.5 } }));
}

// With no width or height in the markup, the picture is sized only by what it reports once loaded.
TEST_F(NewsPageTest, APictureOfUnknownSizeTakesTheColumnOfEveryLayoutAfterItLoads)
{
    launchNews();
    const std::string picture = serverURL("/images/news/news-01.png");
    auto detail = open(newPost("Unsized", "Ann", "<p>No size given:</p><img src='" + picture + "'><p>The end.</p>"));
    auto attachment = detail->contentView()->attachmentsWithContentURL(*kit::URL::parse(picture)).front();
    // Loaded in portrait: the column's width, the picture's proportions and
    // 10 points below.
    ASSERT_TRUE(harness().runUntil([&] { return attachment->originalSize().width > 0; }, 20));
    ASSERT_EQ(attachment->originalSize().width, 280);
    // Removes the 10 extra points and gives the height per point of column width, to predict the
    // size in other columns.
    const double heightPerWidth = (attachment->originalSize().height - 10) / 280;
    ASSERT_GT(heightPerWidth, 0);

    struct Turn {
        kit::InterfaceOrientation orientation;
        double column;
    };
    // Turns to landscape and back. Each layout must size the picture again from its stored
    // proportions and the new column.
    for (const Turn& turn : { Turn { kit::InterfaceOrientation::LandscapeLeft, 528 },
                              Turn { kit::InterfaceOrientation::Portrait, 280 } }) {
        harness().rotate(turn.orientation);
        settle();
        detail->contentView()->layoutIfNeeded();
        detail->contentView()->attributedTextContentView()->layoutIfNeeded();
        std::shared_ptr<kit::LazyImageView> shown;
        // Views from earlier layouts are kept too, so the last match is taken as the one currently
        // shown.
        for (const auto& view : viewsOf<kit::LazyImageView>(*detail))
            if (view->url() && view->url()->absoluteString() == picture)
                shown = view;
        ASSERT_TRUE(shown) << turn.column;
        EXPECT_EQ(shown->frame().width(), turn.column);
        EXPECT_NEAR(shown->frame().height(), turn.column * heightPerWidth + 10, 1) << turn.column;
    }
}

// The web host setting points author pictures at the loopback server. The server's answers decide
// which pictures arrive.
TEST_F(NewsPageTest, AuthorPicturesComeFromTheConfiguredWebHostAndAMissingOneLeavesNoGap)
{
    // The demo server has a picture of Mira Quell, none of Ann.
    launchNews(std::string(kEmptyFeed), { { "ZFComicWebHost", kServerHost } });
    auto item = newPost("Authors", "Ann||Mira Quell", "<p>A body line.</p>");
    auto detail = open(item);
    auto text = detail->contentView()->attributedTextContentView();
    auto attachmentOf = [&](const std::string& name) -> std::shared_ptr<kit::TextAttachment> {
        std::string address = ZFNewsAuthors::authorPictureURL(name);
        // The picture address holds raw spaces; they are replaced with %20 so the string parses as
        // a URL.
        for (size_t at = address.find(' '); at != std::string::npos; at = address.find(' '))
            address.replace(at, 1, "%20");
        auto url = kit::URL::parse(address);
        EXPECT_TRUE(url) << address;
        if (!url)
            return nullptr;
        auto found = detail->contentView()->attachmentsWithContentURL(*url);
        return found.empty() ? nullptr : found.front();
    };
    ASSERT_TRUE(attachmentOf("Mira Quell"));
    EXPECT_EQ(ZFNewsAuthors::authorPictureURL("Mira Quell"),
              "http://" + server().hostAndPort() + "/contact/mira quell.png");
    ASSERT_TRUE(harness().runUntil([&] { return attachmentOf("Mira Quell")->originalSize().width > 0; }, 20));
    // The served picture is sized to the fixed 16 by 16 of an author picture.
    EXPECT_EQ(attachmentOf("Mira Quell")->originalSize(), kit::Size(16, 16));
    // Waits until Ann's picture has at least been requested, so the wait after it covers the
    // server's answer.
    ASSERT_TRUE(harness().runUntil(
        [&] {
            for (const auto& r : server().requests())
                if (r.path == "/contact/ann.png")
                    return true;
            return false;
        },
        20));
    harness().runUntil([] { return false; }, 1.0); // its answer arrives
    // The server's answer for Ann is no picture: it takes no room.
    EXPECT_EQ(attachmentOf("Ann")->originalSize(), kit::Size(0, 0));

    // Ann's name starts where the body's text starts, not a blank (about 8
    // pixels) further right.
    const QImage shot = harness().snapshot();
    const QString& whole = text->attributedString().qstring();
    // Finds the line holding `words` and returns the leftmost dark pixel (lightness below 200) in
    // that band. Points are doubled into pixels, and two pixels are dropped at the top and bottom
    // to avoid neighbouring lines.
    auto inkLeftOfLineWith = [&](const QString& words) {
        const qsizetype at = whole.indexOf(words);
        EXPECT_GE(at, 0);
        const auto line = text->layout().lineRectForPosition(int(at));
        EXPECT_TRUE(line);
        const kit::Rect band = text->convertRectTo(*line, nullptr);
        int left = shot.width();
        for (int y = int(band.minY() * 2) + 2; y < int(band.maxY() * 2) - 2; ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixelColor(x, y).lightness() < 200) {
                    left = std::min(left, x);
                    break;
                }
        return left;
    };
    // A two-pixel allowance; a blank the width of a picture would push Ann's line well past it.
    EXPECT_LE(inkLeftOfLineWith("Ann"), inkLeftOfLineWith("A body line") + 2);
}

// Runs without the web host setting, so Ann's picture address is on zorvane.example.
TEST_F(NewsPageTest, AuthorPicturesTakeSixteenPointsAndOnlyNewSizesLayTheTextOutAgain)
{
    launchNews();
    auto item = newPost("Sizes", "Ann",
                        "<img src='http://elsewhere.example/a.png'>"
                        "<img src='http://elsewhere.example/sized.png' width='30' height='20'>"
                        "<img src='http://elsewhere.example/wide.png' width='560' height='200'>");
    auto detail = open(item);
    auto viewFor = [&](const std::string& url) -> std::shared_ptr<kit::LazyImageView> {
        for (const auto& view : detail->lazyImageViews())
            if (view->url() && view->url()->absoluteString() == url)
                return view;
        return nullptr;
    };
    auto attachmentOf = [&](const std::string& url) {
        return detail->contentView()->attachmentsWithContentURL(*kit::URL::parse(url)).front();
    };
    // The author picture's address, built the way the page builds it for "Ann".
    const std::string author = "http://zorvane.example/contact/ann.png";
    const std::string other = "http://elsewhere.example/a.png";
    const std::string sized = "http://elsewhere.example/sized.png";

    // A picture asking for more than the page's width is shown at that width.
    EXPECT_EQ(attachmentOf("http://elsewhere.example/wide.png")->originalSize(), kit::Size(560, 200));
    EXPECT_EQ(viewFor("http://elsewhere.example/wide.png")->frame().size, kit::Size(280, 100));
    EXPECT_EQ(viewFor(sized)->frame().size, kit::Size(30, 20));

    // Whatever its real size, an author picture is 16 by 16.
    const size_t views = detail->lazyImageViews().size();
    detail->didChangeImageSize(*viewFor(author), kit::Size(64, 48));
    EXPECT_EQ(attachmentOf(author)->originalSize(), kit::Size(16, 16));
    EXPECT_EQ(attachmentOf(author)->displaySize(), kit::Size(16, 16));
    EXPECT_GT(detail->lazyImageViews().size(), views); // laid out again: fresh views

    // A size report that is no picture, or for pictures sized already,
    // changes nothing and lays nothing out.
    const size_t before = detail->lazyImageViews().size();
    // A zero size reports no picture, and a sized picture keeps its markup size. Repeating the
    // author's report gives the 16 by 16 it already has. None of the three adds views.
    detail->didChangeImageSize(*viewFor(other), kit::Size(0, 0));
    EXPECT_EQ(attachmentOf(other)->originalSize(), kit::Size(0, 0));
    detail->didChangeImageSize(*viewFor(sized), kit::Size(300, 200));
    EXPECT_EQ(attachmentOf(sized)->originalSize(), kit::Size(30, 20));
    detail->didChangeImageSize(*viewFor(author), kit::Size(64, 48));
    EXPECT_EQ(detail->lazyImageViews().size(), before);

    // On a view 360 wide a picture w by h takes 320 by 320 h / w + 10.
    detail->contentView()->setFrame(kit::Rect(0, 0, 360, 400));
    auto view = viewFor(other);
    detail->didChangeImageSize(*view, kit::Size(200, 100));
    EXPECT_EQ(attachmentOf(other)->originalSize(), kit::Size(320, 170));
    EXPECT_EQ(view->contentMode(), kit::ContentMode::ScaleAspectFit);

    // A page that is gone hears nothing more from its image views.
    std::weak_ptr<kit::LazyImageView> survivor = detail->lazyImageViews().front();
    auto keep = survivor.lock();
    app().newsController()->popViewController(false);
    detail.reset();
    settle();
    EXPECT_TRUE(keep->delegate().expired());
}

// Sixty filler paragraphs make the page long enough for an anchor near its end to scroll it.
TEST_F(NewsPageTest, LinksOpenTheBrowserScrollToAnchorsOrDoNothing)
{
    launchNews();
    std::string filler;
    for (int i = 0; i < 60; ++i)
        filler += "<p>Filler paragraph number " + std::to_string(i) + " to make the page long.</p>";
    auto item = newPost("Links", "Ann",
                        "<p><a href='#notes'>to the notes</a> <a href='/only/a/path'>a path</a> "
                        "<a href='https://example.org/page'>the web</a> <a href='ftp://example.org/file'>ftp</a> "
                        "<a href='mailto:art@zorvane.example'>mail us</a></p>"
                            + filler + "<p><a name='notes'></a>Notes at the end.</p>");
    auto detail = open(item);
    auto stack = app().newsController();
    // Stack depth before any tap; no link except the web address may change it.
    const size_t depth = stack->viewControllers().size();

    auto web = linkTo(*detail, "https://example.org/page");
    ASSERT_TRUE(web);
    EXPECT_EQ(web->minimumHitSize(), kit::Size(25, 25));
    EXPECT_TRUE(web->imageForState(kit::ControlStates::Normal));
    EXPECT_TRUE(web->imageForState(kit::ControlStates::Highlighted));

    // A path alone, and a scheme the system cannot open, do nothing.
    const double top = detail->contentView()->contentOffset().y;
    for (const char* url : { "/only/a/path", "ftp://example.org/file" }) {
        auto button = linkTo(*detail, url);
        ASSERT_TRUE(button) << url;
        button->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);
        settle();
        EXPECT_EQ(stack->viewControllers().size(), depth) << url;
        EXPECT_EQ(detail->contentView()->contentOffset().y, top) << url;
    }

    // A mail address goes to the desktop's mail program, not to the browser.
    std::vector<std::string> opened;
    // Records every address handed to the system and reports success, so nothing actually leaves
    // the test.
    harness().application()->setURLOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    auto mail = linkTo(*detail, "mailto:art@zorvane.example");
    ASSERT_TRUE(mail);
    ASSERT_TRUE(harness().tap(*mail));
    settle();
    EXPECT_EQ(opened, std::vector<std::string> { "mailto:art@zorvane.example" });
    EXPECT_EQ(stack->viewControllers().size(), depth);

    // An anchor of the page scrolls the text to it at once.
    auto anchor = linkTo(*detail, "#notes");
    ASSERT_TRUE(anchor);
    // Checked without settling: the scroll to the anchor happens within the action itself.
    anchor->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);
    EXPECT_GT(detail->contentView()->contentOffset().y, top + 200);
    EXPECT_EQ(stack->viewControllers().size(), depth);

    // A web address opens the in-application browser on the page's stack.
    detail->contentView()->setContentOffset({ 0, top });
    settle();
    web = linkTo(*detail, "https://example.org/page");
    ASSERT_TRUE(web);
    ASSERT_TRUE(harness().tap(*web));
    settle();
    ASSERT_EQ(stack->viewControllers().size(), depth + 1);
    auto browser = std::dynamic_pointer_cast<kit::WebBrowserViewController>(stack->topViewController());
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->url().absoluteString(), "https://example.org/page");
    EXPECT_EQ(browser->mode(), kit::WebBrowserViewController::Mode::Navigation);
    EXPECT_EQ(browser->barStyle(), kit::BarStyle::Default);
    // The browser opens in navigation mode with the default bar style and this tint.
    EXPECT_EQ(browser->barTintColor(), kit::Color::rgb255(240, 148, 37));
}

// The post comes from the news feed of the loopback server, its links and
// frames written as a hostile feed may write them.
TEST_F(NewsPageTest, OnlyLinksABrowserReadsAsWebAddressesOpenInTheBrowserOrPlayInFrames)
{
    // Each entry holds the markup of one address and whether it counts as a web link.
    const auto& links = kit::testing::hostileLinks();
    std::string body;
    for (size_t i = 0; i < links.size(); ++i) {
        // The same markup is used for a link and for a frame, in double-quoted attributes, so the
        // two are checked side by side.
        body += "<p><a href=\"" + links[i].markup + "\">link " + std::to_string(i) + "</a></p><iframe src=\""
            + links[i].markup + "\" width='200' height='40'></iframe>";
    }
    // The entry is dated now, so that it comes first when posts are ordered by creation date,
    // newest first.
    const std::string date = kit::formatFeedDate(kit::Date::now());
    // The body is escaped as XML so that the feed's parser gives back the markup exactly as
    // written.
    launchNews("<feed xmlns='http://www.w3.org/2005/Atom'><entry><id>hostile</id><title>Links</title><created>" + date
               + "</created><updated>" + date + "</updated><content type='html'>" + kit::testing::xmlEscaped(body)
               + "</content></entry></feed>");
    std::shared_ptr<NewsItem> item;
    // The merge ends on the feed queue; a busy machine may take a while.
    ASSERT_TRUE(harness().runUntil(
        [&] {
            // Searches for the newest post across the whole store, with no filter, until the merge
            // has stored it.
            item = std::dynamic_pointer_cast<NewsItem>(kit::store::Store::findFirstOrderedBy(
                "NewsItem", "created", false, std::nullopt, kit::store::Store::defaultContext()));
            return item != nullptr;
        },
        30));
    ASSERT_EQ(item->itemID(), "hostile");
    std::vector<std::string> opened;
    harness().application()->setURLOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    // Once the page opens, the opener records any address that a link hands to the system.
    auto detail = open(item);
    detail->contentView()->setFrame(kit::Rect(0, 0, 320, 100'000)); // every link and frame laid out at once
    detail->contentView()->layoutIfNeeded();
    detail->contentView()->attributedTextContentView()->layoutIfNeeded();

    // Sorting by height on the page puts the buttons and frames in the same order as the links in
    // the body.
    auto byPosition = [](auto views) {
        std::sort(views.begin(), views.end(),
                  [](const auto& a, const auto& b) { return a->frame().minY() < b->frame().minY(); });
        return views;
    };
    const auto buttons = byPosition(viewsOf<kit::LinkButton>(*detail));
    const auto frames = byPosition(viewsOf<kit::WebVideoView>(*detail));
    ASSERT_EQ(buttons.size(), links.size());
    ASSERT_EQ(frames.size(), links.size());
    auto stack = app().newsController();
    for (size_t i = 0; i < links.size(); ++i) {
        SCOPED_TRACE(links[i].markup);
        // A frame gets a page URL only when its address is a web link.
        EXPECT_EQ(frames[i]->pageURL().has_value(), links[i].web);
        buttons[i]->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);
        settle();
        auto browser = std::dynamic_pointer_cast<kit::WebBrowserViewController>(stack->topViewController());
        EXPECT_EQ(browser != nullptr, links[i].web);
        if (browser) {
            EXPECT_TRUE(kit::isWebLink(browser->url().absoluteString()));
            stack->popViewController(false);
            settle();
        }
    }
    // No link of any kind may have gone to the system's opener.
    EXPECT_TRUE(opened.empty());
}

// A post of one 300,000-character word: the word breaks at the column's
// width, line after line, and the page is laid out and scrolls to its end.
TEST_F(NewsPageTest, APostOfOneLongWordBreaksItAtTheColumnWidth)
{
    launchNews();
    // 300,000 letters cycling a to z, with no space where a line could break.
    std::string word;
    for (int i = 0; i < 300'000; ++i)
        word += char('a' + i % 26);
    auto detail = open(newPost("Long", "Ann", word));
    EXPECT_TRUE(harness().snapshotPNG(artifactPath("long-word-post.png")));
    // A one-letter post with the same title and author gives the page height without the long
    // word.
    auto plain = open(newPost("Long", "Ann", "w"));

    auto content = detail->contentView()->attributedTextContentView();
    const auto& text = content->attributedString();
    // The first "abcdefghij" is the start of the word, since the title and author hold no such
    // run.
    const int at = int(text.qstring().indexOf(QStringLiteral("abcdefghij")));
    ASSERT_GE(at, 0);
    const double column = content->bounds().width();
    ASSERT_GT(column, 200);
    // The width the word would take on one line, in the font of its first letter.
    const double wordWidth =
        QFontMetricsF(text.attributesAt(at).font.toQFont()).horizontalAdvance(QString::fromStdString(word));
    // The body's line height in the style sheet.
    const double lineHeight = 18;
    const double extraLines = (content->layout().size().height
                               - plain->contentView()->attributedTextContentView()->layout().size().height)
        / lineHeight;
    // Each line is filled up to the column, less at most one letter.
    EXPECT_GE(extraLines + 1, wordWidth / column);
    // Each line loses at most 12 points to a letter that did not fit, so no more lines are needed
    // than this bound allows.
    EXPECT_LE(extraLines + 1, wordWidth / (column - 12) + 1);
    // The line holding the last letter is the last line of the text.
    const auto last = content->layout().lineRectForPosition(at + 300'000 - 1);
    ASSERT_TRUE(last);
    EXPECT_NEAR(last->maxY(), content->layout().size().height, lineHeight);
    // Scrolled to the end, the offset must reach at least half the height the word's lines stack
    // to.
    detail->contentView()->setContentOffset(detail->contentView()->maximumContentOffset());
    EXPECT_GT(detail->contentView()->contentOffset().y, wordWidth / column * lineHeight / 2);
}
