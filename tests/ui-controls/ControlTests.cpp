/*
 * Drives buttons and a switch through a window's mouse press, move and release, and checks which
 * control events fire and in what order. The fixture's watch() logs each event kind as a name, so
 * a test compares plain string lists, and press() always sends press, one move, then release. The
 * tests cover the touch area beyond the bounds, removed targets, disabled buttons, per-state title
 * values and switch changes made in code that report nothing.
 */
#include "kit/platform/GuiSetup.h"
#include "kit/ui/Button.h"
#include "kit/ui/Switch.h"
#include "kit/ui/Window.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kit;

namespace {

// A window with one control at (100, 100, 80, 40) and a log of its events.
struct ControlFixture : ::testing::Test {
    void SetUp() override
    {
        // The GUI application must exist before any window is made.
        platform::ensureGuiApplication();
        window = Window::make(Rect(0, 0, 320, 568));
    }
    void watch(Control& control)
    {
        // One handler per event kind, each appending its name, so the log keeps the order in which
        // events fire.
        control.addTarget([this](Control&) { log.push_back("down"); }, ControlEvent::TouchDown);
        control.addTarget([this](Control&) { log.push_back("up-inside"); }, ControlEvent::TouchUpInside);
        control.addTarget([this](Control&) { log.push_back("up-outside"); }, ControlEvent::TouchUpOutside);
        control.addTarget([this](Control&) { log.push_back("changed"); }, ControlEvent::ValueChanged);
    }
    void press(const Point& from, const Point& to)
    {
        // Every press has one move to the release point, so leaving the control is seen before the
        // release.
        window->mousePressed(from);
        window->mouseMoved(to);
        window->mouseReleased(to);
    }
    std::shared_ptr<Window> window;
    std::vector<std::string> log;
};

} // namespace

TEST_F(ControlFixture, ButtonSendsTouchUpInsideOnlyWhenReleasedWithinItsTouchArea)
{
    struct Case {
        Point release;
        const char* expected;
    };
    // The touch area reaches 70 points beyond the bounds, as a fingertip does.
    const Case cases[] = {
        { { 140, 120 }, "up-inside" },
        { { 240, 120 }, "up-inside" },
        { { 260, 120 }, "up-outside" },
        { { 140, 300 }, "up-outside" },
    };
    // The press is at (140,120), inside a button spanning x 100 to 180 and y 100 to 140. Releasing
    // at x 240 is 60 beyond the right edge and counts inside. x 260 is 80 beyond and counts
    // outside, as does y 300, 160 below the bottom.
    for (const Case& c : cases) {
        // A fresh button for each case, removed at its end, so targets from earlier cases never
        // add to the log.
        auto button = Button::make(Rect(100, 100, 80, 40));
        window->addSubview(button);
        log.clear();
        watch(*button);
        press({ 140, 120 }, c.release);
        EXPECT_EQ(log, (std::vector<std::string> { "down", c.expected })) << c.release.x << "," << c.release.y;
        // The highlight must be cleared whether the release falls inside or outside.
        EXPECT_FALSE(button->isHighlighted());
        button->removeFromSuperview();
    }
}

TEST_F(ControlFixture, RemovedTargetsAndDisabledButtonsSendNothing)
{
    auto button = Button::make(Rect(100, 100, 80, 40));
    window->addSubview(button);
    int taps = 0;
    // addTarget returns a token; removeTarget with it drops just that handler.
    auto token = button->addTarget([&](Control&) { ++taps; }, ControlEvent::TouchUpInside);
    press({ 140, 120 }, { 140, 120 });
    EXPECT_EQ(taps, 1);
    button->removeTarget(token);
    press({ 140, 120 }, { 140, 120 });
    EXPECT_EQ(taps, 1);

    button->addTarget([&](Control&) { ++taps; }, ControlEvent::TouchUpInside);
    // A new target is added first, so the unchanged count shows disabling, not a missing target,
    // stops the tap; the state is then exactly Disabled.
    button->setEnabled(false);
    press({ 140, 120 }, { 140, 120 });
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(button->state(), ControlStates::Disabled);
}

TEST_F(ControlFixture, ButtonShowsTheValuesOfItsStateFallingBackToNormal)
{
    // Zero width, so sizeToFit below shows the width comes from the title.
    auto button = Button::make(Rect(0, 0, 0, 30));
    button->setTitle("Done", ControlStates::Normal);
    button->setTitleColor(Color::darkGrey(), ControlStates::Normal);
    button->setTitleColor(Color::red(), ControlStates::Highlighted);
    EXPECT_EQ(button->titleLabel()->text(), "Done");
    // Highlighted has no title of its own, so Normal's Done shows. It does have a colour of its
    // own, so red shows.
    button->setHighlighted(true);
    EXPECT_EQ(button->titleLabel()->text(), "Done");
    EXPECT_EQ(button->titleLabel()->textColor(), Color::red());
    button->setHighlighted(false);
    EXPECT_EQ(button->titleLabel()->textColor(), Color::darkGrey());

    // Sized to fit, the button is as large as its title.
    button->sizeToFit();
    // An empty Size asks for the title's natural size.
    const Size title = button->titleLabel()->sizeThatFits(Size());
    EXPECT_GT(title.width, 0);
    EXPECT_DOUBLE_EQ(button->bounds().width(), title.width);
    EXPECT_DOUBLE_EQ(button->bounds().height(), title.height);
}

TEST_F(ControlFixture, SwitchFlipsOnTapAndReportsOnlyUserChanges)
{
    auto clock = kit::testing::useVirtualClock();
    auto sw = Switch::make(Rect(100, 100, 10, 10));
    // The 10 x 10 frame is ignored; the switch takes its fixed kSize.
    EXPECT_EQ(sw->bounds().size, Switch::kSize);
    window->addSubview(sw);
    watch(*sw);
    bool seenOn = false;
    sw->addTarget([&](Control& c) { seenOn = static_cast<Switch&>(c).isOn(); }, ControlEvent::ValueChanged);

    // A tap inside flips the switch before up-inside goes out, so changed falls between down and
    // up-inside.
    press({ 120, 115 }, { 120, 115 });
    EXPECT_TRUE(sw->isOn());
    EXPECT_TRUE(seenOn); // the handler already sees the new value
    EXPECT_EQ(log, (std::vector<std::string> { "down", "changed", "up-inside" }));

    log.clear();
    // Changed from code: the value goes off, but nothing is logged even after a second of clock.
    sw->setOn(false, true);
    clock.advance(1);
    EXPECT_FALSE(sw->isOn());
    EXPECT_TRUE(log.empty());

    // Dragged away and released outside: no change.
    press({ 120, 115 }, { 120, 400 });
    EXPECT_FALSE(sw->isOn());
    EXPECT_EQ(log, (std::vector<std::string> { "down", "up-outside" }));
}
