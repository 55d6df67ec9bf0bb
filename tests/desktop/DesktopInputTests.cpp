// Keys, wheel and pointer of the desktop window: Qt events sent to the real
// window presenter over a small screen (a navigation stack whose screens
// hold a long list, an alert, a photo browser), on the virtual clock.

#include "kit/photos/Photo.h"
#include "kit/photos/PhotoBrowser.h"
#include "kit/platform/WindowPresenter.h"
#include "kit/platform/testing/ScreenHarness.h"
#include "kit/sharing/ShareSheet.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Window.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using namespace kit;

namespace {

// A screen with one long list (a scroll view 2000 points tall).
class ListScreen : public ViewController {
public:
    // Public so the fixture can read the scroll position through host->screen->list; it stays null
    // until viewDidLoad has run.
    std::shared_ptr<ScrollView> list;

protected:
    void viewDidLoad() override
    {
        // The list takes the view's bounds when the view loads, and the autoresizing mask keeps it
        // filling the view after any later resize of the window.
        list = ScrollView::make(view()->bounds());
        list->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
        // The content is as wide as the view, so the list can only move vertically. Its 2000-point
        // height leaves room for several pages, which gives line, page and End steps distinct
        // offsets.
        list->setContentSize({ view()->bounds().width(), 2000 });
        // A white background lets the indicator test pick out the darker scroll indicator by its
        // grey level.
        list->setBackgroundColor(Color::white());
        view()->addSubview(list);
    }
};

// Application delegate that the harness starts. It keeps the window, the root list screen and the
// navigation stack as fields so the tests can reach them. willTerminate sets terminated, which the
// Ctrl+W and Ctrl+Q test reads.
class Host : public ApplicationDelegate {
public:
    // The stack is built around the list screen and made the window's root before the window is
    // made key and visible.
    bool didFinishLaunching(Application&, const LaunchOptions&) override
    {
        window = Window::make(Screen::main().bounds());
        screen = ViewController::make<ListScreen>();
        stack = NavigationController::withRoot(screen);
        window->setRootViewController(stack);
        window->makeKeyAndVisible();
        return true;
    }
    void willTerminate(Application&) override { terminated = true; }
    std::shared_ptr<Window> window;
    std::shared_ptr<ListScreen> screen;
    std::shared_ptr<NavigationController> stack;
    bool terminated { false };
};

class Choices : public AlertViewDelegate {
public:
    // Records each clicked index in order. Tests compare the whole vector, so a second report of
    // the same click would also fail the check.
    void clickedButtonAtIndex(AlertView&, long index) override { clicked.push_back(index); }
    std::vector<long> clicked;
};

class Pages : public PhotoBrowserDelegate {
public:
    // Five pages give indices 0 to 4; the End key in the paging test is expected to land on 4.
    size_t numberOfPhotosInPhotoBrowser(PhotoBrowser&) override { return 5; }
    std::shared_ptr<Photo> photoAtIndex(PhotoBrowser&, size_t) override
    {
        // Each call builds a new 60 by 40 solid red image with an empty caption, so every page
        // looks the same and only the index tells them apart.
        QImage pixels(60, 40, QImage::Format_ARGB32);
        pixels.fill(Qt::red);
        return Photo::withImage(Image::fromQImage(pixels), "");
    }
};

class DesktopInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The harness must start the host first: this runs didFinishLaunching, which creates the
        // window the presenter is then built around.
        harness.start(host);
        presenter = std::make_unique<platform::WindowPresenter>(host->window);
        // One widget pixel per point, whatever size would fit the screen.
        const Size points = host->window->bounds().size;
        // With the widget as many pixels as the window has points, the zoom is 1, so most tests
        // can use widget coordinates directly as points.
        presenter->resize(int(points.width), int(points.height));
        presenter->show();
    }

    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Only a press is sent, with no release. runDue then handles whatever is due on the
        // virtual clock now, without moving time forward.
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(presenter.get(), &press);
        harness.runDue();
    }
    void mouse(QEvent::Type type, const QPointF& at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        // The global position is derived from the widget position, so the widget-local and screen
        // coordinates of the event agree.
        QMouseEvent event(type, at, presenter->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(presenter.get(), &event);
        harness.runDue();
    }
    // A notch of a wheel (angle only), or a trackpad's pixels.
    void wheel(const QPointF& at, QPoint angle, QPoint pixels = {})
    {
        // Qt's wheel event takes the pixel delta before the angle delta. An angle of 120 is one
        // notch, and a negative y scrolls the list down, raising its offset.
        QWheelEvent event(at, presenter->mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(presenter.get(), &event);
        harness.runDue();
    }
    QPointF centre() const { return presenter->rect().center(); }
    // Reads the root list screen's vertical offset, so it only means something while that screen
    // is on top.
    double offset() const { return host->screen->list->contentOffset().y; }
    void pushSecondScreen()
    {
        // The push is unanimated, and the 0.1-second advance lets any remaining transition work
        // settle before the depth is checked.
        ASSERT_TRUE(host->stack->pushViewController(ViewController::make(), false));
        harness.advance(0.1);
        ASSERT_EQ(host->stack->viewControllers().size(), 2u);
    }

    kit::testing::ScreenHarness harness;
    // Created with the fixture, so it already exists when SetUp hands it to the harness.
    std::shared_ptr<Host> host { std::make_shared<Host>() };
    std::unique_ptr<platform::WindowPresenter> presenter;
};

TEST_F(DesktopInput, BackKeysAndTheMouseBackButtonPopTheTopScreen)
{
    const std::vector<std::pair<std::string, std::function<void()>>> ways {
        { "Escape", [&] { key(Qt::Key_Escape); } },
        { "Alt+Left", [&] { key(Qt::Key_Left, Qt::AltModifier); } },
        { "Backspace", [&] { key(Qt::Key_Backspace); } },
        { "mouse back button", [&] { mouse(QEvent::MouseButtonPress, centre(), Qt::BackButton, Qt::BackButton); } },
    };
    // Each way first pushes a fresh second screen, so every case starts at depth 2 and must bring
    // the stack back to 1.
    for (const auto& [name, press] : ways) {
        SCOPED_TRACE(name);
        pushSecondScreen();
        press();
        // One second of virtual time lets the pop animation finish before the depth is read.
        harness.advance(1.0);
        EXPECT_EQ(host->stack->viewControllers().size(), 1u);
    }
    // On the first screen there is nothing to go back to.
    key(Qt::Key_Escape);
    // Escape on the root screen must leave the stack at depth 1.
    harness.advance(1.0);
    EXPECT_EQ(host->stack->viewControllers().size(), 1u);
}

TEST_F(DesktopInput, ScrollKeysMoveTheListByLinesPagesAndToItsEnds)
{
    // A page is the list's visible height less one line, so one line of the old view stays in
    // sight after a page step.
    const double page = host->screen->list->bounds().height() - ScrollView::kLineStep;
    // The largest offset the list allows; End goes there and Page Down stays there.
    const double end = host->screen->list->maximumContentOffset().y;
    struct Step {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        double expected;
    };
    // Traced from 0 with a 40-point line: Down gives 40, again 80, Up 40. Page Down gives 40 +
    // page, Space another page, Shift+Space back one, Page Up back to 40. End and Home go to the
    // two limits, and the steps at a limit stay clamped.
    const Step steps[] = {
        { "Down", Qt::Key_Down, Qt::NoModifier, 40 },
        { "Down again", Qt::Key_Down, Qt::NoModifier, 80 },
        { "Up", Qt::Key_Up, Qt::NoModifier, 40 },
        { "Page Down", Qt::Key_PageDown, Qt::NoModifier, 40 + page },
        { "Space", Qt::Key_Space, Qt::NoModifier, 40 + 2 * page },
        { "Shift+Space", Qt::Key_Space, Qt::ShiftModifier, 40 + page },
        { "Page Up", Qt::Key_PageUp, Qt::NoModifier, 40 },
        { "End", Qt::Key_End, Qt::NoModifier, end },
        { "Page Down at the end", Qt::Key_PageDown, Qt::NoModifier, end },
        { "Home", Qt::Key_Home, Qt::NoModifier, 0 },
        { "Up at the top", Qt::Key_Up, Qt::NoModifier, 0 },
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        key(s.key, s.modifiers);
        // Half a second lets each eased move finish, so the exact target can be compared.
        harness.advance(0.5);
        EXPECT_DOUBLE_EQ(offset(), s.expected);
    }
    // Keys pressed faster than the list moves add up.
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    // Three presses with no time between them reach 3 × 40 = 120. Each press adds a line to the
    // pending target rather than to the position reached so far.
    harness.advance(0.5);
    EXPECT_DOUBLE_EQ(offset(), 120);
}

TEST_F(DesktopInput, AWheelNotchEasesALineWhileTrackpadPixelsScrollAtOnce)
{
    // One notch down. After 0.03 s the list is expected part-way between 0 and the 40-point line.
    wheel(centre(), { 0, -120 });
    harness.advance(0.03);
    EXPECT_GT(offset(), 0);
    EXPECT_LT(offset(), 40);      // on its way, not a jump
    wheel(centre(), { 0, -120 }); // a second notch adds to the first
    harness.advance(0.5);
    EXPECT_DOUBLE_EQ(offset(), 80);

    // Pixel deltas move the list at once, with no advance: 80 + 25 = 105, then 30 back up gives
    // 75.
    wheel(centre(), {}, { 0, -25 });
    EXPECT_DOUBLE_EQ(offset(), 105);
    wheel(centre(), {}, { 0, 30 });
    EXPECT_DOUBLE_EQ(offset(), 75);
}

TEST_F(DesktopInput, ScrollIndicatorShowsWhileTheListMovesThenFades)
{
    // The indicator sits at the list's right edge: read the pixels there.
    auto indicatorShown = [&] {
        const QImage frame = harness.snapshot();
        const double scale = Screen::main().scale();
        // The column three points in from the window's right edge, converted to snapshot pixels by
        // the screen scale.
        const int x = int((host->window->bounds().width() - 3) * scale);
        // Scanning starts 70 points down, so the top of the window is not scanned.
        for (int y = int(70 * scale); y < frame.height(); ++y) {
            // Any pixel darker than a grey level of 200 against the white list counts as the
            // indicator.
            if (qGray(frame.pixel(x, y)) < 200)
                return true;
        }
        return false;
    };
    EXPECT_FALSE(indicatorShown());
    wheel(centre(), { 0, -120 });
    harness.advance(0.2);
    EXPECT_TRUE(indicatorShown());
    EXPECT_DOUBLE_EQ(host->screen->list->scrollIndicatorAlpha(), 1);
    // Hold time plus half the fade puts the alpha strictly between 0 and 1.
    harness.advance(ScrollView::kIndicatorHoldSeconds + ScrollView::kIndicatorFadeSeconds / 2);
    const double fading = host->screen->list->scrollIndicatorAlpha();
    EXPECT_GT(fading, 0);
    EXPECT_LT(fading, 1);
    // After a further second the alpha is expected to be exactly 0 and the column to be white
    // again.
    harness.advance(1.0);
    EXPECT_EQ(host->screen->list->scrollIndicatorAlpha(), 0);
    EXPECT_FALSE(indicatorShown());
}

TEST_F(DesktopInput, EnterPressesTheAlertsBoldButtonAndEscapeDeclines)
{
    struct Case {
        const char* name;
        std::optional<std::string> cancel;
        std::vector<std::string> others;
        int key;
        long expected; // -1: the key presses nothing
    };
    // Index 0 is the cancel title when there is one. With a lone OK, both keys press it. With Read
    // More and No Thanks, Enter gives 0 and Escape gives 1. With a Cancel and two others, both
    // keys give 0. With no cancel, Escape presses nothing.
    const Case cases[] = {
        { "Enter, one OK", std::string("OK"), {}, Qt::Key_Return, 0 },
        { "Escape, one OK", std::string("OK"), {}, Qt::Key_Escape, 0 },
        { "Enter, Read More or No Thanks", std::string("Read More"), { "No Thanks" }, Qt::Key_Enter, 0 },
        { "Escape, Read More or No Thanks", std::string("Read More"), { "No Thanks" }, Qt::Key_Escape, 1 },
        { "Enter, three choices", std::string("Cancel"), { "A", "B" }, Qt::Key_Return, 0 },
        { "Escape, three choices", std::string("Cancel"), { "A", "B" }, Qt::Key_Escape, 0 },
        { "Escape, three choices without cancel", std::nullopt, { "A", "B", "C" }, Qt::Key_Escape, -1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A second screen is pushed so that a key the alert failed to take would pop it, which the
        // depth check below would catch.
        pushSecondScreen();
        // A new delegate for each case makes clicked start empty.
        auto choices = std::make_shared<Choices>();
        auto alert = AlertView::make("Title", "Message", choices, c.cancel, c.others);
        alert->show();
        // Half a second lets the alert finish appearing before the key is sent.
        harness.advance(0.5);
        key(c.key);
        harness.advance(0.5);
        if (c.expected < 0) {
            EXPECT_TRUE(choices->clicked.empty());
            EXPECT_TRUE(alert->isVisible());
            // Closes the alert without animation, so the next case starts with no alert on screen.
            alert->dismissWithClickedButtonIndex(0, false);
        } else {
            EXPECT_EQ(choices->clicked, std::vector<long>({ c.expected }));
            EXPECT_FALSE(alert->isVisible());
        }
        // The alert took the key: the screen behind stayed.
        EXPECT_EQ(host->stack->viewControllers().size(), 2u);
        // Pops back to the root, so the next case's push again gives depth 2.
        host->stack->popViewController(false);
        harness.advance(0.1);
    }
}

TEST_F(DesktopInput, ViewerPagesTurnOnePerWheelNotchAndPerKey)
{
    // The browser is given only a weak_ptr, so this local shared_ptr is what keeps the delegate
    // alive for the test.
    auto pages = std::make_shared<Pages>();
    auto browser = ViewController::make<PhotoBrowser>(std::weak_ptr<PhotoBrowserDelegate>(pages));
    ASSERT_TRUE(host->stack->pushViewController(browser, false));
    harness.advance(0.5);
    ASSERT_EQ(browser->currentIndex(), 0u);

    struct Step {
        const char* name;
        std::function<void()> act;
        size_t expected;
    };
    // From page 0: a notch down turns to 1 and a notch up back to 0. Right, Page Down and Space
    // each go forward one, Left goes back one, End goes to the last page (4) and Home to 0.
    const Step steps[] = {
        { "one notch down",
          [&] {
              wheel(centre(), { 0, -120 });
          },
          1 },
        { "one notch up",
          [&] {
              wheel(centre(), { 0, 120 });
          },
          0 },
        { "Right", [&] { key(Qt::Key_Right); }, 1 },
        { "Page Down", [&] { key(Qt::Key_PageDown); }, 2 },
        { "Space", [&] { key(Qt::Key_Space); }, 3 },
        { "Left", [&] { key(Qt::Key_Left); }, 2 },
        { "End", [&] { key(Qt::Key_End); }, 4 },
        { "Home", [&] { key(Qt::Key_Home); }, 0 },
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        // A full second lets each page turn finish before the next step.
        harness.advance(1.0);
        EXPECT_EQ(browser->currentIndex(), s.expected);
    }
}

TEST_F(DesktopInput, ViewerBarsStayWhileThePointerRestsOnThem)
{
    auto pages = std::make_shared<Pages>();
    auto browser = ViewController::make<PhotoBrowser>(std::weak_ptr<PhotoBrowserDelegate>(pages));
    ASSERT_TRUE(host->stack->pushViewController(browser, false));
    harness.advance(0.5);
    // The bars start shown, so the test sees whether the hide timer acts while the pointer rests
    // on them.
    browser->setControlsHidden(false, false, false);

    // A null target converts the bar's bounds into window points; widgetRect then maps them to
    // widget pixels.
    const Rect bar = host->stack->navigationBar()->convertRectTo(host->stack->navigationBar()->bounds(), nullptr);
    const QPointF onBar = presenter->widgetRect(bar).center();
    mouse(QEvent::MouseMove, onBar, Qt::NoButton, Qt::NoButton);
    // Three hide delays pass with the pointer on the bar, and the bars are expected to stay.
    harness.advance(PhotoBrowser::kDefaultControlsHideDelay * 3);
    EXPECT_FALSE(browser->areControlsHidden());

    mouse(QEvent::MouseMove, centre(), Qt::NoButton, Qt::NoButton);
    // With the pointer moved off the bar, one delay plus a second is enough for them to hide.
    harness.advance(PhotoBrowser::kDefaultControlsHideDelay + 1);
    EXPECT_TRUE(browser->areControlsHidden());
}

// The pointer coming over the viewer's hidden bars brings them back, and a
// click on a button right after it is the button's: pressed and released at
// once, pressed while the bars are still fading in, or held through the fade.
TEST_F(DesktopInput, QuickClicksOnTheViewersActionButtonAreTakenWhileTheBarsComeBack)
{
    auto pages = std::make_shared<Pages>();
    auto browser = ViewController::make<PhotoBrowser>(std::weak_ptr<PhotoBrowserDelegate>(pages));
    ASSERT_TRUE(host->stack->pushViewController(browser, false));
    harness.advance(0.5);
    auto button = browser->actionButtonItem()->customView();
    // The button's centre in widget pixels, found by the same window-then-widget conversion as the
    // bar.
    const QPointF onButton = presenter->widgetRect(button->convertRectTo(button->bounds(), nullptr)).center();

    struct Click {
        const char* name;
        // afterMove is the time from the hover to the press; held is the time from the press to
        // the release.
        double afterMove;
        double held;
    };
    const Click clicks[] = {
        { "at once", 0, 0 },
        { "a quarter into the fade", PhotoBrowser::kControlsFadeSeconds / 4, 0 },
        { "three quarters into the fade", PhotoBrowser::kControlsFadeSeconds * 3 / 4, 0 },
        { "held through the fade", 0, 2 * PhotoBrowser::kControlsFadeSeconds },
        { "well after the fade", 1.2, 0 },
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.name);
        // Each case first hides the bars by moving the pointer to the centre and waiting out the
        // delay.
        mouse(QEvent::MouseMove, centre(), Qt::NoButton, Qt::NoButton);
        harness.advance(PhotoBrowser::kDefaultControlsHideDelay + 1);
        ASSERT_TRUE(browser->areControlsHidden());

        mouse(QEvent::MouseMove, onButton, Qt::NoButton, Qt::NoButton);
        harness.advance(c.afterMove);
        mouse(QEvent::MouseButtonPress, onButton, Qt::LeftButton, Qt::LeftButton);
        harness.advance(c.held);
        mouse(QEvent::MouseButtonRelease, onButton, Qt::LeftButton, Qt::NoButton);
        // A visible action sheet shows that the click reached the action button.
        auto sheet = browser->shareSheet();
        ASSERT_TRUE(sheet && sheet->actionSheet());
        EXPECT_TRUE(sheet->actionSheet()->isVisible());
        EXPECT_FALSE(browser->areControlsHidden()) << "the click did not fall through to the page";

        // Escape closes the sheet, so the next case starts with nothing over the viewer.
        key(Qt::Key_Escape);
        harness.advance(1);
        EXPECT_FALSE(sheet->actionSheet()->isVisible());
    }
}

// Two quick clicks on an arrow (to the desktop a double click, whose second
// press comes without a press event of its own) or two quick keys turn two
// pages, though the first turn is still under way when the second comes.
TEST_F(DesktopInput, EachOfTwoQuickClicksOrKeysOnTheViewerTurnsAPage)
{
    auto pages = std::make_shared<Pages>();
    auto browser = ViewController::make<PhotoBrowser>(std::weak_ptr<PhotoBrowserDelegate>(pages));
    // Set before the push, so the arrow items exist when the viewer appears.
    browser->setDisplayNavArrows(true);
    ASSERT_TRUE(host->stack->pushViewController(browser, false));
    harness.advance(0.5);
    // Qt sends a double click as press, release, double-click, release. The double-click event
    // stands in for the second press.
    auto doubleClick = [&](const BarButtonItem& item) {
        const auto& button = item.customView();
        const QPointF at = presenter->widgetRect(button->convertRectTo(button->bounds(), nullptr)).center();
        mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    };

    // From page 0, two clicks on the next arrow are expected to reach 2.
    doubleClick(*browser->nextButtonItem());
    harness.advance(1.0);
    EXPECT_EQ(browser->currentIndex(), 2u);
    // Two Right presses with no advance between them go from 2 to 4.
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    harness.advance(1.0);
    EXPECT_EQ(browser->currentIndex(), 4u);
    // Two clicks on the previous arrow go back from 4 to 2.
    doubleClick(*browser->previousButtonItem());
    harness.advance(1.0);
    EXPECT_EQ(browser->currentIndex(), 2u);
}

TEST_F(DesktopInput, PictureKeepsItsShapeInAnyWindowSizeAndClicksLandWhereTheyShow)
{
    const Size points = host->window->bounds().size;
    // Wider than the phone: bars left and right; taller: bars above and below.
    for (const QSize size : { QSize(900, 568), QSize(320, 900), QSize(640, 1136) }) {
        SCOPED_TRACE(size.width());
        presenter->resize(size);
        // Processing pending events applies the resize before the size and zoom are read.
        QApplication::processEvents();
        ASSERT_EQ(presenter->size(), size);
        // The zoom is the smaller of the two size ratios. For a 320 by 568 point window, 900 by
        // 568 gives min(2.8125, 1) = 1 with bars left and right, and 640 by 1136 gives exactly 2
        // with no bars.
        const double zoom = std::min(size.width() / points.width, size.height() / points.height);
        EXPECT_DOUBLE_EQ(presenter->zoom(), zoom);
        // The whole window, mapped into widget pixels, is expected to be centred to within a
        // pixel.
        const QRectF picture = presenter->widgetRect(Rect(Point(), points));
        EXPECT_NEAR(picture.center().x(), size.width() / 2.0, 1);
        EXPECT_NEAR(picture.center().y(), size.height() / 2.0, 1);
        // A point 10 and 20 points into the picture, scaled by the zoom, must map back to window
        // point (10, 20).
        EXPECT_EQ(presenter->windowPoint(picture.topLeft() + QPointF(10 * zoom, 20 * zoom)), Point(10, 20));

        const QImage shown = presenter->grab().toImage();
        // The corner pixel is only checked when the margin is at least two pixels wide, so it lies
        // in the letterbox.
        if (picture.left() >= 2 || picture.top() >= 2) {
            EXPECT_EQ(shown.pixelColor(1, 1), QColor(Qt::black)) << "letterbox";
        }
        EXPECT_NE(shown.pixelColor(picture.center().toPoint()), QColor(Qt::black)) << "picture";
    }
    // A drag on the list through the scaled picture moves it by points.
    presenter->resize(640, 1136);
    QApplication::processEvents();
    const QPointF from = centre();
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 10; ++i)
        mouse(QEvent::MouseMove, from - QPointF(0, 20 * i), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, from - QPointF(0, 200), Qt::LeftButton, Qt::NoButton);
    // A 200-pixel upward drag at a zoom of 2 is 100 points. The drag threshold takes up to its own
    // length before the list follows, so the expected offset is 100 less the threshold, plus or
    // minus the threshold.
    EXPECT_NEAR(offset(), 100 - ScrollView::kDragThreshold, ScrollView::kDragThreshold);
}

TEST_F(DesktopInput, F11TurnsFullScreenOnAndOffAndCtrlQEndsTheApplication)
{
    // F11 is expected to switch full screen on, and a second press to switch it off.
    key(Qt::Key_F11);
    EXPECT_TRUE(presenter->isFullScreen());
    key(Qt::Key_F11);
    EXPECT_FALSE(presenter->isFullScreen());

    // Closing the window with Ctrl+W ends the application as Ctrl+Q does.
    for (int k : { Qt::Key_W, Qt::Key_Q }) {
        SCOPED_TRACE(k);
        // Each key gets its own presenter for the same window, so the fixture's presenter stays
        // open.
        auto other = std::make_unique<platform::WindowPresenter>(host->window);
        other->show();
        QKeyEvent press(QEvent::KeyPress, k, Qt::ControlModifier);
        QApplication::sendEvent(other.get(), &press);
        EXPECT_FALSE(other->isVisible());
        EXPECT_TRUE(host->terminated);
    }
}

TEST_F(DesktopInput, TheWindowKeepsItsSizeAndPlaceForTheNextRunUnlessThatPlaceIsOffEveryScreen)
{
    // Including the process id keeps concurrent runs from sharing a directory, and leftovers from
    // an earlier run are removed first.
    const auto dir = std::filesystem::temp_directory_path() / ("zorvane-place-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    const auto file = dir / "window.json";
    // A size and position that differ from the launch defaults, so the restore can be seen to
    // apply them.
    presenter->resize(300, 500);
    presenter->move(40, 60);
    QApplication::processEvents();
    ASSERT_TRUE(presenter->savePlace(file));
    // Written whole under its own name: nothing half-written beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
    {
        // A new presenter for the same window must read back exactly the saved size and position.
        platform::WindowPresenter next(host->window);
        ASSERT_TRUE(next.restorePlace(file));
        EXPECT_EQ(next.size(), QSize(300, 500));
        EXPECT_EQ(next.pos(), QPoint(40, 60));
    }

    // A place no screen shows now, or a file that says nothing useful,
    // leaves the launch's own size and place.
    auto write = [&](const QByteArray& text) {
        // Truncate makes each case replace the file's whole content.
        QFile out(QString::fromStdString(file.string()));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text);
    };
    // Builds a saved place with a zoom of 1 and a 320 by 568 point window, varying only position
    // and size.
    const auto kept = [](int x, int y, int w, int h) {
        return QStringLiteral("{\"x\": %1, \"y\": %2, \"width\": %3, \"height\": %4, \"zoom\": 1, "
                              "\"pointsWidth\": 320, \"pointsHeight\": 568}")
            .arg(x)
            .arg(y)
            .arg(w)
            .arg(h)
            .toUtf8();
    };
    // Positions fully off every screen, a title bar above the top, a 10 by 10 size, cut-off JSON
    // and an empty file are each expected to be rejected.
    const std::pair<const char*, QByteArray> unusable[] = {
        { "right of every screen", kept(5000, 60, 300, 500) },
        { "left of every screen", kept(-400, 60, 300, 500) },
        { "title bar above the screen", kept(40, -480, 300, 500) },
        { "smaller than a window can be", kept(40, 60, 10, 10) },
        { "damaged", "{\"x\": 40, \"y\"" },
        { "empty", "" },
    };
    for (const auto& [name, text] : unusable) {
        SCOPED_TRACE(name);
        write(text);
        platform::WindowPresenter next(host->window);
        // The launch size and place are read before the restore, so a rejected file can be checked
        // to have changed neither.
        const QSize size = next.size();
        const QPoint place = next.pos();
        EXPECT_FALSE(next.restorePlace(file));
        EXPECT_EQ(next.size(), size);
        EXPECT_EQ(next.pos(), place);
    }
    // Partly off a screen is still a place the reader can take hold of.
    write(kept(-150, 600, 300, 500));
    {
        platform::WindowPresenter next(host->window);
        EXPECT_TRUE(next.restorePlace(file));
        EXPECT_EQ(next.pos(), QPoint(-150, 600));
    }
    // Removes the directory so no file outlives the test.
    std::filesystem::remove_all(dir);
}

} // namespace
