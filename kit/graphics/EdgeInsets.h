#pragma once

namespace kit {

// Distances inwards from each edge of a rectangle; negative values grow it.
struct EdgeInsets {
    double top { 0 };
    double left { 0 };
    double bottom { 0 };
    double right { 0 };

    constexpr EdgeInsets() = default;
    constexpr EdgeInsets(double t, double l, double b, double r) : top(t), left(l), bottom(b), right(r) { }
    constexpr bool operator==(const EdgeInsets&) const = default;
};

} // namespace kit
