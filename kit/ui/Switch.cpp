/*
 * Draws and animates an on/off switch. setOn records the state, then either jumps the knob
 * position m_knob straight to 0 or 1, or starts a repeating run-loop timer that slides it there
 * over kSlideSeconds. drawRect paints the track tint and the knob from m_knob on every redraw. A
 * tap arrives through willSendTouchUpInside, which flips the state with animation and then sends
 * ValueChanged. The timer in m_slide is the state shared between setOn and the slide, and setOn
 * stops any running slide before it changes anything.
 */
#include "kit/ui/Switch.h"

#include "kit/foundation/Clock.h"
#include "kit/foundation/Timer.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kit {

namespace {
// Length of one knob slide; the timer divides elapsed time by this to get a 0..1 fraction.
constexpr double kSlideSeconds = 0.2;
}

Switch::Switch()
{
    // The track is rounded and leaves its corners uncovered, so the view does not claim to be
    // opaque.
    setOpaque(false);
}

std::shared_ptr<Switch> Switch::make(const Rect& frame)
{
    auto sw = create<Switch>();
    // The given size is ignored: make(Rect(10, 20, 200, 200)) gives a 51x31 frame at (10, 20).
    sw->initFrame(Rect(frame.origin, kSize));
    return sw;
}

void Switch::setOnTintColor(const Color& color)
{
    m_on_tint = color;
    setNeedsDisplay();
}

void Switch::setOn(bool on, bool animated)
{
    // A slide still running is stopped first, so it cannot keep moving the knob toward the old
    // state after this call.
    if (m_slide) {
        m_slide->invalidate();
        m_slide.reset();
    }
    m_on = on;
    const double target = on ? 1.0 : 0.0;
    // No slide when none is asked for, or when the knob already sits at the target, as with
    // setOn(true, true) on a switch that is fully on.
    if (!animated || m_knob == target) {
        m_knob = target;
        setNeedsDisplay();
        return;
    }
    // The knob slides on the run loop's clock, so the virtual clock moves it
    // in tests; in every mode, as a switch may sit in a scrolling list.
    const double from = m_knob;
    const double start = clock().monotonic();
    // The timer holds only a weak reference, so a scheduled slide does not keep a released switch
    // alive; the timer stops itself once the switch is gone.
    std::weak_ptr<Switch> weak = std::static_pointer_cast<Switch>(shared_from_this());
    m_slide = Timer::scheduled(
        1.0 / 60.0, true,
        [weak, from, target, start](Timer& timer) {
            auto self = weak.lock();
            if (!self) {
                timer.invalidate();
                return;
            }
            // The fraction comes from elapsed time, not from a tick count, so a late tick catches
            // up: 0.1 s into a slide from 0 to 1 puts the knob at 0.5.
            const double t = std::clamp((clock().monotonic() - start) / kSlideSeconds, 0.0, 1.0);
            self->m_knob = from + (target - from) * t;
            self->setNeedsDisplay();
            // At the end the timer stops and the switch drops it, so m_slide is empty whenever no
            // slide is running.
            if (t >= 1.0) {
                timer.invalidate();
                self->m_slide.reset();
            }
        },
        RunLoopMode::Common);
}

void Switch::willSendTouchUpInside()
{
    // The state changes before the event is sent, so action handlers read the new isOn.
    setOn(!m_on, true);
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void Switch::drawRect(QPainter& painter, const Rect&)
{
    const Rect b = bounds();
    const double h = b.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Track: grey outline when off, filled with the tint as the knob moves on.
    QPainterPath track;
    track.addRoundedRect(b.insetBy(0.5, 0.5).toQRectF(), h / 2 - 0.5, h / 2 - 0.5);
    painter.fillPath(track, QColor(255, 255, 255));
    // The tint's alpha scales with the knob position, so the fill fades in as the knob moves: at
    // m_knob 0.5, an opaque tint is drawn at half alpha.
    Color fill = m_on_tint.withAlpha(m_on_tint.a * m_knob);
    painter.fillPath(track, fill.toQColor());
    painter.setPen(QPen(Color::white(0.9, 1).toQColor(), 1.0));
    painter.drawPath(track);
    // Knob with a soft edge.
    const double d = h - 4;
    // The knob keeps 2 points from each edge; with the 51x31 size, d is 27 and x moves 20 points
    // from off to on.
    const double x = b.x() + 2 + (b.width() - 4 - d) * m_knob;
    const QRectF knob(x, b.y() + 2, d, d);
    painter.setPen(QPen(Color::white(0.75, 1).toQColor(), 0.5));
    painter.setBrush(QColor(255, 255, 255));
    painter.drawEllipse(knob);
    // When disabled, a half-transparent white wash over the track dims the switch.
    if (!isEnabled())
        painter.fillPath(track, Color::white(1, 0.5).toQColor());
    painter.restore();
}

} // namespace kit
