#pragma once

#include <functional>

#include "kit/graphics/Color.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/Size.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace kit {

struct TextShadow {
    Color color { 0, 0, 0, 1.0 / 3 };
    Size offset { 0, -3 };
    double blurRadius { 0 };
    bool operator==(const TextShadow&) const = default;
};

// The attributes of a run of text; unset ones take the drawer's defaults.
// A positive strokeWidth outlines the glyphs without filling them, a
// negative one fills and outlines (the platform's convention, in percent of
// the font size).
struct TextAttributes {
    std::optional<Font> font {};
    std::optional<Color> foregroundColor {};
    std::optional<Color> backgroundColor {};
    std::optional<TextShadow> shadow {};
    std::optional<Color> strokeColor {};
    std::optional<double> strokeWidth {};
    std::optional<std::string> link {};

    // Attributes set in `over` win.
    TextAttributes merged(const TextAttributes& over) const;
    bool operator==(const TextAttributes&) const = default;
};

// Text with attributes over ranges. Indexes and lengths count UTF-16 code
// units, as ranges in the rest of the application do.
class AttributedString {
public:
    struct Run {
        int start { 0 };
        int length { 0 };
        TextAttributes attributes;
    };

    AttributedString() = default;
    explicit AttributedString(const std::string& text, const TextAttributes& attributes = {});

    std::string string() const { return m_text.toStdString(); }
    const QString& qstring() const { return m_text; }
    int length() const { return int(m_text.size()); }
    bool isEmpty() const { return m_text.isEmpty(); }

    void append(const AttributedString& other);
    void append(const std::string& text, const TextAttributes& attributes = {});
    // Merges `attributes` into the range; out-of-range parts are ignored.
    void addAttributes(const TextAttributes& attributes, int start, int length);
    void setAttributes(const TextAttributes& attributes, int start, int length);
    TextAttributes attributesAt(int index) const;

    // Maximal runs of equal attributes, covering the whole text in order.
    const std::vector<Run>& runs() const { return m_runs; }

    bool operator==(const AttributedString& o) const;

private:
    void normalise();
    void restyle(int start, int length, const std::function<TextAttributes(const TextAttributes&)>& style);
    QString m_text;
    std::vector<Run> m_runs;
};

} // namespace kit
