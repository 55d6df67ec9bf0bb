/*
 * Holds an RGBA colour as four doubles meant to lie in 0..1, with named presets and conversion to
 * and from QColor; all but the QColor conversions are constexpr.
 */
#pragma once

#include <QColor>

namespace kit {

// A colour with components 0..1 (not premultiplied).
struct Color {
    // The default colour is transparent black, since alpha also defaults to 0.
    double r { 0 }, g { 0 }, b { 0 }, a { 0 };

    constexpr Color() = default;
    constexpr Color(double r_, double g_, double b_, double a_ = 1.0) : r(r_), g(g_), b(b_), a(a_) { }

    static constexpr Color rgb255(int r, int g, int b, double alpha = 1.0)
    {
        // Example: rgb255(255, 128, 0) gives r = 1, g ≈ 0.502, b = 0.
        return { r / 255.0, g / 255.0, b / 255.0, alpha };
    }
    static constexpr Color white(double w, double alpha) { return { w, w, w, alpha }; }

    static constexpr Color clear() { return { 0, 0, 0, 0 }; }
    static constexpr Color black() { return { 0, 0, 0, 1 }; }
    static constexpr Color white() { return { 1, 1, 1, 1 }; }
    static constexpr Color grey() { return { 0.5, 0.5, 0.5, 1 }; }
    static constexpr Color lightGrey() { return { 2.0 / 3, 2.0 / 3, 2.0 / 3, 1 }; }
    static constexpr Color darkGrey() { return { 1.0 / 3, 1.0 / 3, 1.0 / 3, 1 }; }
    static constexpr Color red() { return { 1, 0, 0, 1 }; }
    static constexpr Color green() { return { 0, 1, 0, 1 }; }
    static constexpr Color blue() { return { 0, 0, 1, 1 }; }
    static constexpr Color yellow() { return { 1, 1, 0, 1 }; }
    static constexpr Color orange() { return { 1, 0.5, 0, 1 }; }

    constexpr Color withAlpha(double alpha) const { return { r, g, b, alpha }; }
    // Only alpha decides: any colour with alpha 0 or below counts as clear, whatever its r, g and
    // b.
    constexpr bool isClear() const { return a <= 0; }

    // Components are narrowed to float for Qt.
    QColor toQColor() const { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }
    static Color fromQColor(const QColor& c) { return { c.redF(), c.greenF(), c.blueF(), c.alphaF() }; }

    constexpr bool operator==(const Color&) const = default;
};

} // namespace kit
