/*
 * Renders emitters into an offscreen OpenGL ES 1 framebuffer and reads the pixels back to check
 * placement, orientation, blending and texture use. SetUp makes a context current and skips the
 * test when none can be created. prepare must run before any emitter draws: it creates a
 * framebuffer of the given size, sets up shared drawing state through prepareDrawing, and clears
 * it. TearDown releases the framebuffer before giving up the context. The last test instead
 * exercises the context's own renderbuffer storage and presentation.
 */
#include "kit/particles/GLESContext.h"
#include "kit/particles/GLESFramebuffer.h"
#include "kit/particles/GLESFramebufferFunctions.h"
#include "kit/particles/ParticleEmitter.h"

#include <gtest/gtest.h>

#include <QColor>

#include <filesystem>
#include <fstream>

namespace {

using kit::GLESContext;
using kit::GLESFramebuffer;
using kit::ParticleEmitter;
using kit::ParticleEmitterConfig;

// Draws as a particle view's renderer does: an orthographic projection in
// points with the origin at the bottom left, blending and texturing on and
// the three client arrays enabled, once, before any emitter draws.
class ParticleRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string whyNot;
        m_context = GLESContext::create(&whyNot);
        if (!m_context)
            GTEST_SKIP() << "no offscreen OpenGL ES 1 here: " << whyNot;
        ASSERT_TRUE(m_context->makeCurrent());
    }

    void prepare(int width, int height)
    {
        m_framebuffer = GLESFramebuffer::create(width, height);
        ASSERT_NE(m_framebuffer, nullptr);
        ParticleEmitter::prepareDrawing(width, height);
        // Clearing gives every test a black picture, so any lit pixel was drawn by an emitter.
        glClear(GL_COLOR_BUFFER_BIT);
    }

    static ParticleEmitterConfig whiteDots(float x, float y, float size)
    {
        ParticleEmitterConfig c;
        c.maxParticles = 90;
        c.particleLifeSpan = 10;
        c.startParticleSize = c.finishParticleSize = size;
        // Copying the start colour to the finish colour and using one size makes each dot look the
        // same all its life. 90 particles over a life of 10 s is 9 a second, so none dies during a
        // test.
        c.finishColor = c.startColor;
        c.sourcePosition = { x, y };
        return c;
    }

    void TearDown() override
    {
        // The framebuffer is released first, while its context is still current.
        m_framebuffer.reset();
        GLESContext::clearCurrent();
    }

    std::unique_ptr<GLESContext> m_context;
    std::unique_ptr<GLESFramebuffer> m_framebuffer;
};

TEST_F(ParticleRender, ParticlesLightUpTheirPlaceInAnUprightPicture)
{
    prepare(64, 48);
    auto c = whiteDots(48, 12, 12); // lower right, y up
    // With a destination factor of one, the dot's colour is added onto the black picture.
    c.blendFuncDestination = GL_ONE;
    ParticleEmitter emitter(c);
    emitter.update(0.2f);
    emitter.render();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // Its own blend function only while it draws.
    GLint source = 0;
    GLint destination = 0;
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
    EXPECT_EQ(source, GL_SRC_ALPHA);
    EXPECT_EQ(destination, GL_ONE_MINUS_SRC_ALPHA);

    const QImage image = m_framebuffer->image();
    ASSERT_EQ(image.size(), QSize(64, 48));
    // Image rows run top down, so the point 12 above the bottom is row 48 - 12 = 36. Row 12 is
    // where an upside-down picture would light it.
    EXPECT_GT(qRed(image.pixel(48, 48 - 12)), 150);
    EXPECT_EQ(image.pixel(48, 12), qRgb(0, 0, 0)); // where it would be upside down
    // A corner far from the source stays black, and the lit pixel must be fully opaque.
    EXPECT_EQ(image.pixel(8, 40), qRgb(0, 0, 0));
    EXPECT_EQ(qAlpha(image.pixel(48, 48 - 12)), 255);
}

TEST_F(ParticleRender, TexturesAreDrawnUprightFromBesideTheDescription)
{
    const auto folder = std::filesystem::path(::testing::TempDir()) / "particle-texture";
    std::filesystem::create_directories(folder);
    // The top 16 rows are red and the rest blue, so the upper half of a dot drawn upright must be
    // red.
    QImage picture(32, 32, QImage::Format_RGBA8888);
    picture.fill(Qt::blue);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            picture.setPixel(x, y, qRgba(255, 0, 0, 255));
    ASSERT_TRUE(picture.save(QString::fromStdString((folder / "halves.png").string())));
    // The description names its texture by a bare file name, which has to be found beside the
    // description rather than in the working directory.
    std::ofstream(folder / "halves.pex") << R"(<particleEmitterConfig>
        <texture name="halves.png"/> <sourcePosition x="32" y="24"/>
        <maxParticles value="90"/> <particleLifeSpan value="10"/>
        <startParticleSize value="40"/> <finishParticleSize value="40"/>
        <finishColor red="1" green="1" blue="1" alpha="1"/>
      </particleEmitterConfig>)";

    prepare(64, 48);
    auto emitter = ParticleEmitter::fromFile(folder / "halves.pex");
    ASSERT_NE(emitter, nullptr);
    emitter->update(0.2f);
    emitter->render();
    const QImage image = m_framebuffer->image();
    // A 40-point dot centred at (32, 24) spans 20 points either way. Rows 12 above and below the
    // centre fall in the red and blue halves.
    const QColor top = image.pixelColor(32, 24 - 12);
    const QColor bottom = image.pixelColor(32, 24 + 12);
    EXPECT_GT(top.red(), 200);
    EXPECT_LT(top.blue(), 50);
    EXPECT_GT(bottom.blue(), 200);
    EXPECT_LT(bottom.red(), 50);
}

TEST_F(ParticleRender, TheSceneEmittersDrawOnAPhoneScreen)
{
    prepare(320, 480);
    auto stars = ParticleEmitter::named("emitter.pex");
    auto meteor = ParticleEmitter::named("meteor.pex");
    ASSERT_TRUE(stars && meteor);
    meteor->setSourcePosition(160, 240);
    // 90 steps of 1/90 s run both emitters for one second.
    for (int i = 0; i < 90; ++i) {
        stars->update(1.0f / 90);
        meteor->update(1.0f / 90);
    }
    stars->render();
    meteor->render();
    const QImage image = m_framebuffer->image();
    int lit = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            lit += qGray(image.pixel(x, y)) > 40;
    // More than 200 pixels brighter than grey level 40 across the screen shows that the emitters
    // reached the picture.
    EXPECT_GT(lit, 200);
    // The trail glows around the meteor's source.
    EXPECT_GT(qRed(image.pixel(160, 240)), 100);
}

// The path a renderer with a framebuffer of its own takes: storage as a
// drawable would give it, drawing, then presenting into an image.
TEST_F(ParticleRender, ContextGivesStorageAndPresentsTheBoundRenderbuffer)
{
    const auto* gl = kit::GLESFramebufferFunctions::get();
    ASSERT_NE(gl, nullptr);
    GLuint framebuffer = 0;
    GLuint renderbuffer = 0;
    // The test binds its own framebuffer and renderbuffer, so the storage request below applies to
    // this renderbuffer.
    gl->genFramebuffers(1, &framebuffer);
    gl->genRenderbuffers(1, &renderbuffer);
    gl->bindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer);
    gl->bindRenderbuffer(GL_RENDERBUFFER_OES, renderbuffer);
    gl->framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, renderbuffer);

    // A zero width and a height of 2^30 must both be refused before 30 by 20 is accepted.
    EXPECT_FALSE(m_context->renderbufferStorage(0, 20));
    EXPECT_FALSE(m_context->renderbufferStorage(30, 1 << 30));
    ASSERT_TRUE(m_context->renderbufferStorage(30, 20));
    GLint width = 0;
    gl->getRenderbufferParameteriv(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, &width);
    EXPECT_EQ(width, 30);
    EXPECT_EQ(gl->checkFramebufferStatus(GL_FRAMEBUFFER_OES), GLenum(GL_FRAMEBUFFER_COMPLETE_OES));

    // Half-transparent blue: opaque contexts show it fully opaque.
    glClearColor(0, 0, 0.5f, 0.5f);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(m_context->presentRenderbuffer());
    const QImage& opaque = m_context->presentedImage();
    ASSERT_EQ(opaque.size(), QSize(30, 20));
    // A blue of 0.5 becomes 128 in an 8-bit channel. An opaque context reports alpha as 255, hence
    // the qRgb comparison.
    EXPECT_EQ(opaque.pixel(0, 0), qRgb(0, 0, 128));
    EXPECT_EQ(opaque.pixel(29, 19), qRgb(0, 0, 128));

    m_context->setOpaque(false);
    ASSERT_TRUE(m_context->presentRenderbuffer());
    EXPECT_EQ(qAlpha(m_context->presentedImage().pixel(5, 5)), 128);

    // Without a current context, presenting fails yet the last presented image is kept. Making the
    // context current again lets the deletes reach the objects created in it.
    GLESContext::clearCurrent();
    EXPECT_FALSE(m_context->isCurrent());
    EXPECT_FALSE(m_context->presentRenderbuffer());
    EXPECT_EQ(m_context->presentedImage().size(), QSize(30, 20));
    ASSERT_TRUE(m_context->makeCurrent());
    gl->deleteFramebuffers(1, &framebuffer);
    gl->deleteRenderbuffers(1, &renderbuffer);
}

} // namespace
