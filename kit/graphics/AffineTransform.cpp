/*
 * Builds and combines 2D affine transforms and maps points and rectangles through them, using the
 * header's row-vector layout. Rotation and the inverse are formed directly from the six
 * coefficients. concat multiplies two matrices so that *this acts first. apply(Rect) maps the four
 * corners and keeps their bounding box.
 */
#include "kit/graphics/AffineTransform.h"

#include <algorithm>
#include <cmath>

namespace kit {

AffineTransform AffineTransform::makeRotation(double radians)
{
    double s = std::sin(radians);
    double c = std::cos(radians);
    // With this layout a positive angle turns the x axis towards +y: for π/2, (1, 0) maps to (0,
    // 1).
    return { c, s, -s, c, 0, 0 };
}

AffineTransform AffineTransform::concat(const AffineTransform& t) const
{
    // Example: translation(5, 0).concat(scale(2, 2)) gives a = 2 and tx = 5·2 = 10, so (1, 0) goes
    // to (6, 0) and then to (12, 0).
    return {
        a * t.a + b * t.c, a * t.b + b * t.d,          c * t.a + d * t.c,
        c * t.b + d * t.d, tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty,
    };
}

bool AffineTransform::isInvertible() const
{
    double det = a * d - b * c;
    return std::isfinite(det) && std::fabs(det) > 1e-12;
}

AffineTransform AffineTransform::inverted() const
{
    double det = a * d - b * c;
    // A singular transform comes back unchanged; otherwise scale(2, 4), for instance, has det 8
    // and inverts to a = 0.5, d = 0.25.
    if (!isInvertible())
        return *this;
    double ia = d / det;
    double ib = -b / det;
    double ic = -c / det;
    double id = a / det;
    return { ia, ib, ic, id, -(tx * ia + ty * ic), -(tx * ib + ty * id) };
}

Rect AffineTransform::apply(const Rect& r) const
{
    Rect s = r.standardized();
    // A 10×10 square rotated by 45° has a box about 14.14 wide, larger than the square itself.
    Point p[4] = {
        apply(Point { s.minX(), s.minY() }),
        apply(Point { s.maxX(), s.minY() }),
        apply(Point { s.minX(), s.maxY() }),
        apply(Point { s.maxX(), s.maxY() }),
    };
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const auto& q : p) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    return { x0, y0, x1 - x0, y1 - y0 };
}

bool AffineTransform::approximatelyEquals(const AffineTransform& o, double eps) const
{
    return std::fabs(a - o.a) <= eps && std::fabs(b - o.b) <= eps && std::fabs(c - o.c) <= eps
        && std::fabs(d - o.d) <= eps && std::fabs(tx - o.tx) <= eps && std::fabs(ty - o.ty) <= eps;
}

} // namespace kit
