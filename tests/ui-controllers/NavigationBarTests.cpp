// What the bar of a navigation stack shows for its top controller.

#include "ControllerTestSupport.h"

#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Button.h"
#include "kit/ui/ChromeButton.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/NavigationItem.h"

namespace kit::testing {
namespace {

// Fixture for the navigation bar tests: screen() builds a controller and show() installs a stack
// as the window's root, so each test reads the frames and item views of the bar it gets back.
class NavigationBarTest : public ScreenTest {
protected:
    // Builds a Recorder that shares the fixture's log; an empty title skips setTitle entirely,
    // which is how the Untitled back-button case gets a root with no title.
    std::shared_ptr<Recorder> screen(const std::string& name, const std::string& title = {})
    {
        auto c = ViewController::make<Recorder>(name, m_log);
        if (!title.empty())
            c->setTitle(title);
        return c;
    }
    std::shared_ptr<NavigationBar> show(const std::shared_ptr<NavigationController>& stack)
    {
        // The stack becomes root before the bar is fetched, and layout is forced before returning,
        // so the bar's frames and item views are current when the test reads them.
        m_window->setRootViewController(stack);
        auto bar = stack->navigationBar();
        m_window->layoutIfNeeded();
        return bar;
    }
    // Where the bar's 44-point content band starts.
    static double bandTop(const NavigationBar& bar) { return bar.bounds().height() - NavigationBar::kContentHeight; }
};

// One back-button case: the root's title, an optional title for the root's own back item, and the
// title the pushed screen's back button is then expected to show.
struct BackCase {
    const char* name;
    std::string previousTitle;
    std::optional<std::string> backItemTitle;
    std::string shown;
};
// Lets gtest name the case in failure messages instead of dumping the struct's bytes.
void PrintTo(const BackCase& c, std::ostream* os)
{
    *os << c.name;
}

class BackButtonTitle : public NavigationBarTest, public ::testing::WithParamInterface<BackCase> { };

TEST_P(BackButtonTitle, NamesTheScreenItReturnsTo)
{
    const BackCase& c = GetParam();
    // The back button on the pushed screen "B" is titled from the root beneath it, not from "B"'s
    // own title "Month".
    auto root = screen("A", c.previousTitle);
    if (c.backItemTitle)
        root->navigationItem()->setBackBarButtonItem(BarButtonItem::withTitle(*c.backItemTitle));
    auto stack = NavigationController::withRoot(root);
    stack->pushViewController(screen("B", "Month"), false);
    auto bar = show(stack);
    // The cast must yield a ChromeButton for its title and chevron to be read; ASSERT stops the
    // test on null.
    auto back = std::dynamic_pointer_cast<ChromeButton>(bar->backButtonView());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->title(), c.shown);
    EXPECT_TRUE(back->showsBackChevron());
}

// The cases give a precedence order. A root titled Comics shows Comics. An untitled root falls
// back to Back. A root with its own back item All shows All, not Comics. The last lambda turns
// each case's name into the test-name suffix.
INSTANTIATE_TEST_SUITE_P(Titles, BackButtonTitle,
                         ::testing::Values(BackCase { "PreviousTitle", "Comics", std::nullopt, "Comics" },
                                           BackCase { "Untitled", "", std::nullopt, "Back" },
                                           BackCase { "OwnBackItem", "Comics", "All", "All" }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NavigationBarTest, TheBackButtonPopsAndTheRootHasNone)
{
    // A single-screen stack has nothing to pop to, so the bar has no back button view.
    auto stack = NavigationController::withRoot(screen("A", "Comics"));
    auto bar = show(stack);
    EXPECT_EQ(bar->backButtonView(), nullptr);

    // The bar fetched before the push is the one checked after it, so it must build its back
    // button on the next layout pass.
    stack->pushViewController(screen("B"), false);
    m_window->layoutIfNeeded();
    auto back = std::dynamic_pointer_cast<Control>(bar->backButtonView());
    ASSERT_TRUE(back);
    // The tap starts the pop, and the clock then moves a full transition so the pop has finished
    // before the count is read.
    back->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    m_clock.advance(NavigationController::kTransitionDuration);
    EXPECT_EQ(stack->viewControllers().size(), 1u);
}

TEST_F(NavigationBarTest, NegativeSpacesPullCustomViewsTowardTheEdges)
{
    auto root = screen("A");
    auto menu = Button::make({ 0, 0, 70, 30 });
    auto logo = View::make({ 0, 0, 40, 30 });
    // The -8 space before the menu pulls it 8 points past the usual margin: with a margin of m,
    // the menu's x is m - 8.
    root->navigationItem()->setLeftBarButtonItems(
        { BarButtonItem::fixedSpace(-8), BarButtonItem::withCustomView(menu) });
    // The first right item sits at the edge; a space after it only moves
    // what would follow.
    root->navigationItem()->setRightBarButtonItems(
        { BarButtonItem::withCustomView(logo), BarButtonItem::fixedSpace(-20) });
    auto bar = show(NavigationController::withRoot(root));
    const double w = bar->bounds().width();
    // mid is the centre of the content band, which sits at the bottom of the bar, below any
    // status-bar strip at its top.
    const double mid = bandTop(*bar) + NavigationBar::kContentHeight / 2;

    EXPECT_EQ(menu->superview(), bar);
    EXPECT_DOUBLE_EQ(menu->frame().x(), NavigationBar::kEdgeMargin - 8);
    EXPECT_DOUBLE_EQ(menu->frame().midY(), mid);
    EXPECT_DOUBLE_EQ(logo->frame().maxX(), w - NavigationBar::kEdgeMargin);
    EXPECT_EQ(bar->backButtonView(), nullptr);
}

TEST_F(NavigationBarTest, ATitleViewIsCentredAndKeptClearOfTheItems)
{
    auto root = screen("A");
    auto title = Label::make({ 0, 0, 180, 35 });
    root->navigationItem()->setTitleView(title);
    auto bar = show(NavigationController::withRoot(root));
    // The title view keeps its own 180 x 35 size and is centred across the full bar width and
    // within the content band.
    EXPECT_DOUBLE_EQ(title->frame().midX(), bar->bounds().width() / 2);
    EXPECT_DOUBLE_EQ(title->frame().midY(), bandTop(*bar) + NavigationBar::kContentHeight / 2);
    EXPECT_EQ(title->frame().size, Size(180, 35));

    // A wide left item pushes the title to its right.
    root->navigationItem()->setLeftBarButtonItem(BarButtonItem::withCustomView(View::make({ 0, 0, 100, 30 })));
    // A change made after showing needs another layout pass. The title must then start at least
    // margin + 100 from the left, clear of the 100-point-wide custom view.
    m_window->layoutIfNeeded();
    EXPECT_GE(title->frame().x(), NavigationBar::kEdgeMargin + 100);
}

TEST_F(NavigationBarTest, ItemsChangedAfterShowingAppearOnTheBar)
{
    auto root = screen("A");
    auto bar = show(NavigationController::withRoot(root));
    auto badge = View::make({ 0, 0, 20, 20 });
    // Items set after the bar is shown reach it on the next layout: the badge becomes a bar
    // subview, and setting the item to null removes it again.
    root->navigationItem()->setRightBarButtonItem(BarButtonItem::withCustomView(badge));
    m_window->layoutIfNeeded();
    EXPECT_EQ(badge->superview(), bar);
    root->navigationItem()->setRightBarButtonItem(nullptr);
    m_window->layoutIfNeeded();
    EXPECT_EQ(badge->superview(), nullptr);
}

TEST_F(NavigationBarTest, TextAttributesComeFromTheItemThenTheAppearanceThenTheTint)
{
    TextAttributes appearance;
    appearance.font = Font::named("AvenirNextCondensed-DemiBold", 19);
    appearance.foregroundColor = Color::darkGrey();
    // Class-wide appearance is set before any item exists. It gives a 19-point font and dark grey,
    // and both items below read it.
    BarButtonItem::setAppearanceTitleTextAttributes(appearance);

    auto root = screen("A", "Settings");
    auto done = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Done);
    TextAttributes own;
    own.foregroundColor = Color::black();
    // Done's own black overrides the appearance colour. The font it leaves unset still comes from
    // the appearance, hence 19 points below.
    done->setTitleTextAttributes(own);
    auto plain = BarButtonItem::withTitle("Edit");
    root->navigationItem()->setLeftBarButtonItem(done);
    root->navigationItem()->setRightBarButtonItem(plain);
    auto stack = NavigationController::withRoot(root);
    auto bar = show(stack);

    // viewForItem finds the view the bar made for each item; both must be ChromeButtons to read
    // title and attributes.
    auto doneView = std::dynamic_pointer_cast<ChromeButton>(bar->viewForItem(*done));
    auto plainView = std::dynamic_pointer_cast<ChromeButton>(bar->viewForItem(*plain));
    ASSERT_TRUE(doneView && plainView);
    // A Done system item carries the title Done without one being set.
    EXPECT_EQ(doneView->title(), "Done");
    EXPECT_EQ(doneView->attributes().foregroundColor, Color::black());
    EXPECT_EQ(doneView->attributes().font->pointSize(), 19);
    EXPECT_EQ(plainView->attributes().foregroundColor, Color::darkGrey());

    // Emptying the shared appearance leaves the plain item with no colour from it, so once the
    // bar's tint is red its title falls back to the tint.
    BarButtonItem::setAppearanceTitleTextAttributes({});
    stack->navigationBar()->setTintColor(Color::red());
    m_window->layoutIfNeeded();
    // The view is looked up again after layout because the bar may have made a new one for the
    // item.
    plainView = std::dynamic_pointer_cast<ChromeButton>(bar->viewForItem(*plain));
    EXPECT_EQ(plainView->attributes().foregroundColor, Color::red());
}

TEST_F(NavigationBarTest, BarItemsRunTheirActions)
{
    auto root = screen("A");
    int taps = 0;
    // The action is given at creation and counts its calls through the captured reference.
    auto done = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Done, [&](BarButtonItem&) { ++taps; });
    root->navigationItem()->setLeftBarButtonItem(done);
    auto bar = show(NavigationController::withRoot(root));
    auto view = std::dynamic_pointer_cast<Control>(bar->viewForItem(*done));
    ASSERT_TRUE(view);
    view->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    EXPECT_EQ(taps, 1);
    done->setEnabled(false);
    // trigger() is called on the item directly, not through the bar's view, so the unchanged count
    // shows the item itself refuses to act while disabled.
    done->trigger();
    EXPECT_EQ(taps, 1) << "a disabled item does nothing";
}

TEST_F(NavigationBarTest, TheTitleUsesTheBarsTextAttributes)
{
    auto stack = NavigationController::withRoot(screen("A", "News"));
    TextAttributes title;
    title.font = Font::named("CreativeBlock BB", 20);
    title.foregroundColor = Color::black();
    // Title attributes are set on the bar before it is shown. The default title view is then a
    // Label with the screen's title and this font.
    stack->navigationBar()->setTitleTextAttributes(title);
    auto bar = show(stack);
    auto label = std::dynamic_pointer_cast<Label>(bar->titleViewShown());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "News");
    EXPECT_EQ(label->font(), *title.font);
}

TEST_F(NavigationBarTest, TheStackViewHoldsTheBarAndAContainerBelowIt)
{
    auto stack = NavigationController::withRoot(screen("A"));
    auto bar = show(stack);
    // The bar sits directly in the stack's view, and the container for screens begins exactly
    // where the bar ends.
    EXPECT_EQ(bar->superview(), stack->view());
    const Rect container = stack->containerView()->frame();
    EXPECT_DOUBLE_EQ(container.y(), bar->frame().maxY());
    EXPECT_TRUE(stack->containerView()->clipsToBounds());
    // Bar height is the 44-point band plus 20 for the status bar, 64 in all.
    EXPECT_DOUBLE_EQ(bar->frame().height(), NavigationBar::kContentHeight + 20) << "under the status bar";

    // No layout pass follows. Hiding must therefore update at once, and the container then takes
    // the stack view's full bounds.
    stack->setNavigationBarHidden(true);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(stack->containerView()->frame(), stack->view()->bounds());
}

} // namespace
} // namespace kit::testing
