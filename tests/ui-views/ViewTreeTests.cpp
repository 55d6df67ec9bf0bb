/*
 * Exercises the view tree: subview ordering and reparenting, refusal of cycles, lookup by tag, the
 * order of move hooks when a subtree joins or leaves a window, when layout runs, which changes
 * advance a subtree's content generation, and how a window turns mouse input into touches. Probe
 * is a View subclass that writes each hook it receives as "name.hook" into a shared log vector, so
 * tests compare the log with the expected call sequence. The log pointer is borrowed, so the
 * vector must outlive every probe that writes to it.
 */
#include "kit/graphics/AttributedString.h"
#include "kit/ui/Label.h"
#include "kit/ui/Window.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace kit;

namespace {

// Records the tree hooks and the touch and layout calls it gets.
class Probe : public View {
public:
    // Builds a probe with an optional frame; with a null log, the hooks record nothing.
    static std::shared_ptr<Probe> make(std::string name, std::vector<std::string>* log, const Rect& frame = {})
    {
        auto p = create<Probe>();
        p->initFrame(frame);
        p->m_name = std::move(name);
        p->m_log = log;
        return p;
    }
    void willMoveToSuperview(const std::shared_ptr<View>& s) override
    {
        // A null superview means removal, which is recorded with a "(null)" suffix so tests can
        // tell it apart from a move.
        note(s ? "willMoveToSuperview" : "willMoveToSuperview(null)");
    }
    void didMoveToSuperview() override { note("didMoveToSuperview"); }
    void willMoveToWindow(const std::shared_ptr<Window>& w) override
    {
        note(w ? "willMoveToWindow" : "willMoveToWindow(null)");
    }
    void didMoveToWindow() override { note("didMoveToWindow"); }
    void layoutSubviews() override { note("layoutSubviews"); }
    void touchesBegan(const TouchSet&, const Event&) override { note("began"); }
    void touchesMoved(const TouchSet&, const Event&) override { note("moved"); }
    void touchesEnded(const TouchSet&, const Event&) override { note("ended"); }
    void touchesCancelled(const TouchSet&, const Event&) override { note("cancelled"); }
    bool shouldCaptureTouch(const Touch& t) override
    {
        // Agrees only when captures is set and the touch is away from this view's origin. Because
        // && short-circuits, moves counts only the queries that pass both tests, so capture is
        // granted no earlier than the second such query.
        return captures && t.locationInView(this).distanceTo(Point(0, 0)) > 0 && ++moves >= 2;
    }

    bool captures { false };
    int moves { 0 };

private:
    void note(const std::string& what)
    {
        if (m_log)
            m_log->push_back(m_name + "." + what);
    }
    std::string m_name;
    std::vector<std::string>* m_log { nullptr };
};

// Lists subviews as raw pointers in stored order, back-most first, so orders can be compared with
// ==.
std::vector<View*> order(const View& v)
{
    std::vector<View*> out;
    for (const auto& s : v.subviews())
        out.push_back(s.get());
    return out;
}

} // namespace

TEST(ViewTree, SubviewOrderOperations)
{
    auto root = View::make();
    auto a = View::make(), b = View::make(), c = View::make(), d = View::make();
    root->addSubview(a);
    root->addSubview(b);
    // c goes just below b, which puts it between a and b.
    root->insertSubviewBelow(c, b);
    EXPECT_EQ(order(*root), (std::vector<View*> { a.get(), c.get(), b.get() }));
    root->insertSubviewAbove(d, a);
    EXPECT_EQ(order(*root), (std::vector<View*> { a.get(), d.get(), c.get(), b.get() }));
    root->bringSubviewToFront(a);
    EXPECT_EQ(order(*root), (std::vector<View*> { d.get(), c.get(), b.get(), a.get() }));
    root->sendSubviewToBack(b);
    EXPECT_EQ(order(*root), (std::vector<View*> { b.get(), d.get(), c.get(), a.get() }));
    // Adding a view that is already a subview brings it to the front.
    root->addSubview(d);
    EXPECT_EQ(order(*root), (std::vector<View*> { b.get(), c.get(), a.get(), d.get() }));
    // Swapping indexes 0 and 3 of b, c, a, d puts d first and b last.
    root->exchangeSubviews(0, 3);
    EXPECT_EQ(order(*root), (std::vector<View*> { d.get(), c.get(), a.get(), b.get() }));

    // Moving a view to another parent takes it out of the first.
    auto other = View::make();
    // Adding c to another parent drops it from root with no explicit removal.
    other->addSubview(c);
    EXPECT_EQ(order(*root), (std::vector<View*> { d.get(), a.get(), b.get() }));
    EXPECT_EQ(c->superview(), other);

    c->removeFromSuperview();
    EXPECT_EQ(c->superview(), nullptr);
    EXPECT_TRUE(other->subviews().empty());
}

TEST(ViewTree, RefusesCyclesAndFindsTags)
{
    auto root = View::make();
    auto child = View::make();
    auto grandchild = View::make();
    root->addSubview(child);
    child->addSubview(grandchild);
    // Both of these adds would make a cycle, root under its own grandchild and child under itself,
    // so they are refused and the tree stays as it was.
    grandchild->addSubview(root);
    child->addSubview(child);
    EXPECT_EQ(root->superview(), nullptr);
    EXPECT_EQ(child->subviews().size(), 1u);
    EXPECT_TRUE(grandchild->isDescendantOf(root.get()));

    grandchild->setTag(7);
    EXPECT_EQ(root->viewWithTag(7), grandchild);
    EXPECT_EQ(root->viewWithTag(8), nullptr);
}

TEST(ViewTree, MoveHooksRunInOrderAndReachDescendants)
{
    std::vector<std::string> log;
    auto window = Window::make(Rect(0, 0, 320, 568));
    auto parent = Probe::make("p", &log);
    auto child = Probe::make("c", &log);
    parent->addSubview(child);
    log.clear();

    // The expected order is the moved view's willMoveToSuperview, then willMoveToWindow down the
    // subtree with the parent first, then didMoveToSuperview and didMoveToWindow in the same
    // order. The child gets no superview hooks because its own parent does not change.
    window->addSubview(parent);
    EXPECT_EQ(log,
              (std::vector<std::string> { "p.willMoveToSuperview", "p.willMoveToWindow", "c.willMoveToWindow",
                                          "p.didMoveToSuperview", "p.didMoveToWindow", "c.didMoveToWindow" }));
    EXPECT_EQ(child->window(), window);

    log.clear();
    parent->removeFromSuperview();
    // didMoveToSuperview takes no argument, so removal logs it without the "(null)" suffix.
    EXPECT_EQ(log,
              (std::vector<std::string> { "p.willMoveToSuperview(null)", "p.willMoveToWindow(null)",
                                          "c.willMoveToWindow(null)", "p.didMoveToSuperview", "p.didMoveToWindow",
                                          "c.didMoveToWindow" }));
    EXPECT_EQ(child->window(), nullptr);
}

TEST(ViewTree, LayoutRunsOncePerRequestAndOnSizeChanges)
{
    std::vector<std::string> log;
    auto v = Probe::make("v", &log, Rect(0, 0, 10, 10));
    // A new view lays out on its first layoutIfNeeded, and the second call finds nothing pending.
    v->layoutIfNeeded();
    v->layoutIfNeeded();
    EXPECT_EQ(log, (std::vector<std::string> { "v.layoutSubviews" }));

    log.clear();
    v->setNeedsLayout();
    v->setNeedsLayout();
    // Two requests made before a pass collapse into one layoutSubviews call.
    v->layoutIfNeeded();
    EXPECT_EQ(log.size(), 1u);

    log.clear();
    v->setCenter(Point(40, 40)); // a move is not a resize
    v->layoutIfNeeded();
    EXPECT_TRUE(log.empty());
    // The width goes from 10 to 20, which is a resize, so layout runs again.
    v->setFrame(Rect(0, 0, 20, 10));
    v->layoutIfNeeded();
    EXPECT_EQ(log.size(), 1u);
}

// A kept picture of a subtree lasts while the subtree's content
// generation stays: steps that leave every pixel as it was keep it, and
// steps that change a pixel end it.
TEST(ViewTree, ContentGenerationCountsOnlyChangesThatShow)
{
    auto parent = View::make(Rect(0, 0, 100, 100));
    auto label = Label::make(Rect(0, 0, 100, 20));
    auto back = View::make(Rect(0, 30, 10, 10));
    back->setBackgroundColor(Color::red());
    parent->addSubview(back);
    parent->addSubview(label);
    const AttributedString text("Comics", TextAttributes {});
    label->setAttributedText(text);
    label->setFont(Font::named("Helvetica Neue", 20));
    label->setTextColor(Color::white());

    auto cover = View::make(parent->bounds()); // catches taps, draws nothing
    auto coloured = View::make(Rect(0, 0, 5, 5));
    coloured->setBackgroundColor(Color::black());
    const struct {
        const char* step;
        std::function<void()> run;
        bool shows;
    } steps[] = {
        { "the same text again", [&] { label->setAttributedText(text); }, false },
        { "the same font and colour again",
          [&] {
              label->setFont(Font::named("Helvetica Neue", 20));
              label->setTextColor(Color::white());
          },
          false },
        { "the front view brought to the front", [&] { parent->bringSubviewToFront(label); }, false },
        { "a layout asked for", [&] { parent->setNeedsLayout(); }, false },
        { "a view that draws nothing added", [&] { parent->addSubview(cover); }, false },
        { "a view that draws nothing removed", [&] { cover->removeFromSuperview(); }, false },
        { "another text", [&] { label->setAttributedText(AttributedString("News", TextAttributes {})); }, true },
        { "another order", [&] { parent->bringSubviewToFront(back); }, true },
        { "a coloured view added", [&] { parent->addSubview(coloured); }, true },
        { "a coloured view removed", [&] { coloured->removeFromSuperview(); }, true },
    };
    // The steps run in turn on the same tree, so each one starts from the state the previous one
    // left. For example, cover is added before it is removed, and label is already front-most when
    // it is brought to the front.
    for (const auto& step : steps) {
        const auto before = parent->contentGeneration();
        step.run();
        EXPECT_EQ(parent->contentGeneration() != before, step.shows) << step.step;
    }
}

TEST(ViewTree, WindowDeliversATapToTheHitViewAndLetsAnAncestorTakeADragOver)
{
    std::vector<std::string> log;
    auto window = Window::make(Rect(0, 0, 320, 568));
    auto outer = Probe::make("outer", &log, Rect(0, 0, 320, 300));
    auto inner = Probe::make("inner", &log, Rect(10, 10, 100, 100));
    window->addSubview(outer);
    outer->addSubview(inner);
    // Layout is settled before the log is cleared, so only touch calls are recorded.
    window->layoutIfNeeded();
    log.clear();

    // (50, 50) lies in inner, whose frame spans 10..110 inside outer at the window origin, so the
    // tap goes to inner alone.
    window->mousePressed(Point(50, 50));
    window->mouseReleased(Point(50, 50));
    EXPECT_EQ(log, (std::vector<std::string> { "inner.began", "inner.ended" }));

    log.clear();
    outer->captures = true;
    // With capture on, outer takes the drag once shouldCaptureTouch agrees. Inner is cancelled,
    // and outer receives began, then the remaining moves, then the end.
    window->mousePressed(Point(50, 50));
    window->mouseMoved(Point(50, 60));
    window->mouseMoved(Point(50, 80));
    window->mouseMoved(Point(50, 90));
    window->mouseReleased(Point(50, 90));
    EXPECT_EQ(log,
              (std::vector<std::string> { "inner.began", "inner.moved", "inner.cancelled", "outer.began", "outer.moved",
                                          "outer.moved", "outer.ended" }));
}
