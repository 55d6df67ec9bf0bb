/*
 * Draws a ring track topped by either a progress arc running clockwise from twelve o'clock or,
 * while spinning, a quarter arc that turns. Colors come from per-view tints, falling back to
 * process-wide appearance defaults that return to their initial values with the other screen
 * state. setProgress clamps its input and redraws only on a change. setSpinning starts a repeating
 * 1/30-second timer that advances m_phase and asks for display on each tick; turning spinning off,
 * or destroying the view, invalidates that timer.
 */
#include "kit/ui/CircularProgressView.h"

#include "kit/foundation/ProcessState.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace kit {

namespace {
struct Appearance {
    Color track { Color::white(1.0, 0.3) };
    Color progress { Color::white() };
};
Appearance& appearance()
{
    static Appearance a;
    return a;
}

// Puts the default track and progress colors back when process state is reset at the Screens step.
const ProcessStateReset g_reset_appearance { ResetOrder::Screens, [] { appearance() = {}; } };
} // namespace

std::shared_ptr<CircularProgressView> CircularProgressView::make(const Rect& frame)
{
    auto view = create<CircularProgressView>();
    view->initFrame(frame);
    view->setOpaque(false);
    view->setUserInteractionEnabled(false);
    return view;
}

void CircularProgressView::setProgress(double progress)
{
    // NaN or infinity becomes 0 and anything else is clamped to [0, 1], so 1.4 becomes 1 and −0.2
    // becomes 0.
    progress = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    if (progress == m_progress)
        return;
    m_progress = progress;
    setNeedsDisplay();
}

CircularProgressView::~CircularProgressView()
{
    if (m_timer)
        m_timer->invalidate();
}

void CircularProgressView::setSpinning(bool spinning)
{
    if (spinning == isSpinning())
        return;
    if (!spinning) {
        m_timer->invalidate();
        m_timer.reset();
        setNeedsDisplay();
        return;
    }
    constexpr double kStep = 1.0 / 30;
    // The timer captures only a weak reference, so it does not keep the view alive; the first tick
    // after the view is gone invalidates the timer itself.
    std::weak_ptr<CircularProgressView> weak = std::static_pointer_cast<CircularProgressView>(shared_from_this());
    m_timer = Timer::scheduled(
        kStep, true,
        [weak](Timer& timer) {
            auto self = weak.lock();
            if (!self) {
                timer.invalidate();
                return;
            }
            // Each tick adds kStep / kTurnSeconds of a turn and wraps at 1, so one full turn takes
            // kTurnSeconds at 30 ticks a second.
            self->m_phase = std::fmod(self->m_phase + kStep / kTurnSeconds, 1.0);
            self->setNeedsDisplay();
        },
        RunLoopMode::Common);
    setNeedsDisplay();
}

Color CircularProgressView::trackTintColor() const
{
    return m_track_tint.value_or(appearance().track);
}

void CircularProgressView::setTrackTintColor(std::optional<Color> color)
{
    m_track_tint = color;
    setNeedsDisplay();
}

Color CircularProgressView::progressTintColor() const
{
    return m_progress_tint.value_or(appearance().progress);
}

void CircularProgressView::setProgressTintColor(std::optional<Color> color)
{
    m_progress_tint = color;
    setNeedsDisplay();
}

Color CircularProgressView::appearanceTrackTintColor()
{
    return appearance().track;
}

void CircularProgressView::setAppearanceTrackTintColor(const Color& color)
{
    appearance().track = color;
}

Color CircularProgressView::appearanceProgressTintColor()
{
    return appearance().progress;
}

void CircularProgressView::setAppearanceProgressTintColor(const Color& color)
{
    appearance().progress = color;
}

void CircularProgressView::drawRect(QPainter& painter, const Rect&)
{
    // The pen is centred on the path, so taking one line width off the shorter side keeps the
    // stroke inside the bounds; a 40×30 view gets a ring of side 30 − kLineWidth, centred.
    const double side = std::min(bounds().size.width, bounds().size.height) - kLineWidth;
    if (side <= 0)
        return;
    const QRectF ring(bounds().origin.x + (bounds().size.width - side) / 2,
                      bounds().origin.y + (bounds().size.height - side) / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(trackTintColor().toQColor(), kLineWidth);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ring);
    // Qt counts sixteenths of a degree, anticlockwise from three o'clock.
    if (isSpinning()) {
        pen.setColor(progressTintColor().toQColor());
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // The start angle, 90 − phase·360 degrees, moves clockwise as the phase grows, and the
        // −90° span draws a quarter circle clockwise: at phase 0.25 the arc runs from three
        // o'clock to six o'clock.
        painter.drawArc(ring, int(std::lround((90 - m_phase * 360) * 16)), -90 * 16);
    } else if (m_progress > 0) {
        pen.setColor(progressTintColor().toQColor());
        painter.setPen(pen);
        // The arc starts at twelve o'clock and sweeps clockwise by progress × 360°, so 0.5 draws
        // the right half, down to six o'clock.
        painter.drawArc(ring, 90 * 16, -int(std::lround(m_progress * 360 * 16)));
    }
    painter.restore();
}

} // namespace kit
