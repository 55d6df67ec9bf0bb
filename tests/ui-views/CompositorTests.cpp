#include "kit/platform/GuiSetup.h"
#include "kit/ui/Compositor.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Snapshot.h"
#include "kit/ui/Window.h"
#include "tests/support/TestSupport.h"

#include <QPainter>

#include <gtest/gtest.h>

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
