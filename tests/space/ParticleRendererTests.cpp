// The OpenGL ES renderer of the particle view, drawing for real offscreen:
// the star field, the meteor and its life cycle, and the pixels each leaves.

#include "app/effects/EAGLView.h"
#include "app/effects/ES1Renderer.h"
#include "kit/foundation/Bundle.h"
#include "kit/particles/GLESContext.h"
#include "kit/ui/Screen.h"
#include "kit/ui/View.h"

#include <gtest/gtest.h>

#include <QColor>

#include <limits>

namespace {

constexpr float kNone = std::numeric_limits<float>::max();

// The meteor burns yellow to red; the stars are white with a touch of blue.
// Only fire has much more red than blue.
int firePixelsNear(const QImage& image, double x, double y, double radius)
{
    // Drawing coordinates have y up; the picture's first row is the top.
    const int cx = int(x);
    const int cy = image.height() - int(y);
    int count = 0;
    for (int py = std::max(0, cy - int(radius)); py < std::min(image.height(), cy + int(radius)); ++py)
        for (int px = std::max(0, cx - int(radius)); px < std::min(image.width(), cx + int(radius)); ++px) {
            const QColor c = image.pixelColor(px, py);
            if (c.red() > 120 && c.red() - c.blue() > 80)
                ++count;
        }
    return count;
}

int litPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) > 40)
                ++count;
    return count;
}

class ParticleRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kit::Bundle::setMainForTesting(ZORVANE_RESOURCES_DIR);
        std::string whyNot;
        if (!kit::GLESContext::create(&whyNot))
            GTEST_SKIP() << "no offscreen OpenGL ES 1 here: " << whyNot;
        m_renderer = ES1Renderer::create();
        ASSERT_TRUE(m_renderer);
        m_layer = kit::View::make(kit::Screen::main().bounds());
    }

    void run(int steps)
    {
        for (int i = 0; i < steps; ++i)
            m_renderer->updateWithDelta(float(1.0 / 90.0));
    }

    std::unique_ptr<ES1Renderer> m_renderer;
    std::shared_ptr<kit::View> m_layer;
};

TEST_F(ParticleRendererTest, DrawsTheStarFieldOnceTheDrawableHasStorage)
{
    ASSERT_TRUE(m_renderer->backgroundEmitter());
    run(180);
    m_renderer->render();
    EXPECT_TRUE(m_renderer->presentedImage().isNull()) << "nothing to draw into before the first resize";

    ASSERT_TRUE(m_renderer->resizeFromLayer(*m_layer));
    EXPECT_EQ(m_renderer->backingWidth(), 320);
    EXPECT_EQ(m_renderer->backingHeight(), 568);
    m_renderer->render();
    const QImage& frame = m_renderer->presentedImage();
    ASSERT_EQ(frame.size(), QSize(320, 568));
    // The stars' places, sizes and lives are drawn at random: after two
    // seconds some 170 to 400 pixels are lit, a black sky none.
    const int lit = litPixels(frame);
    EXPECT_GT(lit, 50) << "stars";
    EXPECT_LT(lit, 320 * 568 / 2) << "on a black sky";
    EXPECT_EQ(qAlpha(frame.pixel(0, 0)), 255) << "opaque";
    EXPECT_EQ(firePixelsNear(frame, 160, 284, 400), 0) << "no meteor yet";
}

TEST_F(ParticleRendererTest, MeteorIsMadeByTheFirstPositionFollowsTheNextAndGoesAtTheLargestFloat)
{
    ASSERT_TRUE(m_renderer->resizeFromLayer(*m_layer));

    // Setting "no meteor" without one does nothing.
    m_renderer->setMeteorPosition({ kNone, kNone });
    EXPECT_FALSE(m_renderer->meteorEmitter());

    // The first position makes the meteor at its usual place and is not
    // used itself.
    m_renderer->setMeteorPosition({ 100, 100 });
    ASSERT_TRUE(m_renderer->meteorEmitter());
    EXPECT_EQ(ES1Renderer::meteorSourcePosition().x, 320);
    EXPECT_EQ(ES1Renderer::meteorSourcePosition().y, 480);

    // The next one takes effect from the following update step on.
    m_renderer->setMeteorPosition({ 200, 300 });
    EXPECT_EQ(m_renderer->meteorEmitter()->sourcePosition().x, 320);
    run(1);
    EXPECT_EQ(m_renderer->meteorEmitter()->sourcePosition().x, 200);
    EXPECT_EQ(m_renderer->meteorEmitter()->sourcePosition().y, 300);

    run(60);
    m_renderer->render();
    EXPECT_GT(firePixelsNear(m_renderer->presentedImage(), 200, 300, 90), 50);
    EXPECT_EQ(firePixelsNear(m_renderer->presentedImage(), 60, 60, 50), 0) << "only where the meteor is";

    // One coordinate at the largest float is enough to end the meteor.
    m_renderer->setMeteorPosition({ 200, kNone });
    EXPECT_FALSE(m_renderer->meteorEmitter());
    run(1);
    m_renderer->render();
    EXPECT_EQ(firePixelsNear(m_renderer->presentedImage(), 160, 284, 400), 0);

    // A later meteor starts over from its usual place.
    m_renderer->setMeteorPosition({ 50, 50 });
    ASSERT_TRUE(m_renderer->meteorEmitter());
    EXPECT_EQ(ES1Renderer::meteorSourcePosition().x, 320);
}

// The window's frames take the newest finished frame without waiting; a
// frame asked for before a later one is skipped, and the later one shows.
TEST_F(ParticleRendererTest, LatestImageIsTheNewestFinishedFrameAndAskingAgainSkipsTheOlder)
{
    ASSERT_TRUE(m_renderer->resizeFromLayer(*m_layer));
    EXPECT_TRUE(m_renderer->latestImage().isNull()) << "nothing finished yet";
    m_renderer->setMeteorPosition({ 100, 100 });
    m_renderer->setMeteorPosition({ 100, 100 });
    run(60);
    m_renderer->render();
    m_renderer->setMeteorPosition({ kNone, kNone });
    run(1);
    m_renderer->render();
    const QImage shown = m_renderer->presentedImage();
    EXPECT_EQ(firePixelsNear(shown, 100, 100, 90), 0) << "the frame asked for last, without the meteor";
    EXPECT_EQ(m_renderer->latestImage(), shown);
    EXPECT_EQ(m_renderer->latestImage(), shown) << "kept until a newer one is finished";
}

TEST_F(ParticleRendererTest, ViewShowsTheRenderersFrames)
{
    auto view = EAGLView::make(kit::Screen::main().bounds());
    ASSERT_TRUE(view);
    auto& renderer = static_cast<ES1Renderer&>(view->renderer());
    ASSERT_TRUE(renderer.resizeFromLayer(*view));
    view->setMeteorPosition({ 160, 284 });
    view->setMeteorPosition({ 160, 284 });
    for (int i = 0; i < 60; ++i)
        renderer.updateWithDelta(float(1.0 / 90.0));
    renderer.render();
    EXPECT_GT(firePixelsNear(renderer.presentedImage(), 160, 284, 90), 50);
}

} // namespace
