/*
 * Draws a spinner of twelve spokes around the view's centre, each spoke's alpha set by how far it
 * trails the current phase. A repeating timer advances the phase twelve times a second and asks
 * for a redraw. make sizes the view from its style and starts it hidden; startAnimating shows it
 * and creates the timer once, and stopAnimating invalidates and drops the timer, hiding the view
 * when hidesWhenStopped is set. isAnimating is simply whether a timer exists, so visibility and
 * timer state move together.
 */
#include "kit/ui/ActivityIndicatorView.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace kit {

namespace {
constexpr int kSpokes = 12;
// One tick per spoke: 1.0 / 12 ≈ 0.083 s between phase steps, so the bright spoke goes round once
// a second.
constexpr double kTurnSeconds = 1.0;
} // namespace

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorStyle style)
    : m_style(style)
    , m_color(colorForStyle(style))
{
    // Only the spokes are painted, so whatever lies behind shows through, and the spinner takes no
    // user interaction.
    setOpaque(false);
    setUserInteractionEnabled(false);
}

ActivityIndicatorView::~ActivityIndicatorView()
{
    // The timer's closure holds only a weak pointer, but invalidating stops the run loop from
    // firing it again.
    if (m_timer)
        m_timer->invalidate();
}

std::shared_ptr<ActivityIndicatorView> ActivityIndicatorView::make(ActivityIndicatorStyle style)
{
    auto view = create<ActivityIndicatorView>(style);
    view->initFrame(Rect(Point(), sizeForStyle(style)));
    // Hidden at first, which matches the default hidesWhenStopped of true while no timer runs.
    view->setHidden(true);
    return view;
}

Size ActivityIndicatorView::sizeForStyle(ActivityIndicatorStyle style)
{
    // WhiteLarge is 37 by 37; White and Gray are both 20 by 20.
    return style == ActivityIndicatorStyle::WhiteLarge ? Size(37, 37) : Size(20, 20);
}

Color ActivityIndicatorView::colorForStyle(ActivityIndicatorStyle style)
{
    return style == ActivityIndicatorStyle::Gray ? Color::grey() : Color::white();
}

void ActivityIndicatorView::setStyle(ActivityIndicatorStyle style)
{
    m_style = style;
    // A style change overwrites any colour given to setColor; the frame keeps its size.
    m_color = colorForStyle(style);
    setNeedsDisplay();
}

void ActivityIndicatorView::setColor(const Color& color)
{
    m_color = color;
    setNeedsDisplay();
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides)
{
    m_hides_when_stopped = hides;
    // While spinning the view stays shown; the new setting takes effect at stopAnimating.
    if (!isAnimating())
        setHidden(hides);
}

void ActivityIndicatorView::startAnimating()
{
    setHidden(false);
    // A second start only shows the view again, so the phase never advances twice per tick.
    if (m_timer)
        return;
    // Needs the view to be owned by a shared_ptr, as make provides; the weak pointer keeps the
    // timer from holding the view alive.
    std::weak_ptr<ActivityIndicatorView> weak = std::static_pointer_cast<ActivityIndicatorView>(shared_from_this());
    m_timer = Timer::scheduled(
        kTurnSeconds / kSpokes, true,
        [weak](Timer&) {
            if (auto self = weak.lock()) {
                self->m_phase = (self->m_phase + 1) % kSpokes;
                self->setNeedsDisplay();
            }
        },
        RunLoopMode::Common);
}

void ActivityIndicatorView::stopAnimating()
{
    if (m_timer) {
        m_timer->invalidate();
        // Resetting makes isAnimating false; m_phase is kept, so a restart continues from the same
        // spoke.
        m_timer.reset();
    }
    if (m_hides_when_stopped)
        setHidden(true);
}

Size ActivityIndicatorView::sizeThatFits(const Size&) const
{
    return sizeForStyle(m_style);
}

void ActivityIndicatorView::drawRect(QPainter& painter, const Rect&)
{
    const Rect b = bounds();
    // The shorter side sets the radius; an empty view draws nothing.
    const double radius = std::min(b.width(), b.height()) / 2;
    if (radius <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(b.midX(), b.midY());
    QPen pen;
    // The stroke is a fifth of the radius: a 20 by 20 view has radius 10 and a 2-point pen.
    pen.setWidthF(radius * 0.2);
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at the phase is brightest; those behind it fade out.
        const int age = (m_phase - i + kSpokes) % kSpokes;
        // Age 0 keeps the colour's full alpha and age 11 keeps a quarter; with phase 3, spoke 5
        // has age (3 − 5 + 12) % 12 = 10, so alpha × (1 − 0.75 × 10 / 11) ≈ 0.32 × alpha.
        pen.setColor(m_color.withAlpha(m_color.a * (1.0 - 0.75 * age / (kSpokes - 1))).toQColor());
        painter.setPen(pen);
        const double angle = 2 * std::numbers::pi * i / kSpokes;
        const double s = std::sin(angle), c = std::cos(angle);
        // Spoke 0 points straight up (y is −c × r) and later spokes follow clockwise; each runs
        // from half the radius to nine tenths of it.
        painter.drawLine(QPointF(s * radius * 0.5, -c * radius * 0.5), QPointF(s * radius * 0.9, -c * radius * 0.9));
    }
    painter.restore();
}

} // namespace kit
