#pragma once

#include <QFont>

#include <string>

namespace kit {

// A font by the name the application asks for and a size in points. The
// names map through one table (Font.cpp) to free fonts installed on the
// machine; an unknown name falls back to the system font.
class Font {
public:
    Font() = default;
    static Font named(const std::string& name, double pointSize);
    static Font systemFont(double pointSize);
    static Font boldSystemFont(double pointSize);

    const std::string& name() const { return m_name; }
    double pointSize() const { return m_size; }
    Font withSize(double pointSize) const;

    // The Qt font to draw with, in points (1 point = 1 device-independent
    // pixel; the compositor scales the painter for the display).
    QFont toQFont() const;

    double ascender() const;
    double descender() const; // negative, as on the platform
    double lineHeight() const;

    // Whether the mapped font, or a fallback Qt would pick for it, can draw
    // every character of `text`.
    bool canDraw(const std::string& text) const;

    // Whether `c` falls through the mapped families to the colour emoji
    // font, whose glyphs are pictures with no outline to stroke.
    bool drawsInColour(char32_t c) const;

    bool operator==(const Font& o) const { return m_name == o.m_name && m_size == o.m_size; }

    // The family the table maps `name` to (for tests and diagnostics).
    static std::string mappedFamily(const std::string& name);

private:
    Font(std::string name, double size) : m_name(std::move(name)), m_size(size) { }
    std::string m_name { "System" };
    double m_size { 17 };
};

} // namespace kit
