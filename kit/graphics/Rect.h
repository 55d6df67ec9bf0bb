/*
 * Declares the Rect value type, an origin plus a size in points, with accessors, set operations,
 * insetting and conversion to QRectF. The bound queries and set operations are defined out of
 * line.
 */
#pragma once

#include "kit/graphics/EdgeInsets.h"
#include "kit/graphics/Point.h"
#include "kit/graphics/Size.h"

#include <QRectF>

namespace kit {

// An origin and a size in points. Rectangles with negative sizes are
// standardised by the operations that care (contains, intersection, union).
struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point o, Size s) : origin(o), size(s) { }
    constexpr Rect(double x, double y, double w, double h) : origin(x, y), size(w, h) { }

    constexpr double x() const { return origin.x; }
    constexpr double y() const { return origin.y; }
    constexpr double width() const { return size.width; }
    constexpr double height() const { return size.height; }
    double minX() const;
    double minY() const;
    double maxX() const;
    double maxY() const;
    // midX and midY use the raw origin and size, which still gives the centre for a negative
    // width: x 10 with width -4 gives 8.
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    Point center() const { return { midX(), midY() }; }

    // A zero or negative width or height counts as empty.
    bool isEmpty() const { return size.width <= 0 || size.height <= 0; }
    Rect standardized() const;
    // Half-open: the right and bottom edges are outside.
    bool contains(const Point& p) const;
    bool contains(const Rect& r) const;
    bool intersects(const Rect& r) const;
    Rect intersection(const Rect& r) const; // empty Rect() when disjoint
    Rect united(const Rect& r) const;
    Rect offsetBy(double dx, double dy) const { return { origin.x + dx, origin.y + dy, size.width, size.height }; }
    // Shrinks by dx on both sides: insetBy(2, 0) on width 10 gives width 6; negative values grow
    // the rectangle.
    Rect insetBy(double dx, double dy) const
    {
        return { origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy };
    }
    Rect inset(const EdgeInsets& e) const;
    Rect integral() const;

    // Origin and size are passed through without standardising.
    QRectF toQRectF() const { return QRectF(origin.x, origin.y, size.width, size.height); }
    static Rect fromQRectF(const QRectF& r) { return { r.x(), r.y(), r.width(), r.height() }; }

    constexpr bool operator==(const Rect&) const = default;
};

} // namespace kit
