/*
 * Implements the Rect operations on top of minX/minY/maxX/maxY. These compare the origin with the
 * far edge, so negative sizes still give the right bounds.
 */
#include "kit/graphics/Rect.h"

#include <algorithm>
#include <cmath>

namespace kit {

double Rect::minX() const
{
    // Example: x 10 and width -4 give minX 6 and maxX 10.
    return std::min(origin.x, origin.x + size.width);
}
double Rect::minY() const
{
    return std::min(origin.y, origin.y + size.height);
}
double Rect::maxX() const
{
    return std::max(origin.x, origin.x + size.width);
}
double Rect::maxY() const
{
    return std::max(origin.y, origin.y + size.height);
}

Rect Rect::standardized() const
{
    return { minX(), minY(), maxX() - minX(), maxY() - minY() };
}

bool Rect::contains(const Point& p) const
{
    // Half-open: a point on the right or bottom edge is outside, so two abutting rectangles never
    // both contain it.
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

bool Rect::contains(const Rect& r) const
{
    Rect s = r.standardized();
    // Edges may coincide, so a rectangle contains itself.
    return s.minX() >= minX() && s.maxX() <= maxX() && s.minY() >= minY() && s.maxY() <= maxY();
}

bool Rect::intersects(const Rect& r) const
{
    return !intersection(r).isEmpty();
}

Rect Rect::intersection(const Rect& r) const
{
    double x0 = std::max(minX(), r.minX());
    double y0 = std::max(minY(), r.minY());
    double x1 = std::min(maxX(), r.maxX());
    double y1 = std::min(maxY(), r.maxY());
    // Rectangles that only touch share no area and give Rect().
    if (x1 <= x0 || y1 <= y0)
        return {};
    return { x0, y0, x1 - x0, y1 - y0 };
}

Rect Rect::united(const Rect& r) const
{
    // Empty operands, including ones with a negative size, are ignored rather than widening the
    // union.
    if (r.isEmpty())
        return standardized();
    if (isEmpty())
        return r.standardized();
    double x0 = std::min(minX(), r.minX());
    double y0 = std::min(minY(), r.minY());
    double x1 = std::max(maxX(), r.maxX());
    double y1 = std::max(maxY(), r.maxY());
    return { x0, y0, x1 - x0, y1 - y0 };
}

Rect Rect::inset(const EdgeInsets& e) const
{
    return { origin.x + e.left, origin.y + e.top, size.width - e.left - e.right, size.height - e.top - e.bottom };
}

Rect Rect::integral() const
{
    // Rounds outwards: (0.5, 0.5, 1, 1) becomes (0, 0, 2, 2).
    Rect s = standardized();
    double x0 = std::floor(s.minX());
    double y0 = std::floor(s.minY());
    double x1 = std::ceil(s.maxX());
    double y1 = std::ceil(s.maxY());
    return { x0, y0, x1 - x0, y1 - y0 };
}

} // namespace kit
