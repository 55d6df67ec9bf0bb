#pragma once

#include "kit/graphics/Point.h"
#include "kit/graphics/Rect.h"
#include "kit/graphics/Size.h"

#include <QTransform>

namespace kit {

// A 2D affine transform with the row-vector convention:
//   x' = a*x + c*y + tx,  y' = b*x + d*y + ty.
// concat(t) applies *this first, then t.
struct AffineTransform {
    double a { 1 }, b { 0 }, c { 0 }, d { 1 }, tx { 0 }, ty { 0 };

    constexpr AffineTransform() = default;
    constexpr AffineTransform(double a_, double b_, double c_, double d_, double tx_, double ty_)
        : a(a_)
        , b(b_)
        , c(c_)
        , d(d_)
        , tx(tx_)
        , ty(ty_)
    {
    }

    static constexpr AffineTransform identity() { return {}; }
    static AffineTransform makeRotation(double radians);
    static constexpr AffineTransform makeScale(double sx, double sy) { return { sx, 0, 0, sy, 0, 0 }; }
    static constexpr AffineTransform makeTranslation(double x, double y) { return { 1, 0, 0, 1, x, y }; }

    // Each of these applies the new step before *this, as the phone
    // platform's helpers do: rotate(t, r) turns the coordinates t maps from.
    AffineTransform rotated(double radians) const { return makeRotation(radians).concat(*this); }
    AffineTransform scaled(double sx, double sy) const { return makeScale(sx, sy).concat(*this); }
    AffineTransform translated(double x, double y) const { return makeTranslation(x, y).concat(*this); }

    AffineTransform concat(const AffineTransform& then) const;
    // nullopt-free: a singular transform inverts to itself, as on the platform.
    AffineTransform inverted() const;
    bool isInvertible() const;
    bool isIdentity() const { return *this == identity(); }

    Point apply(const Point& p) const { return { a * p.x + c * p.y + tx, b * p.x + d * p.y + ty }; }
    Size apply(const Size& s) const { return { a * s.width + c * s.height, b * s.width + d * s.height }; }
    // The bounding box of the transformed rectangle.
    Rect apply(const Rect& r) const;

    QTransform toQTransform() const { return QTransform(a, b, c, d, tx, ty); }
    constexpr bool operator==(const AffineTransform&) const = default;
    bool approximatelyEquals(const AffineTransform& o, double eps = 1e-9) const;
};

} // namespace kit
