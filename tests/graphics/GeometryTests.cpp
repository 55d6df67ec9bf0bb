#include "kit/graphics/Geometry.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace kit;

TEST(AffineTransform, ConcatAppliesLeftFirstAndInverseUndoes)
{
    auto scale = AffineTransform::makeScale(2, 3);
    auto move = AffineTransform::makeTranslation(10, 20);
    EXPECT_EQ(scale.concat(move).apply(Point(1, 1)), Point(12, 23));
    EXPECT_EQ(move.concat(scale).apply(Point(1, 1)), Point(22, 63));
    // The "translated" helper puts the step before: scale, then the move,
    // is move-then-scale read from the point's side.
    EXPECT_EQ(scale.translated(10, 20).apply(Point(0, 0)), Point(20, 60));

    auto t = AffineTransform::makeRotation(0.7).concat(scale).concat(move);
    Point p(3, -4);
    Point back = t.inverted().apply(t.apply(p));
    EXPECT_NEAR(back.x, p.x, 1e-9);
    EXPECT_NEAR(back.y, p.y, 1e-9);
    EXPECT_TRUE(t.concat(t.inverted()).approximatelyEquals(AffineTransform::identity()));

    // A singular transform cannot be undone and is left as it is.
    auto flat = AffineTransform::makeScale(0, 1);
    EXPECT_FALSE(flat.isInvertible());
    EXPECT_EQ(flat.inverted(), flat);

    auto quarter = AffineTransform::makeRotation(std::numbers::pi / 2);
    Point q = quarter.apply(Point(1, 0));
    EXPECT_NEAR(q.x, 0, 1e-12);
    EXPECT_NEAR(q.y, 1, 1e-12); // y grows downwards: a positive angle turns clockwise on screen
}

TEST(Rect, ContainmentIntersectionUnionAndInsets)
{
    Rect r(10, 10, 20, 20);
    EXPECT_TRUE(r.contains(Point(10, 10)));
    EXPECT_FALSE(r.contains(Point(30, 10))); // right edge is outside
    EXPECT_FALSE(Rect(0, 0, 0, 10).contains(Point(0, 5)));
    EXPECT_TRUE(Rect(30, 30, -20, -20).contains(Point(15, 15))); // negative sizes standardise

    EXPECT_EQ(r.intersection(Rect(20, 0, 20, 15)), Rect(20, 10, 10, 5));
    EXPECT_TRUE(r.intersection(Rect(30, 30, 5, 5)).isEmpty()); // touching corners only
    EXPECT_EQ(r.united(Rect(0, 0, 5, 5)), Rect(0, 0, 30, 30));
    EXPECT_EQ(r.united(Rect()), r);
    EXPECT_EQ(r.inset(EdgeInsets(1, 2, 3, 4)), Rect(12, 11, 14, 16));
    EXPECT_EQ(Rect(0.5, 0.5, 1, 1).integral(), Rect(0, 0, 2, 2));
    Rect turned = AffineTransform::makeRotation(std::numbers::pi / 2).apply(Rect(0, 0, 10, 4));
    EXPECT_NEAR(turned.width(), 4, 1e-9);
    EXPECT_NEAR(turned.height(), 10, 1e-9);
    EXPECT_NEAR(turned.x(), -4, 1e-9);
}
