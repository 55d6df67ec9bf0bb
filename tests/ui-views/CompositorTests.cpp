#include "kit/platform/GuiSetup.h"
#include "kit/ui/Compositor.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Snapshot.h"
#include "kit/ui/ViewRaster.h"
#include "kit/ui/Window.h"
#include "tests/support/TestSupport.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <numbers>

using namespace kit;

namespace {

class Compositing : public ::testing::Test {
protected:
    void SetUp() override { platform::ensureGuiApplication(); }

    // The colour at a point (in points) of an image drawn at scale 2.
    static QColor at(const QImage& image, double x, double y)
    {
        return image.pixelColor(int(x * 2) + 1, int(y * 2) + 1);
    }
};

// Paints its bounds green through drawRect.
class GreenView : public View {
public:
    static std::shared_ptr<GreenView> make(const Rect& frame)
    {
        auto v = create<GreenView>();
        v->initFrame(frame);
        return v;
    }
    bool drawsContent() const override { return true; }
    void drawRect(QPainter& p, const Rect& r) override { p.fillRect(r.toQRectF(), Qt::green); }
};

} // namespace

TEST_F(Compositing, SubviewsDrawOutsideTheirParentUnlessItClips)
{
    auto root = View::make(Rect(0, 0, 100, 100));
    root->setBackgroundColor(Color::white());
    auto parent = View::make(Rect(40, 40, 20, 20));
    parent->setBackgroundColor(Color::blue());
    auto peek = View::make(Rect(0, -30, 20, 40)); // mostly above the parent's top edge
    peek->setBackgroundColor(Color::red());
    root->addSubview(parent);
    parent->addSubview(peek);

    QImage img = Compositor::renderTree(*root, 2);
    EXPECT_EQ(img.size(), QSize(200, 200));
    EXPECT_EQ(at(img, 50, 15), QColor(Qt::red)); // above the parent
    EXPECT_EQ(at(img, 50, 45), QColor(Qt::red));
    EXPECT_EQ(at(img, 50, 55), QColor(Qt::blue));

    parent->setClipsToBounds(true);
    img = Compositor::renderTree(*root, 2);
    EXPECT_EQ(at(img, 50, 15), QColor(Qt::white));
    EXPECT_EQ(at(img, 50, 45), QColor(Qt::red));
}

TEST_F(Compositing, TransformsHiddenAlphaAndContentAreDrawnAsTheTreeSays)
{
    auto root = View::make(Rect(0, 0, 100, 100));
    root->setBackgroundColor(Color::white());
    auto bar = GreenView::make(Rect(10, 45, 80, 10));
    root->addSubview(bar);

    QImage img = Compositor::renderTree(*root, 2);
    EXPECT_EQ(at(img, 15, 50), QColor(Qt::green));
    EXPECT_EQ(at(img, 50, 20), QColor(Qt::white));

    bar->setTransform(AffineTransform::makeRotation(std::numbers::pi / 2));
    img = Compositor::renderTree(*root, 2);
    EXPECT_EQ(at(img, 15, 50), QColor(Qt::white));
    EXPECT_EQ(at(img, 50, 20), QColor(Qt::green));

    bar->setAlpha(0.5);
    QColor half = at(Compositor::renderTree(*root, 2), 50, 20);
    EXPECT_NEAR(half.red(), 128, 2);
    EXPECT_NEAR(half.green(), 255, 1);

    bar->setHidden(true);
    EXPECT_EQ(at(Compositor::renderTree(*root, 2), 50, 20), QColor(Qt::white));
}

TEST_F(Compositing, CornerRadiusAndBorderShapeTheLayer)
{
    auto root = View::make(Rect(0, 0, 100, 100));
    root->setBackgroundColor(Color::white());
    auto card = View::make(Rect(20, 20, 60, 60));
    card->setBackgroundColor(Color::blue());
    card->setCornerRadius(20);
    card->setBorderWidth(4);
    card->setBorderColor(Color::black());
    root->addSubview(card);

    QImage img = Compositor::renderTree(*root, 2);
    EXPECT_EQ(at(img, 21, 21), QColor(Qt::white)); // the rounded-off corner
    EXPECT_EQ(at(img, 50, 21), QColor(Qt::black)); // border along the top edge
    EXPECT_EQ(at(img, 50, 50), QColor(Qt::blue));
}

TEST_F(Compositing, SnapshotIsTheViewAtItsOwnSizeWithoutItsTransform)
{
    auto v = View::make(Rect(100, 100, 30, 20));
    v->setBackgroundColor(Color::red());
    v->setTransform(AffineTransform::makeRotation(0.3));
    auto image = Snapshot::imageOfView(*v, 2);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), Size(30, 20));
    EXPECT_EQ(image->qimage().size(), QSize(60, 40));
    EXPECT_EQ(image->qimage().pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(image->qimage().pixelColor(58, 38), QColor(Qt::red));

    EXPECT_EQ(Snapshot::imageOfView(*View::make(Rect(0, 0, 0, 10)), 2), nullptr);
}

TEST_F(Compositing, WindowIsCompositedAgainOnlyAfterAChange)
{
    auto clock = kit::testing::useVirtualClock();
    Screen::main().setScale(2);
    auto window = Window::make(Rect(0, 0, 320, 568));
    window->setBackgroundColor(Color::white());
    auto v = View::make(Rect(0, 0, 10, 10));
    window->addSubview(v);

    int redraws = 0;
    window->setRedrawRequestHandler([&] { ++redraws; });
    const uchar* first = window->render().constBits();
    EXPECT_FALSE(window->needsRedraw());
    EXPECT_EQ(window->render().constBits(), first); // the same image, not drawn again

    v->setBackgroundColor(Color::red());
    EXPECT_TRUE(window->needsRedraw());
    v->setAlpha(0.5);
    clock.advance(0);
    EXPECT_EQ(redraws, 1); // one request for the batch
    QColor pink = at(window->render(), 5, 5);
    EXPECT_EQ(pink.red(), 255);
    EXPECT_NEAR(pink.green(), 128, 2);

    // Turning the whole window shows the same image elsewhere, at the next
    // display refresh.
    window->setTransform(AffineTransform::makeRotation(0.01));
    EXPECT_FALSE(window->needsRedraw());
    clock.advance(0);
    EXPECT_EQ(redraws, 1);
    clock.advance(1.0 / 60);
    EXPECT_EQ(redraws, 2);

    // However many changes come within one refresh, the window is shown
    // once for them.
    for (int i = 0; i < 5; ++i) {
        v->setAlpha(0.1 * i);
        clock.advance(0.002);
    }
    clock.advance(1.0 / 60);
    EXPECT_EQ(redraws, 3);
    EXPECT_TRUE(window->needsRedraw()) << "drawn when the presenter asks";
    window->render();

    // Views outside the window do not disturb it.
    auto loose = View::make(Rect(0, 0, 5, 5));
    loose->setAlpha(0.3);
    EXPECT_FALSE(window->needsRedraw());
}

namespace {

// The largest difference of any channel between two images of one size.
int largestDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 256;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int worst = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const uchar*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const uchar*>(y.constScanLine(row));
        for (int i = 0; i < x.width() * 4; ++i)
            worst = std::max(worst, std::abs(int(p[i]) - int(q[i])));
    }
    return worst;
}

// Fills its bounds with a colour through drawRect, saying whether that
// covers them (as a solid bar does).
class FilledView : public View {
public:
    static std::shared_ptr<FilledView> make(const Rect& frame, QColor colour, bool claimsOpaque)
    {
        auto v = create<FilledView>();
        v->initFrame(frame);
        v->m_colour = colour;
        v->m_claims = claimsOpaque;
        return v;
    }
    bool drawsContent() const override { return true; }
    bool drawsOpaqueBounds() const override { return m_claims && m_colour.alpha() == 255; }
    void drawRect(QPainter& p, const Rect& r) override { p.fillRect(r.toQRectF(), m_colour); }

private:
    QColor m_colour;
    bool m_claims { false };
};

} // namespace

TEST_F(Compositing, RasterizedSubtreeLooksAsDrawnDirectlyAndFollowsItsChanges)
{
    auto clock = kit::testing::useVirtualClock();
    Screen::main().setScale(2);
    auto window = Window::make(Rect(0, 0, 320, 568));
    window->setBackgroundColor(Color::white());
    window->setRedrawRequestHandler([] {});
    // A cell-like subtree at a position that falls between device pixels:
    // a bordered picture, a tilted label, a translucent badge reaching out
    // of the cell, and a shadow.
    auto cell = View::make(Rect(10.3, 20.7, 107, 107));
    cell->setBackgroundColor(Color(0.9, 0.9, 1.0, 1.0));
    cell->setShadowOpacity(0.5);
    cell->setShadowRadius(4);
    auto picture = GreenView::make(Rect(4, 4, 99, 99));
    picture->setBorderWidth(2);
    picture->setBorderColor(Color::darkGrey());
    auto label = View::make(Rect(20, 70, 60, 20));
    label->setBackgroundColor(Color::red());
    label->setBorderWidth(2);
    label->setTransform(AffineTransform::makeRotation(-0.1));
    auto badge = View::make(Rect(90, -8, 24, 24));
    badge->setBackgroundColor(Color(0, 0, 1, 0.6));
    badge->setCornerRadius(12);
    cell->addSubview(picture);
    cell->addSubview(label);
    cell->addSubview(badge);
    window->addSubview(cell);
    cell->setShouldRasterize(true);

    // What the window shows against the same tree drawn directly, over a
    // few frames: drawn, then its picture made, then the picture reused.
    const auto same = [&](const char* when) {
        for (int frame = 0; frame < 3; ++frame) {
            window->setNeedsRedraw();
            const QImage shown = window->render();
            EXPECT_LE(largestDifference(shown, Compositor::renderTree(*window, 2)), 2) << when << ", frame " << frame;
        }
    };
    same("at rest");
    ASSERT_NE(cell->raster(), nullptr);
    EXPECT_TRUE(cell->raster()->valid) << "a still subtree is drawn from its picture";

    // Moved by whole device pixels the picture stays; moved by a fraction
    // it is drawn again.
    cell->setCenter({ cell->center().x, cell->center().y + 12 });
    same("moved by whole pixels");
    cell->setCenter({ cell->center().x + 0.25, cell->center().y });
    same("moved by a fraction of a pixel");
    cell->setAlpha(0.6);
    same("faded");

    // A change anywhere inside shows in the next frame.
    label->setBackgroundColor(Color::black());
    same("a subview's colour changed");
    picture->setHidden(true);
    same("a subview hidden");
    const QColor before = at(window->render(), cell->frame().minX() + 40, cell->frame().minY() + 40);
    auto added = View::make(Rect(30, 30, 20, 20));
    added->setBackgroundColor(Color(1, 0.5, 0, 1));
    picture->superview()->addSubview(added);
    same("a subview added");
    EXPECT_NE(at(window->render(), cell->frame().minX() + 40, cell->frame().minY() + 40), before);
}

namespace {

// A rasterized screen-sized container (as the side menu's content) holding
// rasterized cells: a picture with a border and a tilted label.
struct ZoomScene {
    std::shared_ptr<Window> window;
    std::shared_ptr<View> container;
    std::vector<std::shared_ptr<View>> cells;

    ZoomScene()
    {
        Screen::main().setScale(2);
        window = Window::make(Rect(0, 0, 320, 568));
        window->setBackgroundColor(Color::white());
        window->setRedrawRequestHandler([] {});
        container = View::make(window->bounds());
        container->setBackgroundColor(Color(0.9, 0.9, 1.0, 1.0));
        container->setShouldRasterize(true);
        for (int i = 0; i < 4; ++i) {
            auto cell = View::make(Rect(10.3 + 150 * (i % 2), 20.7 + 150 * (i / 2), 107, 107));
            cell->setBackgroundColor(Color::white());
            auto picture = GreenView::make(Rect(4, 4, 99, 99));
            picture->setBorderWidth(2);
            picture->setBorderColor(Color::darkGrey());
            auto label = View::make(Rect(20, 70, 60, 20));
            label->setBackgroundColor(Color::red());
            label->setTransform(AffineTransform::makeRotation(-0.1));
            cell->addSubview(picture);
            cell->addSubview(label);
            cell->setShouldRasterize(true);
            container->addSubview(cell);
            cells.push_back(cell);
        }
        window->addSubview(container);
    }

    QImage frame()
    {
        window->setNeedsRedraw();
        return window->render();
    }
};

} // namespace

TEST_F(Compositing, ZoomingSubtreeIsDrawnFromOnePictureAndRestsAsDrawnDirectly)
{
    auto clock = kit::testing::useVirtualClock();
    ZoomScene scene;
    scene.frame();
    scene.frame();
    ASSERT_TRUE(scene.container->raster() && scene.container->raster()->valid);
    const qint64 atRest = scene.container->raster()->image.cacheKey();

    // Shrinking step by step (a side menu opening): the picture it had at
    // rest serves every step, and the frame looks like the tree drawn at
    // that scale.
    for (double s : { 0.95, 0.9, 0.8, 0.75, 0.7 }) {
        scene.container->setTransform(AffineTransform::makeScale(s, s));
        const QImage shown = scene.frame();
        EXPECT_EQ(scene.container->raster()->image.cacheKey(), atRest) << "scale " << s;
        const QImage direct = Compositor::renderTree(*scene.window, 2);
        const Point inGreen = scene.cells[0]->convertPointTo({ 30, 30 }, nullptr);
        EXPECT_EQ(at(shown, inGreen.x, inGreen.y), at(direct, inGreen.x, inGreen.y)) << "scale " << s;
    }

    // At rest again, the frames are what drawing the tree directly gives,
    // the cells inside included.
    for (int frame = 0; frame < 4; ++frame)
        scene.frame();
    EXPECT_FALSE(scene.container->raster()->motion);
    EXPECT_LE(largestDifference(scene.frame(), Compositor::renderTree(*scene.window, 2)), 2);

    // Growing back (the menu closing) up to half as large again, the rest
    // picture still serves.
    const qint64 small = scene.container->raster()->image.cacheKey();
    for (double s : { 0.8, 0.9, 1.0 }) {
        scene.container->setTransform(AffineTransform::makeScale(s, s));
        scene.frame();
        EXPECT_EQ(scene.container->raster()->image.cacheKey(), small) << "scale " << s;
    }
    for (int frame = 0; frame < 4; ++frame)
        scene.frame();
    EXPECT_LE(largestDifference(scene.frame(), Compositor::renderTree(*scene.window, 2)), 2);
}

TEST_F(Compositing, SubtreeFirstShownUnderARunningZoomKeepsOnePicture)
{
    auto clock = kit::testing::useVirtualClock();
    ZoomScene scene;
    scene.container->removeFromSuperview();
    scene.container->setTransform(AffineTransform::makeScale(1.5, 1.5));
    scene.window->addSubview(scene.container);
    View::animate(
        0.35, 0, Animation::CurveEaseInOut, [&] { scene.container->setTransform(AffineTransform::identity()); },
        nullptr);
    clock.advance(0.02);
    scene.frame();
    ASSERT_TRUE(scene.container->raster() && scene.container->raster()->valid) << "made at the first frame";
    const qint64 first = scene.container->raster()->image.cacheKey();
    while (scene.container->hasAnimations()) {
        clock.advance(1.0 / 60);
        scene.frame();
        if (scene.container->hasAnimations()) {
            EXPECT_EQ(scene.container->raster()->image.cacheKey(), first);
        }
    }
    for (int frame = 0; frame < 4; ++frame)
        scene.frame();
    EXPECT_LE(largestDifference(scene.frame(), Compositor::renderTree(*scene.window, 2)), 2);
}

TEST_F(Compositing, PreparedSubtreeShowsItsPicturesFromItsFirstFrame)
{
    auto clock = kit::testing::useVirtualClock();
    ZoomScene scene;
    scene.container->removeFromSuperview();
    scene.container->layoutIfNeeded();
    Compositor::prepare(*scene.container, 2);
    ASSERT_TRUE(scene.cells[0]->raster() && scene.cells[0]->raster()->valid);
    const qint64 prepared = scene.cells[0]->raster()->image.cacheKey();
    scene.window->addSubview(scene.container);
    const QImage shown = scene.frame();
    EXPECT_EQ(scene.cells[0]->raster()->image.cacheKey(), prepared);
    EXPECT_LE(largestDifference(shown, Compositor::renderTree(*scene.window, 2)), 2);
}

TEST_F(Compositing, StillWindowMakesThePicturesItsLastFrameDrewWithout)
{
    auto clock = kit::testing::useVirtualClock();
    ZoomScene scene;
    scene.frame();
    scene.frame();
    // A change, then one frame: the container is drawn directly.
    scene.cells[1]->setBackgroundColor(Color::black());
    const QImage changed = scene.frame();
    ASSERT_FALSE(scene.container->raster()->valid);
    EXPECT_TRUE(Compositor::hasPendingPictures());

    // Still for a moment, the window makes the picture the next frame
    // would have made, and the next frame draws from it unchanged.
    clock.advance(0.1);
    EXPECT_FALSE(scene.container->raster()->valid) << "not while changes may still come";
    clock.advance(0.2);
    ASSERT_TRUE(scene.container->raster()->valid);
    const qint64 made = scene.container->raster()->image.cacheKey();
    const QImage shown = scene.frame();
    EXPECT_EQ(scene.container->raster()->image.cacheKey(), made);
    EXPECT_LE(largestDifference(shown, changed), 2);
    EXPECT_LE(largestDifference(shown, Compositor::renderTree(*scene.window, 2)), 2);

    // A change after the frame leaves the picture to the next frames.
    scene.cells[1]->setBackgroundColor(Color::white());
    scene.frame();
    scene.cells[1]->setBackgroundColor(Color::black());
    clock.advance(0.5);
    EXPECT_FALSE(scene.container->raster()->valid);
}

TEST_F(Compositing, KeptShadowShowsAsTheFilledOneAndOutlivesContentChanges)
{
    auto clock = kit::testing::useVirtualClock();
    ZoomScene scene;
    // The side menu's content when the menu is open: shrunk, moved aside
    // to a fraction of a pixel, with a wide soft shadow.
    scene.container->setShadowColor(Color::black());
    scene.container->setShadowOpacity(0.6);
    scene.container->setShadowRadius(12);
    scene.container->setTransform(AffineTransform::makeScale(0.7, 0.7));
    scene.container->setCenter({ 380.3, 284.2 });
    const auto direct = [&] { return Compositor::renderTree(*scene.window, 2); };
    // Drawn directly, then from its picture, each time with the shadow
    // kept from the first.
    EXPECT_LE(largestDifference(scene.frame(), direct()), 2);
    ASSERT_TRUE(scene.container->raster());
    const auto& kept = scene.container->raster()->shadows[scene.container->raster()->lastShadow];
    ASSERT_TRUE(kept.valid && !kept.parts.empty());
    const qint64 firstPart = kept.parts.front().image.cacheKey();
    EXPECT_LE(largestDifference(scene.frame(), direct()), 2);
    EXPECT_TRUE(scene.container->raster()->valid);

    // The content changes: drawn again, with the same shadow parts.
    scene.cells[0]->setBackgroundColor(Color::black());
    EXPECT_LE(largestDifference(scene.frame(), direct()), 2);
    EXPECT_LE(largestDifference(scene.frame(), direct()), 2);
    EXPECT_EQ(scene.container->raster()->shadows[scene.container->raster()->lastShadow].parts.front().image.cacheKey(),
              firstPart);

    // Another look (a larger radius) is not taken for the kept one.
    scene.container->setShadowRadius(6);
    EXPECT_LE(largestDifference(scene.frame(), direct()), 2);
    EXPECT_NE(scene.container->raster()->shadows[scene.container->raster()->lastShadow].parts.front().image.cacheKey(),
              firstPart);
}

TEST_F(Compositing, ShadowWhereAZoomingViewWillRestIsKeptDuringTheZoom)
{
    auto clock = kit::testing::useVirtualClock();
    ZoomScene scene;
    scene.container->setShadowColor(Color::black());
    scene.container->setShadowOpacity(0.6);
    scene.container->setShadowRadius(12);
    scene.frame();
    scene.frame();
    View::animate(
        0.35, 0, Animation::CurveEaseInOut,
        [&] {
            scene.container->setTransform(AffineTransform::makeScale(0.7, 0.7));
            scene.container->setCenter({ 380.3, 284.2 });
        },
        nullptr);
    clock.advance(1.0 / 60);
    scene.frame();
    const auto restPart = [&]() -> qint64 {
        for (const auto& kept : scene.container->raster()->shadows)
            if (kept.valid && std::abs(kept.m11 - 1.4) < 1e-9 && !kept.parts.empty())
                return kept.parts.front().image.cacheKey();
        return 0;
    };
    const qint64 early = restPart();
    ASSERT_NE(early, 0) << "kept at the first frame of the zoom";
    while (scene.container->hasAnimations()) {
        clock.advance(1.0 / 60);
        scene.frame();
    }
    for (int frame = 0; frame < 4; ++frame)
        scene.frame();
    EXPECT_EQ(restPart(), early) << "the frames at rest use it";
    EXPECT_FALSE(scene.container->raster()->motion);
    EXPECT_LE(largestDifference(scene.frame(), Compositor::renderTree(*scene.window, 2)), 2);
}

TEST_F(Compositing, ShadowUnderOpaqueSubviewsLooksLikeTheWholeShadow)
{
    Screen::main().setScale(2);
    // A content view moved aside (as the side menu moves it), covered by a
    // bar and a list below it, on whole device pixels. Whether it counts as
    // covered only changes how much of its shadow is filled, never what
    // shows.
    struct Case {
        const char* name;
        double gap; // points left open between the bar and the list
        double barAlpha;
    };
    for (const Case& c : { Case { "bar and list together", 0, 1 }, Case { "a gap between them", 3.5, 1 },
                           Case { "a translucent bar", 0, 0.5 } }) {
        const auto draw = [&](bool claimsOpaque) {
            auto root = View::make(Rect(0, 0, 320, 568));
            root->setBackgroundColor(Color::white());
            auto content = View::make(Rect(140.5, 30, 320, 500));
            content->setShadowOpacity(0.8);
            content->setShadowRadius(6);
            content->setShadowOffset({ 0, -3 });
            QColor bar(40, 80, 160);
            bar.setAlphaF(float(c.barAlpha));
            content->addSubview(FilledView::make(Rect(0, 0, 320, 64), bar, claimsOpaque));
            auto list = View::make(Rect(0, 64 + c.gap, 320, 436 - c.gap));
            list->setBackgroundColor(Color::white());
            content->addSubview(list);
            root->addSubview(content);
            return Compositor::renderTree(*root, 2);
        };
        EXPECT_LE(largestDifference(draw(true), draw(false)), 2) << c.name;
    }
}

namespace {

// A list of rasterized cells (bordered pictures, tilted labels, at
// fractions of a pixel) scrolling under a translucent bar that covers its
// top.
struct ScrollScene {
    std::shared_ptr<Window> window;
    std::shared_ptr<ScrollView> list;
    std::shared_ptr<View> bar;
    std::vector<std::shared_ptr<View>> cells;

    ScrollScene()
    {
        Screen::main().setScale(2);
        window = Window::make(Rect(0, 0, 320, 568));
        window->setBackgroundColor(Color::white());
        window->setRedrawRequestHandler([] {});
        list = ScrollView::make(Rect(0, 44, 320, 524));
        list->setBackgroundColor(Color(0.95, 0.95, 1.0, 1.0));
        list->setContentSize(Size(320, 4000));
        for (int i = 0; i < 40; ++i)
            cells.push_back(cell(Rect(10.3 + 155 * (i % 2), 10.7 + 110 * (i / 2), 145, 100)));
        window->addSubview(list);
        bar = View::make(Rect(0, 0, 320, 64));
        bar->setBackgroundColor(Color(0.2, 0.3, 0.8, 0.7));
        window->addSubview(bar);
    }

    std::shared_ptr<View> cell(const Rect& frame)
    {
        auto c = View::make(frame);
        c->setBackgroundColor(Color::white());
        auto picture = GreenView::make(Rect(4, 4, 60, 92));
        picture->setBorderWidth(2);
        picture->setBorderColor(Color::darkGrey());
        auto label = View::make(Rect(70, 40, 60, 20));
        label->setBackgroundColor(Color::red());
        label->setTransform(AffineTransform::makeRotation(-0.1));
        c->addSubview(picture);
        c->addSubview(label);
        c->setShouldRasterize(true);
        list->addSubview(c);
        return c;
    }

    void scroll(double points) { list->setContentOffset({ 0, list->contentOffset().y + points }); }
};

} // namespace

TEST_F(Compositing, AScrolledListMovesItsPixelsAndDrawsWhatIsNewAsTheTreeSays)
{
    auto clock = kit::testing::useVirtualClock();
    ScrollScene scene;
    struct Step {
        const char* what;
        std::function<void()> change;
        bool moves;
    };
    const Step steps[] = {
        { "scrolled down", [&] { scene.scroll(12); }, true },
        { "scrolled up", [&] { scene.scroll(-30); }, true },
        { "scrolled with a cell's colour changed",
          [&] {
              scene.scroll(12);
              scene.cells[3]->setBackgroundColor(Color::black());
          },
          true },
        { "scrolled with a cell moved",
          [&] {
              scene.scroll(12);
              scene.cells[2]->setCenter({ scene.cells[2]->center().x + 3, scene.cells[2]->center().y });
          },
          true },
        { "scrolled with a cell added and one removed",
          [&] {
              scene.scroll(12);
              scene.cell(Rect(100, 300, 100, 100));
              scene.cells[5]->removeFromSuperview();
          },
          true },
        { "scrolled with a cell faded",
          [&] {
              scene.scroll(12);
              scene.cells[4]->setAlpha(0.5);
          },
          true },
        { "scrolled with its indicators shown",
          [&] {
              scene.list->flashScrollIndicators();
              scene.scroll(12);
          },
          true },
        { "scrolled by a fraction of a pixel", [&] { scene.scroll(0.25); }, false },
        { "scrolled by whole pixels from a fraction", [&] { scene.scroll(12); }, true },
        { "scrolled with the bar over it changed",
          [&] {
              scene.scroll(12);
              scene.bar->setAlpha(0.5);
          },
          false },
        { "scrolled with its own background changed",
          [&] {
              scene.scroll(12);
              scene.list->setBackgroundColor(Color(1.0, 0.95, 0.95, 1.0));
          },
          false },
        { "scrolled further than it shows", [&] { scene.scroll(600); }, false },
        { "scrolled with a translucent background",
          [&] {
              scene.scroll(12);
              scene.list->setBackgroundColor(Color(1.0, 1.0, 1.0, 0.5));
          },
          false },
        { "scrolled over a translucent background", [&] { scene.scroll(12); }, false },
    };
    for (const Step& step : steps) {
        scene.window->setNeedsRedraw();
        QImage frame = scene.window->render().copy();
        FrameMemo memo;
        Compositor::rememberFrame(*scene.window, 2, frame, memo);
        step.change();
        scene.window->layoutIfNeeded();
        const QImage whole = Compositor::renderTree(*scene.window, 2);
        EXPECT_EQ(step.moves, Compositor::renderScrolled(*scene.window, 2, frame, memo)) << step.what;
        if (step.moves) {
            EXPECT_LE(largestDifference(frame, whole), 2) << step.what;
        }
        // The window's own frame, made either way, is the tree as it is.
        EXPECT_LE(largestDifference(scene.window->render(), whole), 2) << step.what;
    }
}
