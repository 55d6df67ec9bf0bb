/*
 * Draws the demo's four characters and a night sky with QPainter, using ellipses, rectangles,
 * lines and paths all scaled by one size value so a figure keeps its proportions at any height.
 * Each figure is placed by the point under its feet and grows upwards. The three larger figures
 * fill their body first and then call face() over it, while dot() draws its own eye. bySpeaker()
 * picks a figure from a letter, and moon() and stars() draw the backdrop. No function saves or
 * restores the painter, so the last pen and brush each one sets stay on it.
 */
#include "tools/demodata/Figures.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zorvane::demo {

const QColor Figures::kZorvane { 240, 148, 37 };
const QColor Figures::kPim { 70, 170, 175 };
const QColor Figures::kOssa { 150, 110, 190 };
const QColor Figures::kDot { 230, 70, 90 };
const QColor Figures::kInk { 34, 34, 34 };

namespace {

// Round caps and joins give short strokes such as legs and antennas rounded ends. Callers scale
// the width by size but clamp it to at least 1 pixel, so small figures keep visible lines.
QPen ink(double width)
{
    QPen pen(Figures::kInk, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

} // namespace

void Figures::face(QPainter& p, QPointF c, double s, int mood)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    const double eye = s * 0.16;
    p.drawEllipse(QPointF(c.x() - s * 0.2, c.y()), eye, eye * 1.2);
    p.drawEllipse(QPointF(c.x() + s * 0.2, c.y()), eye, eye * 1.2);
    p.setBrush(kInk);
    // Even moods shift both pupils right by 0.04*s and odd moods shift them left. A negative odd
    // mood gives a remainder of -1, so it also looks left, and in the switch below negative moods
    // fall to the frown.
    const double look = (mood % 2 == 0) ? s * 0.04 : -s * 0.04;
    p.drawEllipse(QPointF(c.x() - s * 0.2 + look, c.y() + eye * 0.2), eye * 0.5, eye * 0.6);
    p.drawEllipse(QPointF(c.x() + s * 0.2 + look, c.y() + eye * 0.2), eye * 0.5, eye * 0.6);
    p.setPen(ink(std::max(1.0, s * 0.05)));
    p.setBrush(Qt::NoBrush);
    const QRectF mouth(c.x() - s * 0.18, c.y() + s * 0.12, s * 0.36, s * 0.24);
    switch (mood % 4) {
    // Qt arc angles are in sixteenths of a degree, counted anticlockwise from three o'clock, so
    // 200 to 340 degrees is the lower curve of the box: a smile.
    case 0: p.drawArc(mouth, 200 * 16, 140 * 16); break; // smile
    case 1: p.drawLine(QPointF(mouth.left(), mouth.center().y()), QPointF(mouth.right(), mouth.center().y())); break;
    case 2:
        p.setBrush(kInk);
        p.drawEllipse(mouth.center(), s * 0.07, s * 0.09);
        break;                                                                   // surprise
    default: p.drawArc(mouth.translated(0, s * 0.12), 20 * 16, 140 * 16); break; // frown
    }
}

// The body circle has radius 0.4*s and is centred 0.42*s above the feet, so it ends 0.02*s above
// the ground and the foot ellipses overlap its bottom. With s = 100 it is 80 pixels wide.
void Figures::zorvane(QPainter& p, QPointF feet, double s, int mood)
{
    // A round orange body with one antenna.
    const QPointF centre(feet.x(), feet.y() - s * 0.42);
    p.setPen(ink(std::max(1.0, s * 0.03)));
    // The antenna starts 0.38*s above the centre, inside the circle, and is drawn before the body
    // so the body's fill hides its lower end.
    p.drawLine(QPointF(centre.x(), centre.y() - s * 0.38), QPointF(centre.x() + s * 0.1, centre.y() - s * 0.58));
    p.setBrush(Qt::yellow);
    p.drawEllipse(QPointF(centre.x() + s * 0.1, centre.y() - s * 0.58), s * 0.06, s * 0.06);
    p.setBrush(kZorvane);
    p.drawEllipse(centre, s * 0.4, s * 0.4);
    p.drawEllipse(QPointF(feet.x() - s * 0.18, feet.y() - s * 0.04), s * 0.12, s * 0.05);
    p.drawEllipse(QPointF(feet.x() + s * 0.18, feet.y() - s * 0.04), s * 0.12, s * 0.05);
    face(p, QPointF(centre.x(), centre.y() - s * 0.05), s * 0.7, mood);
}

void Figures::pim(QPainter& p, QPointF feet, double s, int mood)
{
    // A boxy robot on one wheel.
    p.setPen(ink(std::max(1.0, s * 0.03)));
    p.setBrush(QColor(90, 90, 100));
    // The wheel's top is 0.16*s above the feet and the body's bottom edge is 0.15*s above them, so
    // the body, drawn later, covers a sliver of the wheel.
    p.drawEllipse(QPointF(feet.x(), feet.y() - s * 0.08), s * 0.08, s * 0.08);
    p.setBrush(kPim);
    const QRectF body(feet.x() - s * 0.25, feet.y() - s * 0.6, s * 0.5, s * 0.45);
    p.drawRoundedRect(body, s * 0.05, s * 0.05);
    const QRectF head(feet.x() - s * 0.2, feet.y() - s * 0.95, s * 0.4, s * 0.32);
    p.drawRoundedRect(head, s * 0.06, s * 0.06);
    p.setBrush(QColor(250, 220, 90));
    p.drawRect(QRectF(body.center().x() - s * 0.08, body.center().y() - s * 0.05, s * 0.16, s * 0.1));
    p.drawLine(QPointF(head.center().x(), head.top()), QPointF(head.center().x(), head.top() - s * 0.06));
    face(p, QPointF(head.center().x(), head.center().y() - s * 0.02), s * 0.32, mood);
}

void Figures::ossa(QPainter& p, QPointF feet, double s, int mood)
{
    // A tall purple blob with glasses and a bun.
    p.setPen(ink(std::max(1.0, s * 0.03)));
    p.setBrush(kOssa);
    QPainterPath body;
    body.moveTo(feet.x() - s * 0.3, feet.y());
    body.cubicTo(feet.x() - s * 0.36, feet.y() - s * 0.7, feet.x() - s * 0.2, feet.y() - s * 0.9, feet.x(),
                 feet.y() - s * 0.9);
    body.cubicTo(feet.x() + s * 0.2, feet.y() - s * 0.9, feet.x() + s * 0.36, feet.y() - s * 0.7, feet.x() + s * 0.3,
                 feet.y());
    body.closeSubpath();
    p.drawPath(body);
    p.drawEllipse(QPointF(feet.x(), feet.y() - s * 0.95), s * 0.1, s * 0.08);
    const QPointF eyes(feet.x(), feet.y() - s * 0.62);
    face(p, eyes, s * 0.45, mood);
    // The glasses are unfilled circles drawn after face(), so the eyes show through them. Their
    // ±0.09*s offsets match face()'s eye offsets of 0.2 times 0.45*s.
    p.setBrush(Qt::NoBrush);
    p.setPen(ink(std::max(1.0, s * 0.02)));
    p.drawEllipse(QPointF(eyes.x() - s * 0.09, eyes.y()), s * 0.08, s * 0.08);
    p.drawEllipse(QPointF(eyes.x() + s * 0.09, eyes.y()), s * 0.08, s * 0.08);
}

void Figures::dot(QPainter& p, QPointF feet, double s, int mood)
{
    // A small round bird, half the height of the others.
    const double b = s * 0.5;
    const QPointF centre(feet.x(), feet.y() - b * 0.5);
    p.setPen(ink(std::max(1.0, s * 0.025)));
    p.drawLine(QPointF(feet.x() - b * 0.1, feet.y() - b * 0.1), QPointF(feet.x() - b * 0.1, feet.y()));
    p.drawLine(QPointF(feet.x() + b * 0.1, feet.y() - b * 0.1), QPointF(feet.x() + b * 0.1, feet.y()));
    p.setBrush(kDot);
    p.drawEllipse(centre, b * 0.4, b * 0.38);
    p.setBrush(QColor(250, 200, 60));
    QPolygonF beak;
    beak << QPointF(centre.x() + b * 0.36, centre.y() - b * 0.05)
         << QPointF(centre.x() + b * 0.6, centre.y() + b * 0.02)
         << QPointF(centre.x() + b * 0.36, centre.y() + b * 0.1);
    p.drawPolygon(beak);
    p.setBrush(kDot.darker(130));
    p.drawEllipse(QPointF(centre.x() - b * 0.15, centre.y() + b * 0.08), b * 0.2, b * 0.12);
    // Only mood 2 changes the bird, widening its eye by 0.03*b. There is no wrap here, so mood 6
    // keeps the normal eye.
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(centre.x() + b * 0.16, centre.y() - b * 0.1), b * 0.05 + (mood == 2 ? b * 0.03 : 0),
                  b * 0.06);
}

void Figures::bySpeaker(QPainter& p, char speaker, QPointF feet, double size, int mood)
{
    // Any letter other than P, O or D, including Z, draws the zorvane figure.
    switch (speaker) {
    case 'P': pim(p, feet, size, mood); break;
    case 'O': ossa(p, feet, size, mood); break;
    case 'D': dot(p, feet, size, mood); break;
    default: zorvane(p, feet, size, mood); break;
    }
}

void Figures::moon(QPainter& p, QPointF centre, double r)
{
    p.setPen(Qt::NoPen);
    QRadialGradient glow(centre, r);
    glow.setColorAt(0, QColor(235, 235, 225));
    glow.setColorAt(1, QColor(180, 180, 170));
    p.setBrush(glow);
    p.drawEllipse(centre, r, r);
    p.setBrush(QColor(160, 160, 150));
    p.drawEllipse(QPointF(centre.x() - r * 0.35, centre.y() - r * 0.2), r * 0.18, r * 0.15);
    p.drawEllipse(QPointF(centre.x() + r * 0.3, centre.y() + r * 0.3), r * 0.22, r * 0.18);
    p.drawEllipse(QPointF(centre.x() + r * 0.1, centre.y() - r * 0.5), r * 0.1, r * 0.08);
}

void Figures::stars(QPainter& p, const QRectF& area, int count, unsigned seed)
{
    p.setPen(Qt::NoPen);
    // The state depends only on the seed, so the same seed and count always give the same sky.
    unsigned state = seed * 2654435761u + 1;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    // Each star takes four draws in a fixed order: x, y, radius, then alpha. Changing that order
    // changes every sky. The radius lies between 0.6 and 0.6 + 99/60 = 2.25, and alpha lies
    // between 120 and 255.
    for (int i = 0; i < count; ++i) {
        const double x = area.left() + (next() % 10000) / 10000.0 * area.width();
        const double y = area.top() + (next() % 10000) / 10000.0 * area.height();
        const double r = 0.6 + (next() % 100) / 60.0;
        p.setBrush(QColor(255, 255, 240, 120 + static_cast<int>(next() % 136)));
        p.drawEllipse(QPointF(x, y), r, r);
    }
}

} // namespace zorvane::demo
