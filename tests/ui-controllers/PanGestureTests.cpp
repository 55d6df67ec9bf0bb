// Drags followed by a pan recognizer: directly on its view, and taken over
// from a subview once they go far enough.

#include "ControllerTestSupport.h"

#include "kit/ui/GestureHostView.h"
#include "kit/ui/PanGestureRecognizer.h"

namespace kit::testing {
namespace {

using State = PanGestureRecognizer::State;

// A view that counts the touches it gets.
class Pad : public View {
public:
    // Built through create and initFrame. Each counter records how many times that touch phase
    // reached the pad; moves are not counted.
    static std::shared_ptr<Pad> make(const Rect& frame)
    {
        auto pad = create<Pad>();
        pad->initFrame(frame);
        return pad;
    }
    int began { 0 };
    int cancelled { 0 };
    int ended { 0 };
    void touchesBegan(const TouchSet&, const Event&) override { ++began; }
    void touchesMoved(const TouchSet&, const Event&) override { }
    void touchesEnded(const TouchSet&, const Event&) override { ++ended; }
    void touchesCancelled(const TouchSet&, const Event&) override { ++cancelled; }
};

class PanGestureTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        m_host = GestureHostView::make(m_window->bounds());
        // The pad covers y 100 to 400 inside a host that fills the window. Presses in that range
        // land on the pad while the host's pan watches.
        m_pad = Pad::make({ 0, 100, 320, 300 });
        m_host->addSubview(m_pad);
        m_window->addSubview(m_host);
        // The action runs on each state change and appends the state and the translation in host
        // coordinates, so both vectors grow together in call order.
        m_pan = PanGestureRecognizer::make([this](PanGestureRecognizer& pan) {
            m_states.push_back(pan.state());
            m_translations.push_back(pan.translationInView(m_host.get()));
        });
        m_host->addGestureRecognizer(m_pan);
    }
    // Presses at the first point and moves through the others.
    void drag(std::initializer_list<Point> points)
    {
        // Needs a non-empty list, since the first point is dereferenced without a check. It is a
        // press; the rest are moves.
        auto it = points.begin();
        m_window->mousePressed(*it);
        moveThrough({ it + 1, points.end() });
    }
    void moveThrough(std::vector<Point> points)
    {
        for (const Point& p : points) {
            // Each move comes 20 ms after the previous one on the test clock, so the recognizer
            // sees real time between moves.
            m_clock.advance(0.02);
            m_window->mouseMoved(p);
        }
    }

    std::shared_ptr<GestureHostView> m_host;
    std::shared_ptr<Pad> m_pad;
    std::shared_ptr<PanGestureRecognizer> m_pan;
    std::vector<State> m_states;
    std::vector<Point> m_translations;
};

TEST_F(PanGestureTest, ADragOverASubviewIsTakenOverOnceItGoesFarEnough)
{
    // A 5-point move from (100,200) does not start the pan, so the pad, under the press, keeps the
    // touch.
    drag({ { 100, 200 }, { 105, 200 } });
    EXPECT_TRUE(m_states.empty()) << "five points are not a drag yet";
    EXPECT_EQ(m_pad->began, 1);

    // The move to (130,200) passes the threshold. The pan begins with translation (30,0) from the
    // press point, changes to (60,10) at (160,210), and ends on release.
    moveThrough({ { 130, 200 }, { 160, 210 } });
    m_window->mouseReleased({ 160, 210 });
    EXPECT_EQ(m_pad->cancelled, 1) << "the subview lets go of the touch";
    EXPECT_EQ(m_pad->ended, 0);
    EXPECT_EQ(m_states, (std::vector<State> { State::Began, State::Changed, State::Ended }));
    EXPECT_EQ(m_translations.front(), Point(30, 0));
    EXPECT_EQ(m_translations.back(), Point(60, 10));
}

TEST_F(PanGestureTest, VelocityFollowsTheLastMoves)
{
    m_window->mousePressed({ 10, 50 });
    Point velocity;
    // Replaces the fixture's recording action for this test, so only velocity is captured on each
    // call.
    m_pan->setAction([&](PanGestureRecognizer& pan) { velocity = pan.velocityInView(nullptr); });
    // Ten moves of 5 points, each 10 ms apart, give 5 / 0.01 = 500 points per second along x and
    // none along y.
    for (int i = 1; i <= 10; ++i) {
        m_clock.advance(0.01);
        m_window->mouseMoved({ 10.0 + 5 * i, 50 });
    }
    EXPECT_NEAR(velocity.x, 500, 1) << "5 points every 10 ms";
    EXPECT_NEAR(velocity.y, 0, 1e-9);
    m_window->mouseReleased({ 60, 50 });
}

TEST_F(PanGestureTest, ARefusedDragStaysWithTheSubview)
{
    // The pan may begin only while the translation so far is more horizontal than vertical.
    m_pan->setShouldBegin([](PanGestureRecognizer& pan) {
        const Point t = pan.translationInView(nullptr);
        return std::abs(t.x) > std::abs(t.y); // sideways only
    });
    // This drag moves 4 across and 100 down, so it is refused: the pan never reports and the pad
    // ends its touch normally.
    drag({ { 100, 150 }, { 102, 200 }, { 104, 250 } });
    m_window->mouseReleased({ 104, 250 });
    EXPECT_TRUE(m_states.empty());
    EXPECT_EQ(m_pad->ended, 1);

    // 50 across and 2 down is accepted. With no move after it begins, the states are just Began
    // then Ended.
    drag({ { 100, 150 }, { 150, 152 } });
    m_window->mouseReleased({ 150, 152 });
    EXPECT_EQ(m_states, (std::vector<State> { State::Began, State::Ended }));
}

TEST_F(PanGestureTest, SetTranslationRebasesTheDrag)
{
    // The 40-point move starts the pan. Resetting translation to zero makes the next 10-point move
    // read (10,0) rather than (50,0).
    drag({ { 100, 50 }, { 140, 50 } });
    ASSERT_EQ(m_pan->state(), State::Began);
    m_pan->setTranslation({ 0, 0 }, m_host.get());
    m_window->mouseMoved({ 150, 50 });
    EXPECT_EQ(m_translations.back(), Point(10, 0));
    m_window->mouseReleased({ 150, 50 });
    EXPECT_EQ(m_pan->state(), State::Possible) << "ready for the next drag";
}

} // namespace
} // namespace kit::testing
