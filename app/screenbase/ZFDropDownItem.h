#pragma once

#include "kit/graphics/Image.h"
#include "kit/ui/Control.h"

#include <any>
#include <cstdint>
#include <memory>
#include <string>

namespace kit {
class ImageView;
class Label;
}

// A small control: an icon and a line of grey text on a white rounded
// background. Nothing in the application makes one yet.
class ZFDropDownItem : public kit::Control {
public:
    static std::shared_ptr<ZFDropDownItem> make(const kit::Rect& frame = {});

    const std::shared_ptr<kit::ImageView>& iconImageView() const { return m_icon_image_view; }
    void setIconImageView(std::shared_ptr<kit::ImageView> view) { m_icon_image_view = std::move(view); }
    const std::shared_ptr<kit::View>& bgView() const { return m_bg_view; }
    void setBgView(std::shared_ptr<kit::View> view) { m_bg_view = std::move(view); }
    const std::shared_ptr<kit::Label>& textLabel() const { return m_text_label; }
    void setTextLabel(std::shared_ptr<kit::Label> label) { m_text_label = std::move(label); }

    std::int64_t index() const { return m_index; }
    void setIndex(std::int64_t index) { m_index = index; }
    const std::shared_ptr<kit::Image>& iconImage() const { return m_icon_image; }
    void setIconImage(std::shared_ptr<kit::Image> image);
    const std::any& object() const { return m_object; }
    void setObject(std::any object) { m_object = std::move(object); }
    const std::string& text() const { return m_text; }
    void setText(const std::string& text);
    double paddingLeft() const { return m_padding_left; }
    void setPaddingLeft(double padding);

    // A new item with a zero frame and the same index, icon, object, text
    // and padding.
    std::shared_ptr<ZFDropDownItem> copy() const;

    void updateLayout();
    // A new size moves the background and the icon and text with it.
    void layoutSubviews() override;

protected:
    ZFDropDownItem() = default;
    void initView();

private:
    std::shared_ptr<kit::ImageView> m_icon_image_view;
    std::shared_ptr<kit::View> m_bg_view;
    std::shared_ptr<kit::Label> m_text_label;
    std::int64_t m_index { 0 };
    std::shared_ptr<kit::Image> m_icon_image;
    std::any m_object;
    std::string m_text;
    double m_padding_left { 5 };
};
