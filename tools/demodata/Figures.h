#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace zorvane::demo {

// The cast, drawn with plain shapes. Each figure stands on `feet` and is
// about `size` pixels tall; `mood` (0..3) changes the face.
class Figures {
public:
    static void zorvane(QPainter& p, QPointF feet, double size, int mood = 0);
    static void pim(QPainter& p, QPointF feet, double size, int mood = 0);
    static void ossa(QPainter& p, QPointF feet, double size, int mood = 0);
    static void dot(QPainter& p, QPointF feet, double size, int mood = 0);
    // By the speaker letters of the strips: Z, P, O, D.
    static void bySpeaker(QPainter& p, char speaker, QPointF feet, double size, int mood);

    static void moon(QPainter& p, QPointF centre, double radius);
    static void stars(QPainter& p, const QRectF& area, int count, unsigned seed);
    static void face(QPainter& p, QPointF centre, double size, int mood);

    static const QColor kZorvane;
    static const QColor kPim;
    static const QColor kOssa;
    static const QColor kDot;
    static const QColor kInk;
};

} // namespace zorvane::demo
