/*
 * Holds a 2D point value with component-wise arithmetic and exact equality.
 */
#pragma once

#include <cmath>

namespace kit {

// A position in points (not pixels); y grows downwards.
struct Point {
    double x { 0 };
    double y { 0 };

    constexpr Point() = default;
    constexpr Point(double x_, double y_) : x(x_), y(y_) { }

    constexpr Point operator+(const Point& o) const { return { x + o.x, y + o.y }; }
    constexpr Point operator-(const Point& o) const { return { x - o.x, y - o.y }; }
    constexpr Point operator*(double f) const { return { x * f, y * f }; }
    constexpr bool operator==(const Point&) const = default;
    // std::hypot avoids overflow in the squares; the distance from (0, 0) to (3, 4) is 5.
    double distanceTo(const Point& o) const { return std::hypot(x - o.x, y - o.y); }
};

} // namespace kit
