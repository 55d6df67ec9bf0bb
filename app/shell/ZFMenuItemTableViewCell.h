#pragma once

#include "kit/graphics/Font.h"
#include "kit/ui/TableViewCell.h"

#include <memory>
#include <string>

// A row of the side menu: its title painted three times, one layer over the
// other, for white lettering with a soft drop shadow and a dark outline.
// A touched row dims until the touch ends.
class ZFMenuItemTableViewCell : public kit::TableViewCell {
public:
    static constexpr double kTouchedAlpha = 0.7;

    static std::shared_ptr<ZFMenuItemTableViewCell> make(kit::TableViewCellStyle style,
                                                         const std::string& reuseIdentifier);

    const std::string& text() const { return m_text; }
    void setText(const std::string& text);
    const kit::Font& font() const { return m_font; }
    void setFont(const kit::Font& font);

    const std::shared_ptr<kit::Label>& foregroundLabel() const { return m_foreground_label; }
    void setForegroundLabel(std::shared_ptr<kit::Label> label) { m_foreground_label = std::move(label); }
    const std::shared_ptr<kit::Label>& midgroundLabel() const { return m_midground_label; }
    void setMidgroundLabel(std::shared_ptr<kit::Label> label) { m_midground_label = std::move(label); }
    const std::shared_ptr<kit::Label>& backgroundLabel() const { return m_background_label; }
    void setBackgroundLabel(std::shared_ptr<kit::Label> label) { m_background_label = std::move(label); }

    void touchesBegan(const kit::TouchSet& touches, const kit::Event& event) override;
    void touchesEnded(const kit::TouchSet& touches, const kit::Event& event) override;
    void touchesCancelled(const kit::TouchSet& touches, const kit::Event& event) override;

protected:
    ZFMenuItemTableViewCell() = default;

private:
    std::shared_ptr<kit::Label> makeLayer(const kit::Color& textColor);

    std::shared_ptr<kit::Label> m_foreground_label;
    std::shared_ptr<kit::Label> m_midground_label;
    std::shared_ptr<kit::Label> m_background_label;
    std::string m_text;
    kit::Font m_font;
};
