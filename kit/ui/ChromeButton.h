#pragma once

#include "kit/graphics/AttributedString.h"
#include "kit/graphics/TextDrawing.h"
#include "kit/ui/Control.h"

#include <memory>
#include <string>

namespace kit {

// The text buttons of bars, alerts and action sheets: one line of styled
// text that dims while pressed. With user interaction off it serves as a
// plain title.
class ChromeButton : public Control {
public:
    static std::shared_ptr<ChromeButton> make(const std::string& title, const TextAttributes& attributes,
                                              TextAlignment alignment = TextAlignment::Center);

    const std::string& title() const { return m_title; }
    void setTitle(const std::string& title, const TextAttributes& attributes);
    const TextAttributes& attributes() const { return m_attributes; }
    TextAlignment alignment() const { return m_alignment; }
    void setAlignment(TextAlignment alignment);
    // Draws a back chevron before the title.
    void setShowsBackChevron(bool on);
    bool showsBackChevron() const { return m_chevron; }
    // Fills the background while pressed (alert and sheet rows) instead of
    // dimming the text (bar buttons).
    void setHighlightColor(std::optional<Color> color) { m_highlight_color = color; }

    Size sizeThatFits(const Size& size) const override;
    void drawRect(QPainter& painter, const Rect& rect) override;
    bool drawsContent() const override { return true; }

protected:
    ChromeButton() = default;
    void stateDidChange() override { setNeedsDisplay(); }

private:
    TextStyle style() const;

    std::string m_title;
    TextAttributes m_attributes;
    TextAlignment m_alignment { TextAlignment::Center };
    bool m_chevron { false };
    std::optional<Color> m_highlight_color;
};

} // namespace kit
