#pragma once

#include "kit/ui/Control.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

#include <map>
#include <optional>
#include <string>

namespace kit {

// A push button with a title, title colours, a title shadow colour and an
// image per control state. A state without its own value shows the normal
// state's. Image and title sit side by side, centred in the bounds.
class Button : public Control {
public:
    static std::shared_ptr<Button> make(const Rect& frame = {});

    std::optional<std::string> titleForState(ControlState state) const;
    void setTitle(std::optional<std::string> title, ControlState state);
    std::optional<Color> titleColorForState(ControlState state) const;
    void setTitleColor(std::optional<Color> color, ControlState state);
    std::optional<Color> titleShadowColorForState(ControlState state) const;
    void setTitleShadowColor(std::optional<Color> color, ControlState state);
    std::shared_ptr<Image> imageForState(ControlState state) const;
    void setImage(std::shared_ptr<Image> image, ControlState state);
    std::shared_ptr<Image> backgroundImageForState(ControlState state) const;
    void setBackgroundImage(std::shared_ptr<Image> image, ControlState state);

    // What the current state shows.
    std::optional<std::string> currentTitle() const { return titleForState(state()); }
    std::shared_ptr<Image> currentImage() const { return imageForState(state()); }

    // The title's font and shadow offset are set here; its text and colours
    // come from the per-state values above.
    const std::shared_ptr<Label>& titleLabel() const { return m_title_label; }
    const std::shared_ptr<ImageView>& imageView() const { return m_image_view; }

    const EdgeInsets& contentEdgeInsets() const { return m_content_insets; }
    void setContentEdgeInsets(const EdgeInsets& insets);
    // Darkens the image while the button is highlighted.
    bool adjustsImageWhenHighlighted() const { return m_adjusts_image; }
    void setAdjustsImageWhenHighlighted(bool on) { m_adjusts_image = on; }

    Size sizeThatFits(const Size& size) const override;
    void layoutSubviews() override;
    void drawRect(QPainter& painter, const Rect& rect) override;
    bool drawsContent() const override { return true; }

protected:
    Button();
    void stateDidChange() override;

private:
    template<typename T>
    static T lookup(const std::map<ControlState, T>& values, ControlState state);
    void refreshContent();
    Size contentSize() const;

    std::map<ControlState, std::optional<std::string>> m_titles;
    std::map<ControlState, std::optional<Color>> m_title_colors;
    std::map<ControlState, std::optional<Color>> m_shadow_colors;
    std::map<ControlState, std::shared_ptr<Image>> m_images;
    std::map<ControlState, std::shared_ptr<Image>> m_background_images;
    std::shared_ptr<Label> m_title_label;
    std::shared_ptr<ImageView> m_image_view;
    EdgeInsets m_content_insets;
    bool m_adjusts_image { true };
};

} // namespace kit
