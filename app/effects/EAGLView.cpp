#include "app/effects/EAGLView.h"

#include "app/effects/ES1Renderer.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/ProcessState.h"
#include "kit/foundation/Timer.h"
#include "kit/ui/Application.h"

#include <QPainter>

#include <algorithm>

namespace {

// The game loop's clock, shared by every particle view of the process and
// never reset: the first call after a pause catches up at most kMaxCatchUp.
double g_last_frame_time = 0.0;
double g_frame_accumulator = 0.0;

const kit::ProcessStateReset g_reset_game_clock { kit::ResetOrder::Screens, [] {
                                                     g_last_frame_time = 0.0;
                                                     g_frame_accumulator = 0.0;
                                                 } };

} // namespace

std::shared_ptr<EAGLView> EAGLView::make(const kit::Rect& frame)
{
    return make(frame, ES1Renderer::create());
}

std::shared_ptr<EAGLView> EAGLView::make(const kit::Rect& frame, std::unique_ptr<ESRenderer> renderer)
{
    if (!renderer)
        return nullptr;
    auto view = create<EAGLView>();
    view->initFrame(frame);
    view->setOpaque(true);
    view->m_renderer = std::move(renderer);
    return view;
}

EAGLView::~EAGLView()
{
    // The run loop keeps a display link alive until it is invalidated, and
    // its block only holds us weakly.
    if (m_display_link)
        m_display_link->invalidate();
}

void EAGLView::startAnimation()
{
    if (m_animating)
        return;
    std::weak_ptr<EAGLView> weak = std::static_pointer_cast<EAGLView>(shared_from_this());
    m_display_link = kit::DisplayLink::make([weak](kit::DisplayLink&) {
        if (auto self = weak.lock())
            self->gameLoop();
    });
    m_display_link->setFrameInterval(m_animation_frame_interval);
    m_display_link->addToRunLoop(kit::RunLoopMode::Default);
    m_animating = true;
}

void EAGLView::stopAnimation()
{
    if (!m_animating)
        return;
    m_display_link->invalidate();
    m_display_link.reset();
    m_animating = false;
}

void EAGLView::setAnimationFrameInterval(int interval)
{
    if (interval < 1)
        return;
    m_animation_frame_interval = interval;
    if (m_animating) {
        stopAnimation();
        startAnimation();
    }
}

void EAGLView::setMeteorPosition(const kit::Point& position)
{
    m_meteor_position = position;
    m_renderer->setMeteorPosition(position);
}

void EAGLView::gameLoop()
{
    const double now = kit::clock().monotonic();
    double accumulated = std::min(now - g_last_frame_time + g_frame_accumulator, kMaxCatchUp);
    while (accumulated >= kUpdateStep) {
        accumulated -= kUpdateStep;
        m_renderer->updateWithDelta(float(kUpdateStep));
    }
    g_frame_accumulator = accumulated;
    g_last_frame_time = now;
    drawView();
}

void EAGLView::drawView()
{
    if (!applicationIsActive())
        return;
    m_renderer->render();
    setNeedsDisplay();
}

void EAGLView::layoutSubviews()
{
    if (!applicationIsActive())
        return;
    m_renderer->resizeFromLayer(*this);
    drawView();
}

void EAGLView::drawRect(QPainter& painter, const kit::Rect&)
{
    // The newest finished frame: a frame of the window never waits on the
    // renderer's thread.
    const QImage& frame = m_renderer->latestImage();
    // An opaque layer with nothing drawn yet shows black, as the cleared
    // framebuffer would.
    if (frame.isNull()) {
        painter.fillRect(bounds().toQRectF(), Qt::black);
        return;
    }
    painter.drawImage(bounds().toQRectF(), frame);
}

bool EAGLView::applicationIsActive()
{
    auto application = kit::Application::shared();
    return application && application->applicationState() == kit::ApplicationState::Active;
}

double EAGLView::lastFrameTime()
{
    return g_last_frame_time;
}

double EAGLView::frameAccumulator()
{
    return g_frame_accumulator;
}
