// Button indexes of alerts and action sheets, and what their delegates are
// told when a button closes them.

#include "ControllerTestSupport.h"

#include "kit/ui/ActionSheet.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/ChromeButton.h"

namespace kit::testing {
namespace {

using Strings = std::vector<std::string>;

// Both alert views and action sheets log into one list as "clicked N", "will N" or "did N", so
// tests can compare the exact order of calls. The two kinds use the same strings, so the log does
// not show which kind made a call.
class Listener : public AlertViewDelegate, public ActionSheetDelegate {
public:
    Strings calls;
    void clickedButtonAtIndex(AlertView&, long i) override { calls.push_back("clicked " + std::to_string(i)); }
    void willDismissWithButtonIndex(AlertView&, long i) override { calls.push_back("will " + std::to_string(i)); }
    void didDismissWithButtonIndex(AlertView&, long i) override { calls.push_back("did " + std::to_string(i)); }
    void clickedButtonAtIndex(ActionSheet&, long i) override { calls.push_back("clicked " + std::to_string(i)); }
    void willDismissWithButtonIndex(ActionSheet&, long i) override { calls.push_back("will " + std::to_string(i)); }
    void didDismissWithButtonIndex(ActionSheet&, long i) override { calls.push_back("did " + std::to_string(i)); }
};

void tap(const std::shared_ptr<View>& button)
{
    // ASSERT_TRUE only returns from this void helper. A missing button fails the test, but the
    // calling test keeps running.
    ASSERT_TRUE(button);
    // Fires TouchUpInside straight at the button as a tap would, without any window touch
    // handling. The cast assumes every button view is a Control.
    std::static_pointer_cast<Control>(button)->sendActionsForControlEvents(ControlEvent::TouchUpInside);
}

class AlertTest : public ScreenTest {
protected:
    // Each test gets a fresh listener. The fixture holds it, so it lives as long as every alert
    // made in the test.
    std::shared_ptr<Listener> m_listener { std::make_shared<Listener>() };
};

// One button layout: the inputs to AlertView::make (cancel and others), then the expected titles
// by index, the cancel index and the first-other index, with -1 for none.
struct IndexCase {
    const char* name;
    std::optional<std::string> cancel;
    Strings others;
    Strings titlesByIndex;
    long cancelIndex;
    long firstOther;
};
// Makes failure messages show the case name instead of raw bytes.
void PrintTo(const IndexCase& c, std::ostream* os)
{
    *os << c.name;
}

class AlertIndexes : public AlertTest, public ::testing::WithParamInterface<IndexCase> { };

TEST_P(AlertIndexes, CancelComesFirstAndTheOthersFollow)
{
    const IndexCase& c = GetParam();
    auto alert = AlertView::make("Title", "Message", m_listener, c.cancel, c.others);
    ASSERT_EQ(alert->numberOfButtons(), long(c.titlesByIndex.size()));
    for (long i = 0; i < alert->numberOfButtons(); ++i)
        EXPECT_EQ(alert->buttonTitleAtIndex(i), c.titlesByIndex[size_t(i)]) << i;
    EXPECT_EQ(alert->cancelButtonIndex(), c.cancelIndex);
    EXPECT_EQ(alert->firstOtherButtonIndex(), c.firstOther);
    // A button added later goes last, so its index equals the earlier count. In CancelAndOne that
    // is 2.
    EXPECT_EQ(alert->addButtonWithTitle("Later"), long(c.titlesByIndex.size()));
    // An index past the end gives an empty title instead of failing.
    EXPECT_EQ(alert->buttonTitleAtIndex(99), "");
}

// CancelOnly has one button: cancel at 0 and firstOther -1, since there are no others. NoCancel
// puts "A" at 0 and sets cancel to -1.
INSTANTIATE_TEST_SUITE_P(
    Buttons, AlertIndexes,
    ::testing::Values(IndexCase { "CancelAndOne", "Read More", { "No Thanks" }, { "Read More", "No Thanks" }, 0, 1 },
                      IndexCase { "CancelOnly", "OK", {}, { "OK" }, 0, -1 },
                      IndexCase { "NoCancel", std::nullopt, { "A", "B" }, { "A", "B" }, -1, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AlertTest, ATappedButtonIsReportedThenTheAlertFadesOut)
{
    auto alert = AlertView::make("Notice", "Something new", m_listener, "Read More", { "No Thanks" });
    alert->show();
    ASSERT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->overlayView()->superview(), m_window);
    std::weak_ptr<AlertView> weak = alert;
    alert.reset();
    // The test has dropped its own reference, so only something other than the test can be keeping
    // the open alert alive here.
    ASSERT_FALSE(weak.expired()) << "a shown alert keeps itself alive";

    // Index 1 is "No Thanks", because cancel takes index 0.
    tap(weak.lock()->buttonViewAtIndex(1));
    // The tap gives clicked and will at once. did waits until the fade ends.
    EXPECT_EQ(m_listener->calls, (Strings { "clicked 1", "will 1" }));
    // Advancing the virtual clock by exactly the fade duration finishes the fade.
    m_clock.advance(AlertView::kFadeDuration);
    EXPECT_EQ(m_listener->calls, (Strings { "clicked 1", "will 1", "did 1" }));
    EXPECT_TRUE(weak.expired()) << "nothing holds a closed alert";
}

TEST_F(AlertTest, DismissingInCodeReportsNoTap)
{
    auto alert = AlertView::make("Notice", "", m_listener, "Read More", { "No Thanks" });
    alert->show();
    // With false the close is not animated, so will and did come at once. There is no clicked
    // entry, because no button was tapped.
    alert->dismissWithClickedButtonIndex(0, false);
    EXPECT_EQ(m_listener->calls, (Strings { "will 0", "did 0" }));
    EXPECT_FALSE(alert->isVisible());
    // A second dismiss of a closed alert must not reach the delegate again.
    alert->dismissWithClickedButtonIndex(0, false);
    EXPECT_EQ(m_listener->calls.size(), 2u) << "a closed alert closes once";
}

TEST_F(AlertTest, TwoButtonsShareARowWithCancelOnTheLeft)
{
    auto pair = AlertView::make("T", "M", {}, "Read More", { "No Thanks" });
    pair->show();
    // With two buttons, both sit on one row, and cancel (index 0) is to the left of the other.
    EXPECT_LT(pair->buttonViewAtIndex(0)->frame().x(), pair->buttonViewAtIndex(1)->frame().x());
    EXPECT_EQ(pair->buttonViewAtIndex(0)->frame().y(), pair->buttonViewAtIndex(1)->frame().y());
    pair->dismissWithClickedButtonIndex(0, false);

    auto three = AlertView::make("T", "M", {}, "Cancel", { "One", "Two" });
    three->show();
    // With three buttons they stack: the others top to bottom in index order, and cancel below
    // them even though its index is 0.
    EXPECT_LT(three->buttonViewAtIndex(1)->frame().y(), three->buttonViewAtIndex(2)->frame().y());
    EXPECT_GT(three->buttonViewAtIndex(0)->frame().y(), three->buttonViewAtIndex(2)->frame().y())
        << "stacked, cancel last";
    three->dismissWithClickedButtonIndex(0, false);
}

TEST_F(AlertTest, AlertsShownTogetherTakeTurns)
{
    auto first = AlertView::make("First", "", m_listener, "OK");
    auto second = AlertView::make("Second", "", m_listener, "OK");
    first->show();
    // A second alert shown while one is up waits. It becomes visible only after the first is
    // dismissed.
    second->show();
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(second->isVisible());
    first->dismissWithClickedButtonIndex(0, false);
    EXPECT_TRUE(second->isVisible());
    second->dismissWithClickedButtonIndex(0, false);
}

TEST_F(AlertTest, AnActionSheetBuiltButtonByButtonKeepsItsIndexes)
{
    // No title and no buttons yet, so indexes follow the order of the addButtonWithTitle calls, 0
    // to 3.
    auto sheet = ActionSheet::make(std::nullopt, m_listener);
    for (const char* title : { "Facebook", "Twitter", "Email", "Cancel" })
        sheet->addButtonWithTitle(title);
    // Marks the last-added button as cancel afterwards. The indexes stay the same.
    sheet->setCancelButtonIndex(3);
    sheet->setActionSheetStyle(ActionSheet::Style::BlackOpaque);
    sheet->showInView(m_window);
    ASSERT_TRUE(sheet->isVisible());
    // Each button's bounds are converted with a null target view, so both y values are in one
    // shared space, whichever views hold the buttons.
    EXPECT_GT(sheet->buttonViewAtIndex(3)->convertRectTo(sheet->buttonViewAtIndex(3)->bounds(), nullptr).y(),
              sheet->buttonViewAtIndex(2)->convertRectTo(sheet->buttonViewAtIndex(2)->bounds(), nullptr).y())
        << "cancel sits apart at the bottom";

    tap(sheet->buttonViewAtIndex(2));
    EXPECT_EQ(m_listener->calls, (Strings { "clicked 2", "will 2" }));
    // A sheet closes over its slide duration, not over the alert fade.
    m_clock.advance(ActionSheet::kSlideDuration);
    EXPECT_EQ(m_listener->calls, (Strings { "clicked 2", "will 2", "did 2" }));
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(AlertTest, AnActionSheetMadeWithTitlesPutsDestructiveFirstAndCancelLast)
{
    // When built from titles, destructive takes 0, the others take 1 and 2, and cancel goes last
    // at 3.
    auto sheet = ActionSheet::make("Share", m_listener, "Cancel", "Delete", { "Mail", "Print" });
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), "Mail");
    EXPECT_EQ(sheet->buttonTitleAtIndex(2), "Print");
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
}

TEST_F(AlertTest, TouchingOutsideASheetCancelsIt)
{
    auto sheet = ActionSheet::make(std::nullopt, m_listener, "Cancel", std::nullopt, { "Email" });
    sheet->showInView(m_window);
    // A press and release at (10, 10), outside the sheet, count as tapping cancel. Cancel is index
    // 1, after "Email" at 0.
    m_window->mousePressed({ 10, 10 });
    m_window->mouseReleased({ 10, 10 });
    m_clock.advance(ActionSheet::kSlideDuration);
    EXPECT_EQ(m_listener->calls, (Strings { "clicked 1", "will 1", "did 1" }));
}

TEST_F(AlertTest, ASheetNeedsAWindow)
{
    auto sheet = ActionSheet::make(std::nullopt, m_listener, "Cancel");
    // The bare view is in no window, so showInView does nothing and the sheet stays hidden.
    sheet->showInView(View::make({ 0, 0, 100, 100 }));
    EXPECT_FALSE(sheet->isVisible());
}

} // namespace
} // namespace kit::testing
