/*
 * Checks the geometry of views: how a frame follows from the bounds, the centre and a transform
 * applied about the centre, how points and rects convert through nested, transformed and scrolled
 * views, how hit testing picks the front-most eligible view, and how autoresizing masks share a
 * superview's size change among a subview's margins and size. Each test builds a small tree with
 * View::make. Results are checked to within 1e-9 wherever rotation can leave rounding.
 */
#include "kit/platform/GuiSetup.h"
#include "kit/ui/View.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace kit;

namespace {

// A quarter turn; in these tests it turns bounds 100 wide and 40 high into a frame 40 wide and 100
// high.
constexpr double kQuarter = std::numbers::pi / 2;

// Compares each of the four values with a tolerance, because rotating by pi/2 leaves tiny floating
// errors that exact equality would reject.
void expectRect(const Rect& r, double x, double y, double w, double h)
{
    EXPECT_NEAR(r.x(), x, 1e-9);
    EXPECT_NEAR(r.y(), y, 1e-9);
    EXPECT_NEAR(r.width(), w, 1e-9);
    EXPECT_NEAR(r.height(), h, 1e-9);
}

} // namespace

TEST(ViewGeometry, FrameIsTheBoundingBoxOfTheTransformedBoundsAboutTheCentre)
{
    auto v = View::make(Rect(10, 20, 100, 40));
    EXPECT_EQ(v->center(), Point(60, 40));
    expectRect(v->bounds(), 0, 0, 100, 40);

    // Rotating the 100x40 bounds about the centre (60, 40) gives a 40x100 box centred there, so
    // its corner is (60 - 20, 40 - 50) = (40, -10).
    v->setTransform(AffineTransform::makeRotation(kQuarter));
    expectRect(v->frame(), 40, -10, 40, 100);
    expectRect(v->bounds(), 0, 0, 100, 40); // the bounds stay as they were

    v->setTransform(AffineTransform::makeScale(0.5, 0.5));
    // Half scale about the same centre gives 50x20, so the corner is (60 - 25, 40 - 10) = (35,
    // 30).
    expectRect(v->frame(), 35, 30, 50, 20);

    v->setTransform(AffineTransform::identity());
    // With the identity transform back, setting the frame moves the centre and resizes the bounds
    // to match.
    v->setFrame(Rect(0, 0, 20, 10));
    EXPECT_EQ(v->center(), Point(10, 5));
    expectRect(v->bounds(), 0, 0, 20, 10);
}

TEST(ViewGeometry, PointsConvertThroughTransformsAndScrolledBounds)
{
    auto root = View::make(Rect(0, 0, 320, 480));
    auto parent = View::make(Rect(100, 100, 100, 100));
    auto child = View::make(Rect(10, 10, 20, 20));
    root->addSubview(parent);
    parent->addSubview(child);

    EXPECT_EQ(child->convertPointTo(Point(0, 0), root.get()), Point(110, 110));

    // Scrolling the parent's bounds moves its content the other way.
    parent->setBounds(Rect(0, 50, 100, 100));
    // A bounds origin of y 50 subtracts 50 from the child's y as seen from root: 110 - 50 = 60.
    EXPECT_EQ(child->convertPointTo(Point(0, 0), root.get()), Point(110, 60));
    parent->setBounds(Rect(0, 0, 100, 100));

    // A quarter turn of the parent about its centre (150, 150).
    parent->setTransform(AffineTransform::makeRotation(kQuarter));
    // The child's origin is (10, 10) in the parent's bounds, which is (-40, -40) from the parent's
    // centre. The quarter turn takes (x, y) to (-y, x), giving (40, -40), and adding the centre
    // (150, 150) gives (190, 110).
    Point p = child->convertPointTo(Point(0, 0), root.get());
    EXPECT_NEAR(p.x, 190, 1e-9);
    EXPECT_NEAR(p.y, 110, 1e-9);
    // Converting back must undo the whole chain, rotation included, to land on the origin again.
    Point back = child->convertPointFrom(p, root.get());
    EXPECT_NEAR(back.x, 0, 1e-9);
    EXPECT_NEAR(back.y, 0, 1e-9);

    Rect r = child->convertRectTo(child->bounds(), root.get());
    // The four rotated corners span x 170 to 190 and y 110 to 130, so the converted rect is their
    // bounding box.
    expectRect(r, 170, 110, 20, 20);
}

TEST(ViewGeometry, HitTestingFollowsTransformsAndSkipsHiddenTransparentAndInertViews)
{
    auto root = View::make(Rect(0, 0, 300, 300));
    auto bar = View::make(Rect(100, 140, 100, 20)); // a wide bar about (150, 150)
    root->addSubview(bar);

    // The unrotated bar covers x 100..200 and y 140..160, so (105, 150) hits it and (150, 110)
    // falls through to root.
    EXPECT_EQ(root->hitTest(Point(105, 150)), bar);
    EXPECT_EQ(root->hitTest(Point(150, 110)), root);

    bar->setTransform(AffineTransform::makeRotation(kQuarter)); // now tall
    // Turned upright, the bar covers x 140..160 and y 100..200, which swaps the point that hits
    // it.
    EXPECT_EQ(root->hitTest(Point(105, 150)), root);
    EXPECT_EQ(root->hitTest(Point(150, 110)), bar);

    // Front-most first.
    auto over = View::make(Rect(140, 100, 20, 100));
    root->addSubview(over);
    // This view covers the same area as the rotated bar and wins because it was added last.
    EXPECT_EQ(root->hitTest(Point(150, 110)), over);

    struct Case {
        const char* what;
        std::function<void()> apply, undo;
    };
    std::vector<Case> cases {
        { "hidden", [&] { over->setHidden(true); }, [&] { over->setHidden(false); } },
        { "alpha 0", [&] { over->setAlpha(0); }, [&] { over->setAlpha(1); } },
        { "no interaction", [&] { over->setUserInteractionEnabled(false); },
          [&] { over->setUserInteractionEnabled(true); } },
    };
    // Each case is undone before the next one, so every check starts from an eligible over view
    // with only one property changed.
    for (const auto& c : cases) {
        c.apply();
        EXPECT_EQ(root->hitTest(Point(150, 110)), bar) << c.what;
        c.undo();
    }

    // Nothing is hit outside the root's bounds, even where a subview
    // reaches out unclipped.
    auto outside = View::make(Rect(-50, -50, 40, 40));
    root->addSubview(outside);
    EXPECT_EQ(root->hitTest(Point(-30, -30)), nullptr);
}

TEST(ViewGeometry, AutoresizingSharesTheChangeAmongFlexibleParts)
{
    struct Case {
        AutoresizingMask mask;
        Rect expected;
    };
    // Superview 200x100 grows to 300x160; the subview starts at (20, 10,
    // 60, 30): margins left 20, right 120; top 10, bottom 60.
    const std::vector<Case> cases {
        { Autoresizing::None, Rect(20, 10, 60, 30) },
        { Autoresizing::FlexibleWidth, Rect(20, 10, 160, 30) },
        { Autoresizing::FlexibleLeftMargin, Rect(120, 10, 60, 30) },
        { Autoresizing::FlexibleRightMargin, Rect(20, 10, 60, 30) },
        { Autoresizing::FlexibleHeight | Autoresizing::FlexibleWidth, Rect(20, 10, 160, 90) },
        { Autoresizing::FlexibleTopMargin | Autoresizing::FlexibleBottomMargin, Rect(20, 18.571428571428573, 60, 30) },
        { Autoresizing::FlexibleLeftMargin | Autoresizing::FlexibleWidth | Autoresizing::FlexibleRightMargin,
          Rect(30, 10, 90, 30) },
    };
    // A fresh pair is built for each case, so earlier resizes cannot leak in. Flexible parts take
    // the change in proportion to their current sizes. For example, top 10 and bottom 60 share 60
    // as 10/70 * 60 ≈ 8.57, giving y 18.57. Left 20, width 60 and right 120 share 100 as +10, +30
    // and +60.
    for (const auto& c : cases) {
        auto super = View::make(Rect(0, 0, 200, 100));
        auto sub = View::make(Rect(20, 10, 60, 30));
        sub->setAutoresizingMask(c.mask);
        super->addSubview(sub);
        super->setFrame(Rect(0, 0, 300, 160));
        Rect f = sub->frame();
        EXPECT_NEAR(f.x(), c.expected.x(), 1e-9) << c.mask;
        EXPECT_NEAR(f.y(), c.expected.y(), 1e-9) << c.mask;
        EXPECT_NEAR(f.width(), c.expected.width(), 1e-9) << c.mask;
        EXPECT_NEAR(f.height(), c.expected.height(), 1e-9) << c.mask;
    }
}

TEST(ViewGeometry, AutoresizingCanBeTurnedOffAndReachesGrandchildren)
{
    auto super = View::make(Rect(0, 0, 100, 100));
    auto mid = View::make(Rect(0, 0, 100, 100));
    auto leaf = View::make(Rect(0, 0, 100, 10));
    mid->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    leaf->setAutoresizingMask(Autoresizing::FlexibleWidth);
    super->addSubview(mid);
    mid->addSubview(leaf);
    // The size change reaches leaf through mid: mid becomes 200x50, then leaf widens with mid and
    // keeps its height of 10.
    super->setFrame(Rect(0, 0, 200, 50));
    EXPECT_EQ(leaf->frame(), Rect(0, 0, 200, 10));

    super->setAutoresizesSubviews(false);
    super->setFrame(Rect(0, 0, 50, 50));
    // With resizing of subviews turned off on super, mid keeps the frame it got from the earlier
    // growth.
    EXPECT_EQ(mid->frame(), Rect(0, 0, 200, 50));
}
