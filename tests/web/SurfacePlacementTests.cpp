// Where an engine's native view must sit to cover its kit view: moved by
// ancestors, clipped by scroll views and the window, gone when hidden or
// out of the window.

#include "ScreenFixture.h"

#include "kit/ui/ScrollView.h"
#include "kit/ui/Window.h"
#include "kit/web/SurfacePlacement.h"

namespace {

class SurfacePlacementTest : public ScreenFixture { };

TEST_F(SurfacePlacementTest, FollowsAncestorsAndIsClippedByScrollViews)
{
    auto root = kit::ViewController::make();
    start(root);
    auto content = root->view();
    const kit::Point origin = content->convertPointTo({ 0, 0 }, nullptr);

    auto scroll = kit::ScrollView::make(kit::Rect(10, 20, 200, 100));
    scroll->setClipsToBounds(true);
    scroll->setContentSize(kit::Size(200, 1000));
    content->addSubview(scroll);
    auto box = kit::View::make(kit::Rect(0, 50, 100, 80));
    scroll->addSubview(box);
    harness().runDue();

    auto p = kit::surfacePlacement(*box);
    EXPECT_TRUE(p.visible);
    EXPECT_EQ(kit::Rect(origin.x + 10, origin.y + 70, 100, 80), p.rect);
    // The scroll view shows only its top 100 points: 50 of the box's 80.
    EXPECT_EQ(kit::Rect(origin.x + 10, origin.y + 70, 100, 50), p.visibleRect);

    scroll->setContentOffset(kit::Point(0, 40));
    p = kit::surfacePlacement(*box);
    EXPECT_EQ(kit::Rect(origin.x + 10, origin.y + 30, 100, 80), p.rect);
    EXPECT_EQ(p.rect, p.visibleRect);

    // A translated ancestor carries it along.
    scroll->setTransform(kit::AffineTransform::makeTranslation(5, 7));
    p = kit::surfacePlacement(*box);
    EXPECT_EQ(kit::Rect(origin.x + 15, origin.y + 37, 100, 80), p.rect);
    scroll->setTransform(kit::AffineTransform::identity());

    // Scrolled out of sight, hidden, transparent or out of the window: none.
    scroll->setContentOffset(kit::Point(0, 500));
    EXPECT_FALSE(kit::surfacePlacement(*box).visible);
    scroll->setContentOffset(kit::Point(0, 0));
    scroll->setHidden(true);
    EXPECT_FALSE(kit::surfacePlacement(*box).visible);
    scroll->setHidden(false);
    content->setAlpha(0);
    EXPECT_FALSE(kit::surfacePlacement(*box).visible);
    content->setAlpha(1);
    EXPECT_TRUE(kit::surfacePlacement(*box).visible);
    scroll->removeFromSuperview();
    EXPECT_FALSE(kit::surfacePlacement(*box).visible);
}

TEST_F(SurfacePlacementTest, WhatTheWindowShowsOverItIsLeftUncovered)
{
    auto root = kit::ViewController::make();
    start(root);
    auto box = kit::View::make(kit::Rect(0, 100, 200, 100));
    root->view()->addSubview(box);
    auto window = harness().window();
    const kit::Rect rect = box->convertRectTo(box->bounds(), nullptr);

    // An alert box lying over part of it.
    auto alert = kit::View::make(kit::Rect(rect.origin.x + 50, rect.origin.y + 50, 100, 200));
    window->addSubview(alert);
    auto p = kit::surfacePlacement(*box);
    EXPECT_TRUE(p.visible);
    EXPECT_EQ((std::vector<kit::Rect> { kit::Rect(rect.origin.x + 50, rect.origin.y + 50, 100, 50) }), p.coveredBy);
    alert->setHidden(true);
    EXPECT_TRUE(kit::surfacePlacement(*box).coveredBy.empty());

    // A screen presented over the whole window hides it.
    auto screen = kit::View::make(window->bounds());
    window->addSubview(screen);
    EXPECT_FALSE(kit::surfacePlacement(*box).visible);
    screen->removeFromSuperview();
    EXPECT_TRUE(kit::surfacePlacement(*box).visible);
}

} // namespace
