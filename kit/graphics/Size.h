#pragma once

namespace kit {

// A width and a height in points.
struct Size {
    double width { 0 };
    double height { 0 };

    constexpr Size() = default;
    constexpr Size(double w, double h) : width(w), height(h) { }

    constexpr bool isEmpty() const { return width <= 0 || height <= 0; }
    constexpr Size operator*(double f) const { return { width * f, height * f }; }
    constexpr bool operator==(const Size&) const = default;
};

} // namespace kit
