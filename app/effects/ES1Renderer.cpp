#include "app/effects/ES1Renderer.h"

#include "kit/foundation/DispatchQueue.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/ProcessState.h"
#include "kit/particles/GLESContext.h"
#include "kit/particles/GLESFramebufferFunctions.h"
#include "kit/ui/Screen.h"
#include "kit/ui/View.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <limits>
#include <string>

namespace {

// Where a fresh meteor emits from until the next position arrives; kept for
// the process, like the scene that feeds it. Renderer thread only.
kit::ParticleEmitter::Point g_meteor_source { 320, 480 };

const kit::ProcessStateReset g_reset_meteor_source { kit::ResetOrder::Screens, [] { g_meteor_source = { 320, 480 }; } };
// The one thread every renderer draws on, and on which nothing but our own
// contexts is ever current. Never torn down: renderers may still be let go
// of while the process exits.
const std::shared_ptr<kit::DispatchQueue>& renderQueue()
{
    static const auto* queue = new std::shared_ptr<kit::DispatchQueue>(
        kit::DispatchQueue::createSerial(std::string(kit::kReverseDomain) + ".particles"));
    return *queue;
}

void finishRenderingAtExit();

void logNoSky(const std::string& reason)
{
    qCWarning(kit::logGL).noquote() << "the particle view cannot be made:" << QString::fromStdString(reason)
                                    << "- the space scene plays without its sky";
}

} // namespace

// Everything here is touched on the renderer thread only.
struct ES1Renderer::Drawing {
    std::unique_ptr<kit::GLESContext> context;
    unsigned framebuffer { 0 };
    unsigned renderbuffer { 0 };
    int backingWidth { 0 };
    int backingHeight { 0 };
    std::unique_ptr<kit::ParticleEmitter> pe;
    std::unique_ptr<kit::ParticleEmitter> meteor;
    QImage frame;
    bool framePending { false };
    // The last frame asked for (counted on the main thread): a frame whose
    // turn comes after a later one was asked for is not drawn.
    std::atomic<std::uint64_t> latestAsked { 0 };
    // The newest finished frame, handed to the main thread without waiting
    // for the work queued after it.
    std::mutex handoff;
    QImage finished;
    bool finishedPending { false };
    // A context that stops being usable is reported once, not per frame.
    bool failureLogged { false };

    // Made with its context current, the fixed GL state set and the
    // background emitter loaded; nullptr and `whyNot` when GL is missing.
    static std::unique_ptr<Drawing> make(const kit::Size& screen, std::string& whyNot);

    ~Drawing()
    {
        if (!context)
            return;
        // The emitters' textures and our buffers belong to our context: they
        // are deleted only while it is current.
        const bool current = makeCurrent();
        meteor.reset();
        pe.reset();
        const kit::GLESFramebufferFunctions* gl = kit::GLESFramebufferFunctions::get();
        if (current && gl)
            gl->deleteColorTarget(framebuffer, renderbuffer);
        if (context->isCurrent())
            kit::GLESContext::clearCurrent();
        context.reset();
    }

    // Normally a no-op, since only renderers use this thread; it keeps a
    // second renderer from drawing into the first one's context.
    bool makeCurrent()
    {
        std::string whyNot;
        if (context->isCurrent() || context->makeCurrent(&whyNot))
            return true;
        if (!failureLogged) {
            failureLogged = true;
            qCWarning(kit::logGL).noquote() << "the particle view stops drawing:" << QString::fromStdString(whyNot);
        }
        return false;
    }

    bool resize(int width, int height)
    {
        const kit::GLESFramebufferFunctions* gl = kit::GLESFramebufferFunctions::get();
        if (!gl || !makeCurrent())
            return false;
        gl->bindRenderbuffer(GL_RENDERBUFFER_OES, renderbuffer);
        if (context->renderbufferStorage(width, height)) {
            GLint w = 0;
            GLint h = 0;
            gl->getRenderbufferParameteriv(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, &w);
            gl->getRenderbufferParameteriv(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_HEIGHT_OES, &h);
            backingWidth = w;
            backingHeight = h;
        }
        return gl->checkFramebufferStatus(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES;
    }

    void render()
    {
        // Nothing to draw into before the first resize gives the drawable
        // storage.
        if (backingWidth <= 0 || backingHeight <= 0 || !makeCurrent())
            return;
        glClear(GL_COLOR_BUFFER_BIT);
        if (pe)
            pe->render();
        if (meteor)
            meteor->render();
        if (context->presentRenderbuffer()) {
            frame = context->presentedImage();
            framePending = true;
            std::lock_guard lock(handoff);
            finished = frame;
            finishedPending = true;
        }
        finishRenderingAtExit();
    }
};

std::unique_ptr<ES1Renderer::Drawing> ES1Renderer::Drawing::make(const kit::Size& screen, std::string& whyNot)
{
    auto drawing = std::make_unique<Drawing>();
    drawing->context = kit::GLESContext::create(&whyNot);
    if (!drawing->context)
        return nullptr;
    if (!drawing->context->makeCurrent(&whyNot))
        return nullptr;
    // Blending leaves meaningless alpha in the framebuffer; the view is
    // opaque, so the picture is too.
    drawing->context->setOpaque(true);
    const kit::GLESFramebufferFunctions* gl = kit::GLESFramebufferFunctions::get();
    if (!gl) {
        whyNot = "OpenGL ES 1 lacks framebuffer objects";
        return nullptr;
    }
    GLuint framebuffer = 0;
    GLuint renderbuffer = 0;
    gl->createColorTarget(framebuffer, renderbuffer);
    drawing->framebuffer = framebuffer;
    drawing->renderbuffer = renderbuffer;
    // The fixed state: a projection and viewport of the screen in points.
    kit::ParticleEmitter::prepareDrawing(GLsizei(screen.width), GLsizei(screen.height));
    // A missing or unreadable description leaves the background empty; the
    // meteor still draws.
    drawing->pe = kit::ParticleEmitter::named("emitter.pex");
    return drawing;
}

namespace {

// A renderer made ahead by prepareAhead(); renderer thread only.
std::unique_ptr<ES1Renderer::Drawing> g_prepared;

void finishRendering()
{
    if (renderQueue()->isCurrent()) {
        g_prepared.reset();
        return;
    }
    renderQueue()->sync([] { g_prepared.reset(); });
}

// At exit the GL driver tears its own state down (its threads, caches and
// compiler): the renderer thread must be done with the driver before that.
// The driver registers its teardown while it starts up and draws its first
// frame, so ours is registered after that and runs first.
void finishRenderingAtExit()
{
    static std::once_flag once;
    std::call_once(once, [] { std::atexit(finishRendering); });
}

} // namespace

void ES1Renderer::prepareAhead()
{
    const kit::Size screen = kit::Screen::main().bounds().size;
    renderQueue()->async([screen] {
        if (g_prepared)
            return;
        std::string whyNot;
        auto drawing = Drawing::make(screen, whyNot);
        if (!drawing) {
            logNoSky(whyNot);
            return;
        }
        // One frame, so that the driver has built what drawing needs; then
        // the drawable counts as without storage again until the view sizes
        // it, like a fresh one.
        drawing->resize(std::max(1, int(screen.width)), std::max(1, int(screen.height)));
        drawing->render();
        drawing->backingWidth = 0;
        drawing->backingHeight = 0;
        drawing->frame = QImage();
        drawing->framePending = false;
        {
            std::lock_guard lock(drawing->handoff);
            drawing->finished = QImage();
            drawing->finishedPending = false;
        }
        g_prepared = std::move(drawing);
    });
}

void ES1Renderer::finishWork()
{
    finishRendering();
}

std::unique_ptr<ES1Renderer> ES1Renderer::create()
{
    const kit::Size screen = kit::Screen::main().bounds().size;
    std::unique_ptr<Drawing> drawing;
    std::string whyNot;
    renderQueue()->sync([&] {
        drawing = std::move(g_prepared);
        if (!drawing)
            drawing = Drawing::make(screen, whyNot);
    });
    if (!drawing) {
        logNoSky(whyNot);
        return nullptr;
    }
    return std::unique_ptr<ES1Renderer>(new ES1Renderer(std::move(drawing)));
}

ES1Renderer::ES1Renderer(std::unique_ptr<Drawing> drawing) : m_drawing(std::move(drawing))
{
}

ES1Renderer::~ES1Renderer()
{
    Drawing* drawing = m_drawing.release();
    renderQueue()->sync([drawing] { delete drawing; });
}

void ES1Renderer::updateWithDelta(float seconds)
{
    Drawing* d = m_drawing.get();
    renderQueue()->async([d, seconds] {
        if (d->pe)
            d->pe->update(seconds);
        if (d->meteor) {
            d->meteor->update(seconds);
            d->meteor->setSourcePosition(g_meteor_source.x, g_meteor_source.y);
        }
    });
}

bool ES1Renderer::isNoMeteor(const kit::Point& position)
{
    constexpr double none = std::numeric_limits<float>::max();
    return position.x == none || position.y == none;
}

void ES1Renderer::setMeteorPosition(const kit::Point& position)
{
    m_meteor_position = position;
    Drawing* d = m_drawing.get();
    renderQueue()->async([d, position] {
        if (isNoMeteor(position)) {
            // Its texture goes with it, in our context.
            if (d->meteor) {
                d->makeCurrent();
                d->meteor.reset();
            }
            return;
        }
        if (!d->meteor) {
            // A fresh meteor starts from its usual place; the position given
            // now applies from the next one on.
            g_meteor_source = { 320, 480 };
            d->meteor = kit::ParticleEmitter::named("meteor.pex");
            return;
        }
        g_meteor_source = { float(position.x), float(position.y) };
    });
}

void ES1Renderer::render()
{
    Drawing* d = m_drawing.get();
    const std::uint64_t asked = ++d->latestAsked;
    renderQueue()->async([d, asked] {
        // A later frame is asked for already: it shows newer steps, and a
        // renderer thread behind the display catches up by skipping this.
        if (asked == d->latestAsked.load())
            d->render();
    });
}

bool ES1Renderer::resizeFromLayer(const kit::View& layer)
{
    // One pixel per point, matching the viewport set in points.
    const kit::Size size = layer.bounds().size;
    const int width = std::max(1, int(std::lround(size.width)));
    const int height = std::max(1, int(std::lround(size.height)));
    Drawing* d = m_drawing.get();
    bool complete = false;
    renderQueue()->sync([&] { complete = d->resize(width, height); });
    return complete;
}

const QImage& ES1Renderer::latestImage()
{
    Drawing* d = m_drawing.get();
    std::lock_guard lock(d->handoff);
    if (d->finishedPending) {
        d->finishedPending = false;
        m_latest = d->finished;
    }
    return m_latest;
}

const QImage& ES1Renderer::presentedImage()
{
    Drawing* d = m_drawing.get();
    renderQueue()->sync([&] {
        if (d->framePending) {
            d->framePending = false;
            m_presented = d->frame;
        }
    });
    return m_presented;
}

int ES1Renderer::backingWidth() const
{
    int width = 0;
    renderQueue()->sync([&] { width = m_drawing->backingWidth; });
    return width;
}

int ES1Renderer::backingHeight() const
{
    int height = 0;
    renderQueue()->sync([&] { height = m_drawing->backingHeight; });
    return height;
}

kit::ParticleEmitter* ES1Renderer::backgroundEmitter() const
{
    kit::ParticleEmitter* emitter = nullptr;
    renderQueue()->sync([&] { emitter = m_drawing->pe.get(); });
    return emitter;
}

kit::ParticleEmitter* ES1Renderer::meteorEmitter() const
{
    kit::ParticleEmitter* emitter = nullptr;
    renderQueue()->sync([&] { emitter = m_drawing->meteor.get(); });
    return emitter;
}

kit::ParticleEmitter::Point ES1Renderer::meteorSourcePosition()
{
    kit::ParticleEmitter::Point source;
    renderQueue()->sync([&] { source = g_meteor_source; });
    return source;
}
