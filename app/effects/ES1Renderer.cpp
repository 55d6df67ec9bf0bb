#include "app/effects/ES1Renderer.h"

#include "kit/foundation/ProcessState.h"
#include "kit/particles/GLESContext.h"
#include "kit/particles/GLESFramebufferFunctions.h"
#include "kit/ui/Screen.h"
#include "kit/ui/View.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Where a fresh meteor emits from until the next position arrives; kept for
// the process, like the scene that feeds it.
kit::ParticleEmitter::Point g_meteor_source { 320, 480 };

const kit::ProcessStateReset g_reset_meteor_source { kit::ResetOrder::Screens, [] { g_meteor_source = { 320, 480 }; } };

} // namespace

std::unique_ptr<ES1Renderer> ES1Renderer::create()
{
    std::unique_ptr<ES1Renderer> renderer(new ES1Renderer);
    renderer->m_context = kit::GLESContext::create();
    if (!renderer->m_context || !renderer->m_context->makeCurrent())
        return nullptr;
    // Blending leaves meaningless alpha in the framebuffer; the view is
    // opaque, so the picture is too.
    renderer->m_context->setOpaque(true);

    const kit::GLESFramebufferFunctions* gl = kit::GLESFramebufferFunctions::get();
    if (!gl)
        return nullptr;
    GLuint framebuffer = 0;
    GLuint renderbuffer = 0;
    gl->createColorTarget(framebuffer, renderbuffer);
    renderer->m_default_framebuffer = framebuffer;
    renderer->m_color_renderbuffer = renderbuffer;

    renderer->initOpenGLES();
    // A missing or unreadable description leaves the background empty; the
    // meteor still draws.
    renderer->m_pe = kit::ParticleEmitter::named("emitter.pex");
    return renderer;
}

ES1Renderer::~ES1Renderer()
{
    if (!m_context)
        return;
    // The emitters' textures and our buffers belong to our context: they
    // are deleted only while it is current.
    const bool current = m_context->isCurrent() || m_context->makeCurrent();
    m_meteor.reset();
    m_pe.reset();
    const kit::GLESFramebufferFunctions* gl = kit::GLESFramebufferFunctions::get();
    if (current && gl)
        gl->deleteColorTarget(m_default_framebuffer, m_color_renderbuffer);
    m_default_framebuffer = 0;
    m_color_renderbuffer = 0;
    if (m_context->isCurrent())
        kit::GLESContext::clearCurrent();
    m_context.reset();
}

bool ES1Renderer::makeCurrent()
{
    // Nothing else in the application draws with GL, so this is normally a
    // no-op; it keeps a second renderer in the same process from drawing
    // into the first one's context.
    return m_context->isCurrent() || m_context->makeCurrent();
}

void ES1Renderer::initOpenGLES()
{
    const kit::Rect screen = kit::Screen::main().bounds();
    kit::ParticleEmitter::prepareDrawing(GLsizei(screen.size.width), GLsizei(screen.size.height));
}

void ES1Renderer::updateWithDelta(float seconds)
{
    if (m_pe)
        m_pe->update(seconds);
    if (m_meteor) {
        m_meteor->update(seconds);
        m_meteor->setSourcePosition(g_meteor_source.x, g_meteor_source.y);
    }
}

bool ES1Renderer::isNoMeteor(const kit::Point& position)
{
    constexpr double none = std::numeric_limits<float>::max();
    return position.x == none || position.y == none;
}

void ES1Renderer::setMeteorPosition(const kit::Point& position)
{
    m_meteor_position = position;
    if (isNoMeteor(position)) {
        // Its texture goes with it, in our context.
        if (m_meteor) {
            makeCurrent();
            m_meteor.reset();
        }
        return;
    }
    if (!m_meteor) {
        // A fresh meteor starts from its usual place; the position given
        // now applies from the next one on.
        g_meteor_source = { 320, 480 };
        m_meteor = kit::ParticleEmitter::named("meteor.pex");
        return;
    }
    g_meteor_source = { float(position.x), float(position.y) };
}

void ES1Renderer::render()
{
    // Nothing to draw into before the first resize gives the drawable
    // storage.
    if (m_backing_width <= 0 || m_backing_height <= 0 || !makeCurrent())
        return;
    glClear(GL_COLOR_BUFFER_BIT);
    if (m_pe)
        m_pe->render();
    if (m_meteor)
        m_meteor->render();
    // Presenting hands the frame to the view; its pixels are read when the
    // view is drawn (presentedImage()).
    m_frame_pending = true;
}

bool ES1Renderer::resizeFromLayer(const kit::View& layer)
{
    const kit::GLESFramebufferFunctions* gl = kit::GLESFramebufferFunctions::get();
    if (!gl || !makeCurrent())
        return false;
    // One pixel per point, matching the viewport set in points.
    const kit::Size size = layer.bounds().size;
    const int width = std::max(1, int(std::lround(size.width)));
    const int height = std::max(1, int(std::lround(size.height)));
    gl->bindRenderbuffer(GL_RENDERBUFFER_OES, m_color_renderbuffer);
    if (m_context->renderbufferStorage(width, height)) {
        GLint w = 0;
        GLint h = 0;
        gl->getRenderbufferParameteriv(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, &w);
        gl->getRenderbufferParameteriv(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_HEIGHT_OES, &h);
        m_backing_width = w;
        m_backing_height = h;
    }
    return gl->checkFramebufferStatus(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES;
}

const QImage& ES1Renderer::presentedImage()
{
    if (!m_context)
        return m_nothing;
    if (m_frame_pending && makeCurrent()) {
        m_frame_pending = false;
        m_context->presentRenderbuffer();
    }
    return m_context->presentedImage();
}

kit::ParticleEmitter::Point ES1Renderer::meteorSourcePosition()
{
    return g_meteor_source;
}
