/*
 * Checks PhotoBrowser by driving it through a headless ScreenHarness on virtual time. FakeSource
 * serves pages made from in-memory pictures and records which indexes were asked for and
 * displayed. Host gives the window a navigation stack, and the fixture starts the harness before
 * making the browser, so each test that needs the screen pushes the browser with show(). The tests
 * cover page clamping, paging by drag, wheel and buttons, the toolbar, control hiding, zoom,
 * swipe-to-dismiss, sharing, loading from a local content server, and the progress ring.
 */
#include "kit/photos/Photo.h"
#include "kit/photos/PhotoBrowser.h"
#include "kit/photos/PhotoBrowserToolbar.h"
#include "kit/photos/PhotoPageView.h"
#include "kit/platform/testing/ScreenHarness.h"
#include "kit/sharing/ShareSheet.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Button.h"
#include "kit/ui/CircularProgressView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/NavigationItem.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Window.h"
#include "tools/contentserver/ContentServer.h"

#include <QBuffer>
#include <QImage>

#include <filesystem>

#include <gtest/gtest.h>

using namespace kit;

namespace {

// Fills a QImage of the given size (60 by 40 unless told) with one colour and wraps it; tests pick
// larger sizes where zoom or the decoded size matters.
std::shared_ptr<Image> solidImage(const QColor& color, int width = 60, int height = 40)
{
    QImage pixels(width, height, QImage::Format_ARGB32);
    pixels.fill(color);
    return Image::fromQImage(pixels);
}

// Photos made from pictures in memory, and a record of every question.
class FakeSource : public PhotoBrowserDelegate {
public:
    // Read afresh on every call, so a test may change count between calls and the browser clamps
    // against the new value.
    size_t numberOfPhotosInPhotoBrowser(PhotoBrowser&) override { return count; }
    std::shared_ptr<Photo> photoAtIndex(PhotoBrowser&, size_t index) override
    {
        // Recorded before the photo is made, so a test can tell that each index was asked for
        // exactly once.
        asked.push_back(index);
        if (makePhoto)
            return makePhoto(index);
        // Without makePhoto every page is a red 60 by 40 picture captioned "Caption N".
        return Photo::withImage(solidImage(Qt::red), "Caption " + std::to_string(index));
    }
    std::optional<std::string> titleForPhotoAtIndex(PhotoBrowser&, size_t index) override
    {
        // With answersTitle false the browser has to build its own title, which the paging test
        // expects as "N of M".
        if (!answersTitle)
            return std::nullopt;
        return "Page " + std::to_string(index);
    }
    // Kept in order, so tests compare the whole sequence of pages shown and catch repeated
    // notices.
    void didDisplayPhotoAtIndex(PhotoBrowser&, size_t index) override { displayed.push_back(index); }

    size_t count { 3 };
    bool answersTitle { true };
    // When set, replaces the red default for every index.
    std::function<std::shared_ptr<Photo>(size_t)> makePhoto;
    std::vector<size_t> asked;
    std::vector<size_t> displayed;
};

class Host : public ApplicationDelegate {
public:
    // A full-screen window whose root is a navigation stack over an empty controller, so a pushed
    // browser gets a navigation bar to change.
    bool didFinishLaunching(Application&, const LaunchOptions&) override
    {
        window = Window::make(Screen::main().bounds());
        stack = NavigationController::withRoot(ViewController::make());
        window->setRootViewController(stack);
        window->makeKeyAndVisible();
        return true;
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<NavigationController> stack;
};

class PhotoBrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Started first so that Host has built the window and stack before any test touches them.
        harness.start(host);
        // The browser gets only a weak pointer; the fixture's shared source member is what keeps
        // the delegate alive.
        browser = ViewController::make<PhotoBrowser>(std::weak_ptr<PhotoBrowserDelegate>(source));
    }

    void show()
    {
        // Pushed without animation; the 0.1 s of virtual time lets layout and the first display
        // happen before anything is checked.
        ASSERT_TRUE(host->stack->pushViewController(browser, false));
        harness.advance(0.1);
    }

    // The bar belongs to the stack, not the browser, so tests can see what the browser does to a
    // shared bar and whether it gives it back.
    std::shared_ptr<NavigationBar> bar() { return host->stack->navigationBar(); }

    kit::testing::ScreenHarness harness;
    std::shared_ptr<Host> host { std::make_shared<Host>() };
    std::shared_ptr<FakeSource> source { std::make_shared<FakeSource>() };
    std::shared_ptr<PhotoBrowser> browser;
};

TEST_F(PhotoBrowserTest, CurrentPageIsClampedToThePagesThereAreBeforeAndWhileShown)
{
    struct Case {
        size_t count;
        size_t requested;
        size_t expected;
    };
    // With 5 pages, 9 becomes 4, the last index; with 1 page, 100 becomes 0; with no pages at all
    // the index is still 0.
    const Case cases[] = { { 5, 2, 2 }, { 5, 4, 4 }, { 5, 9, 4 }, { 1, 100, 0 }, { 0, 3, 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE("count " + std::to_string(c.count) + ", requested " + std::to_string(c.requested));
        source->count = c.count;
        browser->setCurrentPhotoIndex(c.requested);
        EXPECT_EQ(browser->currentIndex(), c.expected);
    }

    // On screen, the pager shows the page asked for, and the delegate hears of it.
    source->count = 5;
    browser->setCurrentPhotoIndex(3);
    show();
    // The pager's offset is the page index times the width of its bounds, so page 3 sits at three
    // widths.
    const double pageWidth = browser->pagingScrollView()->bounds().width();
    EXPECT_DOUBLE_EQ(browser->pagingScrollView()->contentOffset().x, 3 * pageWidth);
    // The indexes set before showing produced no notices; only the page on screen when shown is
    // reported.
    EXPECT_EQ(source->displayed, std::vector<size_t>({ 3 }));
    // While shown, 42 clamps to 4 and both moves the pager and notifies the delegate.
    browser->setCurrentPhotoIndex(42);
    EXPECT_EQ(browser->currentIndex(), 4u);
    EXPECT_DOUBLE_EQ(browser->pagingScrollView()->contentOffset().x, 4 * pageWidth);
    EXPECT_EQ(source->displayed, std::vector<size_t>({ 3, 4 }));
    // The same page again is no new display.
    browser->setCurrentPhotoIndex(4);
    EXPECT_EQ(source->displayed, std::vector<size_t>({ 3, 4 }));
}

TEST_F(PhotoBrowserTest, AsksForThePageAndItsNeighboursAndTellsEachPageDisplayedWhenPaging)
{
    source->count = 4;
    browser->setCurrentPhotoIndex(1);
    show();
    EXPECT_EQ(source->displayed, std::vector<size_t>({ 1 }));
    // Sorted because the order in which the page and its neighbours are requested is not fixed;
    // for page 1 of 4 that is 0, 1 and 2.
    std::vector<size_t> asked = source->asked;
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, std::vector<size_t>({ 0, 1, 2 })) << "each photo is asked for once";
    EXPECT_EQ(browser->navigationItem()->title(), "Page 1");
    ASSERT_TRUE(browser->pageViewForIndex(1));
    EXPECT_TRUE(browser->pageViewForIndex(1)->imageView()->image());

    // A finger swipe to the left turns to the next page.
    const Rect screen = host->window->bounds();
    // From 30 points inside the right edge to 30 from the left in 10 steps over 0.2 s; the second
    // of settling lets the pager finish its deceleration.
    harness.drag({ screen.width() - 30, screen.midY() }, { 30, screen.midY() }, 10, 0.2);
    harness.advance(1.0);
    EXPECT_EQ(browser->currentIndex(), 2u);
    EXPECT_EQ(source->displayed, std::vector<size_t>({ 1, 2 }));
    EXPECT_EQ(browser->navigationItem()->title(), "Page 2");

    browser->showNextPhotoAnimated(false);
    browser->showNextPhotoAnimated(false); // already the last page
    EXPECT_EQ(browser->currentIndex(), 3u);
    EXPECT_EQ(source->displayed, std::vector<size_t>({ 1, 2, 3 }));

    // A wheel turns one page per flick, whichever axis it moves.
    const Point centre = screen.center();
    // Three wheel events of one gesture turn only one page, from 3 back to 2, even though the last
    // delta is large.
    harness.wheel(centre, { 0, -30 });
    harness.wheel(centre, { 0, -40 });
    harness.wheel(centre, { 0, -200 }); // the same flick, still going
    harness.advance(1.0);
    EXPECT_EQ(browser->currentIndex(), 2u);
    // A horizontal wheel delta of 80 turns forward, from 2 to 3, and the pager ends exactly on a
    // page boundary.
    harness.wheel(centre, { 80, 0 });
    harness.advance(1.0);
    EXPECT_EQ(browser->currentIndex(), 3u);
    EXPECT_DOUBLE_EQ(browser->pagingScrollView()->contentOffset().x, 3 * browser->pagingScrollView()->bounds().width());

    // Without a title of the delegate's, the browser counts the pages.
    source->answersTitle = false;
    // Index 2 of 4 pages is shown as "3 of 4", counting from one.
    browser->showPreviousPhotoAnimated(false);
    EXPECT_EQ(browser->navigationItem()->title(), "3 of 4");
}

TEST_F(PhotoBrowserTest, ArrowsFollowThePageAndTheToolbarHoldsTheCustomItemAtTheLeft)
{
    auto custom = Button::make({ 0, 0, 30, 30 });
    browser->setCustomToolbarLeftItem(BarButtonItem::withCustomView(custom));
    browser->setDisplayNavArrows(true);
    source->count = 2;
    show();
    ASSERT_EQ(custom->superview(), browser->toolbar());
    // The custom item's view must land in the left quarter of the toolbar.
    EXPECT_LT(custom->frame().x(), browser->toolbar()->bounds().width() / 4);
    // On the first of two pages only next can be used; after one tap on next it is the other way
    // round.
    EXPECT_FALSE(browser->previousButtonItem()->isEnabled());
    EXPECT_TRUE(browser->nextButtonItem()->isEnabled());
    // tap returns false when the view cannot be hit, so the assertion stops the test rather than
    // checking a page that never turned.
    ASSERT_TRUE(harness.tap(*browser->nextButtonItem()->customView()));
    harness.advance(1.0);
    EXPECT_EQ(browser->currentIndex(), 1u);
    EXPECT_TRUE(browser->previousButtonItem()->isEnabled());
    EXPECT_FALSE(browser->nextButtonItem()->isEnabled());

    // Arrows off: they leave the toolbar; the custom item stays.
    browser->setDisplayNavArrows(false);
    const auto& items = browser->toolbar()->items();
    // The previous arrow must no longer be among the toolbar items while the custom item stays
    // first.
    EXPECT_EQ(std::count(items.begin(), items.end(), browser->previousButtonItem()), 0);
    EXPECT_EQ(items.front()->customView(), custom);
}

TEST_F(PhotoBrowserTest, ControlsHideAfterADelayUnlessShownPermanentlyAndTheBarIsGivenBack)
{
    // An opaque blue bar is set up before showing so the test can see the browser change it and
    // then restore it after the pop.
    bar()->setTranslucent(false);
    bar()->setBarTintColor(Color::blue());
    source->count = 2;
    show();
    EXPECT_TRUE(bar()->isTranslucent());
    EXPECT_FALSE(bar()->barTintColor().has_value()) << "the light bar has no colour of its own";
    EXPECT_FALSE(browser->areControlsHidden());

    // One second past the default delay is enough for the controls to fade out fully.
    harness.advance(PhotoBrowser::kDefaultControlsHideDelay + 1);
    EXPECT_TRUE(browser->areControlsHidden());
    EXPECT_DOUBLE_EQ(browser->toolbar()->alpha(), 0);
    EXPECT_DOUBLE_EQ(bar()->alpha(), 0);

    // A tap on the page brings them back, for a while.
    harness.tap(host->window->bounds().center());
    harness.advance(1.0);
    EXPECT_FALSE(browser->areControlsHidden());
    EXPECT_DOUBLE_EQ(bar()->alpha(), 1);
    // After a tap brings them back, the same delay hides them again.
    harness.advance(PhotoBrowser::kDefaultControlsHideDelay);
    EXPECT_TRUE(browser->areControlsHidden());

    // With the third argument true the controls stay shown: 60 s of virtual time later they are
    // still visible.
    browser->setControlsHidden(false, false, true);
    EXPECT_DOUBLE_EQ(browser->toolbar()->alpha(), 1);
    harness.advance(60);
    EXPECT_FALSE(browser->areControlsHidden()) << "shown permanently";

    // Hidden just before the pop, yet the bar comes back fully visible with its opaque style and
    // blue tint.
    browser->setControlsHidden(true, false, true);
    host->stack->popViewController(false);
    harness.advance(0.1);
    EXPECT_DOUBLE_EQ(bar()->alpha(), 1);
    EXPECT_FALSE(bar()->isTranslucent());
    EXPECT_EQ(bar()->barTintColor(), Color::blue());

    // Shown again, it starts with its bars in view.
    show();
    EXPECT_FALSE(browser->areControlsHidden());
    EXPECT_DOUBLE_EQ(bar()->alpha(), 1);
    EXPECT_DOUBLE_EQ(browser->toolbar()->alpha(), 1);
}

TEST_F(PhotoBrowserTest, DoubleTapZoomsThePageWhichThenPansInsteadOfTurning)
{
    source->count = 2;
    // A 300 by 200 picture, so a zoom has room to grow the image past the page.
    source->makePhoto = [](size_t) { return Photo::withImage(solidImage(Qt::red, 300, 200)); };
    show();
    auto page = browser->pageViewForIndex(0);
    ASSERT_TRUE(page);
    const Point centre = host->window->bounds().center();
    // Two taps 0.1 s apart count as a double tap; the following second lets the zoom animation
    // finish.
    harness.tap(centre);
    harness.advance(0.1);
    harness.tap(centre);
    harness.advance(1.0);
    EXPECT_TRUE(page->isZoomed());
    EXPECT_FALSE(browser->areControlsHidden()) << "a double tap is no single tap";
    EXPECT_GT(page->imageView()->frame().width(), page->bounds().width() * 2);
    // While a page is zoomed the pager stops scrolling, so a drag pans inside the page instead of
    // turning it.
    EXPECT_FALSE(browser->pagingScrollView()->isScrollEnabled());

    const Point before = page->contentOffset();
    // Dragging 100 points to the left moves the page's own offset to the right and leaves the
    // browser on page 0.
    harness.drag(centre, { centre.x - 100, centre.y });
    harness.advance(1.0);
    EXPECT_EQ(browser->currentIndex(), 0u);
    EXPECT_GT(page->contentOffset().x, before.x);

    harness.tap(centre);
    harness.advance(0.1);
    harness.tap(centre);
    harness.advance(1.0);
    EXPECT_FALSE(page->isZoomed());
    // Zooming out puts the image view back at the page's origin with the page's size.
    EXPECT_EQ(page->imageView()->frame(), Rect({}, page->bounds().size));
    EXPECT_TRUE(browser->pagingScrollView()->isScrollEnabled());

    // Taps apart in time are two single taps.
    harness.tap(centre);
    harness.advance(1.0);
    harness.tap(centre);
    harness.advance(1.0);
    EXPECT_FALSE(page->isZoomed());
}

TEST_F(PhotoBrowserTest, SwipingAPageDownClosesTheBrowserUnlessTurnedOff)
{
    show();
    const double x = host->window->bounds().midX();
    browser->setEnableSwipeToDismiss(false);
    // A drag of 250 points down with a little sideways drift, long enough to dismiss when
    // dismissal is on.
    harness.drag({ x, 200 }, { x + 10, 450 });
    harness.advance(1.0);
    EXPECT_EQ(host->stack->topViewController(), browser);
    EXPECT_FALSE(browser->areControlsHidden()) << "a swipe is no tap";

    browser->setEnableSwipeToDismiss(true);
    // Sixty points down is below the dismiss distance, while the 250-point drag below pops the
    // browser.
    harness.drag({ x, 200 }, { x, 260 }); // too short
    harness.advance(1.0);
    EXPECT_EQ(host->stack->topViewController(), browser);
    harness.drag({ x, 200 }, { x + 10, 450 });
    harness.advance(1.0);
    EXPECT_NE(host->stack->topViewController(), browser);
}

TEST_F(PhotoBrowserTest, ActionButtonSharesTheLoadedPictureWithItsCaption)
{
    source->count = 2;
    // Page 1 never gets a picture.
    source->makePhoto = [](size_t index) {
        return index == 0 ? Photo::withImage(solidImage(Qt::green), std::string("A caption"))
                          : Photo::withURL(std::nullopt);
    };
    show();
    EXPECT_TRUE(browser->actionButtonItem()->isEnabled());
    ASSERT_TRUE(harness.tap(*browser->actionButtonItem()->customView()));
    harness.advance(1.0);
    auto sheet = browser->shareSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->actionSheet()->isVisible());
    // The sheet is given the current page's loaded image and its caption as text.
    EXPECT_EQ(sheet->image(), browser->photoAtIndex(0)->underlyingImage());
    EXPECT_EQ(sheet->text(), "A caption");
    // Saving says where the picture went.
    long save = -1;
    // The save button is found by its title, not by a fixed position among the buttons.
    for (long i = 0; i < sheet->actionSheet()->numberOfButtons(); ++i)
        if (sheet->actionSheet()->buttonTitleAtIndex(i) == "Save Image")
            save = i;
    ASSERT_GE(save, 0);
    sheet->actionSheet()->dismissWithClickedButtonIndex(save, false);
    harness.advance(1.0);
    ASSERT_TRUE(sheet->savedPath());
    EXPECT_TRUE(std::filesystem::exists(*sheet->savedPath()));
    // A label showing the saved path must appear somewhere in the window.
    EXPECT_TRUE(harness.findView<Label>([&](const Label& l) { return l.text() == sheet->savedPath()->string(); }));

    browser->showNextPhotoAnimated(false);
    // Waits up to 2 s of virtual time for page 1's load to end; after that the action button is
    // off and the failure view shows.
    harness.runUntil([&] { return !browser->photoAtIndex(1)->isLoading(); }, 2);
    EXPECT_FALSE(browser->actionButtonItem()->isEnabled());
    ASSERT_TRUE(browser->pageViewForIndex(1));
    EXPECT_FALSE(browser->pageViewForIndex(1)->failureView()->isHidden());
    // Calling the handler directly on a page without a picture leaves the earlier sheet in place.
    browser->actionButtonPressed();
    EXPECT_EQ(browser->shareSheet(), sheet) << "no sheet for a page without a picture";
}

TEST_F(PhotoBrowserTest, PhotosLoadThroughTheImageServiceShowingProgressThenThePicture)
{
    // A 300 by 200 blue picture, encoded as PNG, is served at /comic.png; every other path answers
    // 404.
    zorvane::ContentServer server;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    solidImage(Qt::blue, 300, 200)->qimage().save(&buffer, "PNG");
    // The picture is held back until the test has seen the loading ring.
    auto release = std::make_shared<zorvane::ContentServer::Gate>();
    server.setHandler(
        [png,
         release](const zorvane::ContentServer::Request& request) -> std::optional<zorvane::ContentServer::Response> {
            if (request.path == "/comic.png") {
                zorvane::ContentServer::Response response { 200, "image/png", png.toStdString(), {} };
                response.heldBy = release;
                return response;
            }
            return zorvane::ContentServer::Response { 404, "text/plain", "no", {} };
        });
    ASSERT_TRUE(server.start());
    const std::string base = "http://" + server.hostAndPort();
    source->count = 2;
    source->makePhoto = [base](size_t index) {
        return Photo::withURL(URL::parse(base + (index == 0 ? "/comic.png" : "/missing.png")));
    };
    show();
    auto page = browser->pageViewForIndex(0);
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->progressView()->isHidden()) << "the ring shows while the picture comes";
    release->open();
    ASSERT_TRUE(harness.runUntil([&] { return page->imageView()->image() != nullptr; }));
    EXPECT_TRUE(page->progressView()->isHidden());
    EXPECT_EQ(page->imageView()->image()->size(), Size(300, 200));

    // Page 1 asks for /missing.png, gets a 404, and ends with a load error and no image.
    auto missing = browser->photoAtIndex(1);
    ASSERT_TRUE(harness.runUntil([&] { return missing->loadError().has_value(); }));
    EXPECT_FALSE(missing->underlyingImage());
}

TEST_F(PhotoBrowserTest, AQuickClickOnAButtonOfBarsThatAreFadingInIsTaken)
{
    source->count = 2;
    show();
    // The controls are hidden first so that the tap below starts a fade-in.
    harness.advance(PhotoBrowser::kDefaultControlsHideDelay + 1);
    ASSERT_TRUE(browser->areControlsHidden());
    // A click on the page brings the bars back; the next click comes while
    // they are still fading in.
    harness.tap(host->window->bounds().center());
    ASSERT_TRUE(harness.runUntil([&] { return !browser->areControlsHidden(); }, 1));
    // A quarter of the fade time later the toolbar is still partly transparent; the tap on the
    // action button must still open the sheet and must not reach the page and toggle the controls.
    harness.advance(PhotoBrowser::kControlsFadeSeconds / 4);
    ASSERT_LT(browser->toolbar()->presentationAlpha(), 1.0);
    ASSERT_TRUE(harness.tap(*browser->actionButtonItem()->customView()));
    ASSERT_TRUE(browser->shareSheet());
    EXPECT_TRUE(browser->shareSheet()->actionSheet()->isVisible());
    EXPECT_FALSE(browser->areControlsHidden()) << "the click did not fall through to the page";
}

TEST_F(PhotoBrowserTest, TheLoadingRingSpinsUntilTheProgressIsKnown)
{
    zorvane::ContentServer server;
    // The answer is held back, so nothing tells how large the picture is.
    auto release = std::make_shared<zorvane::ContentServer::Gate>();
    server.setHandler(
        [release](const zorvane::ContentServer::Request&) -> std::optional<zorvane::ContentServer::Response> {
            zorvane::ContentServer::Response response { 404, "text/plain", "no", {} };
            response.heldBy = release;
            return response;
        });
    ASSERT_TRUE(server.start());
    const std::string base = "http://" + server.hostAndPort();
    source->count = 1;
    source->makePhoto = [base](size_t) { return Photo::withURL(URL::parse(base + "/comic.png")); };
    show();
    auto page = browser->pageViewForIndex(0);
    ASSERT_TRUE(page);
    auto ring = page->progressView();
    ASSERT_FALSE(ring->isHidden());
    // The ring's bounds in window coordinates, doubled into snapshot pixels because the harness
    // snapshot has two pixels per point.
    const Rect area = ring->convertRectTo(ring->bounds(), nullptr);
    const QRect pixels(int(area.minX() * 2), int(area.minY() * 2), int(area.width() * 2), int(area.height() * 2));
    auto ringPicture = [&] { return harness.snapshot().copy(pixels); };
    const QImage first = ringPicture();
    // Two pictures a quarter turn apart must differ while the ring spins.
    harness.advance(CircularProgressView::kTurnSeconds / 4);
    const QImage second = ringPicture();
    EXPECT_NE(first, second) << "it turns while the size is unknown";

    // Once the progress is known the ring shows it and stands still.
    page->setProgress(0.4);
    const QImage known = ringPicture();
    harness.advance(CircularProgressView::kTurnSeconds / 4);
    EXPECT_EQ(ringPicture(), known);
    EXPECT_FALSE(ring->isSpinning());
    release->open();
    ASSERT_TRUE(harness.runUntil([&] { return !browser->photoAtIndex(0)->isLoading(); }));
    EXPECT_TRUE(ring->isHidden());
}

TEST(CircularProgressView, InstancesTakeTheAppearanceColoursUnlessGivenTheirOwn)
{
    // The appearance colours are global, so the old ones are saved here and put back at the end
    // for the tests that follow.
    const Color track = CircularProgressView::appearanceTrackTintColor();
    const Color progress = CircularProgressView::appearanceProgressTintColor();
    // Made before the appearance colours change, yet it reports the new track colour, so an
    // instance without its own colour reads the appearance when asked.
    auto ring = CircularProgressView::make();
    CircularProgressView::setAppearanceTrackTintColor(Color::lightGrey());
    CircularProgressView::setAppearanceProgressTintColor(Color::rgb255(240, 148, 37));
    EXPECT_EQ(ring->trackTintColor(), Color::lightGrey());
    EXPECT_EQ(CircularProgressView::make()->progressTintColor(), Color::rgb255(240, 148, 37));
    ring->setProgressTintColor(Color::blue());
    EXPECT_EQ(ring->progressTintColor(), Color::blue());
    // Progress is clamped to the range 0 to 1: 7 reads back as 1 and -1 as 0.
    ring->setProgress(7);
    EXPECT_EQ(ring->progress(), 1);
    ring->setProgress(-1);
    EXPECT_EQ(ring->progress(), 0);
    CircularProgressView::setAppearanceTrackTintColor(track);
    CircularProgressView::setAppearanceProgressTintColor(progress);
}

} // namespace
