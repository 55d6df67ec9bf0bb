/*
 * Implements a button whose title, title colour, shadow colour, image and background image are
 * kept in per-state maps. lookup resolves the current control state through a fallback order;
 * refreshContent pushes the resolved values into the title label and image view subviews and asks
 * for layout. layoutSubviews centres image and title side by side inside the content insets, and
 * drawRect stretches the background image over the bounds. Each setter and every state change ends
 * in refreshContent or a redraw, so the shown values follow the state.
 */
#include "kit/ui/Button.h"

#include <QPainter>

#include <algorithm>

namespace kit {

Button::Button()
{
    // Not opaque, so what lies behind the button shows where no background image is drawn.
    setOpaque(false);
}

std::shared_ptr<Button> Button::make(const Rect& frame)
{
    auto button = create<Button>();
    button->initFrame(frame);
    button->m_image_view = ImageView::make();
    button->m_image_view->setContentMode(ContentMode::Center);
    button->m_title_label = Label::make();
    button->m_title_label->setFont(Font::systemFont(15));
    button->m_title_label->setTextAlignment(TextAlignment::Center);
    // The platform's custom button: white title, no shadow until asked.
    button->setTitleColor(Color::white(), ControlStates::Normal);
    button->addSubview(button->m_image_view);
    button->addSubview(button->m_title_label);
    // One refresh after both subviews exist, so the initial state is shown.
    button->refreshContent();
    return button;
}

template<typename T>
T Button::lookup(const std::map<ControlState, T>& values, ControlState state)
{
    // The exact state first; then, for combined states, highlighted or
    // selected alone; then normal.
    for (ControlState s : { state, state & ControlStates::Highlighted, state & ControlStates::Selected,
                            state & ControlStates::Disabled, ControlState(ControlStates::Normal) }) {
        auto it = values.find(s);
        if (it != values.end() && it->second)
            return it->second;
    }
    // Nothing found gives an empty optional or a null image.
    return T();
}

std::optional<std::string> Button::titleForState(ControlState state) const
{
    return lookup(m_titles, state);
}
std::optional<Color> Button::titleColorForState(ControlState state) const
{
    return lookup(m_title_colors, state);
}
std::optional<Color> Button::titleShadowColorForState(ControlState state) const
{
    return lookup(m_shadow_colors, state);
}
std::shared_ptr<Image> Button::imageForState(ControlState state) const
{
    return lookup(m_images, state);
}
std::shared_ptr<Image> Button::backgroundImageForState(ControlState state) const
{
    return lookup(m_background_images, state);
}

void Button::setTitle(std::optional<std::string> title, ControlState state)
{
    m_titles[state] = std::move(title);
    refreshContent();
}

void Button::setTitleColor(std::optional<Color> color, ControlState state)
{
    m_title_colors[state] = color;
    refreshContent();
}

void Button::setTitleShadowColor(std::optional<Color> color, ControlState state)
{
    m_shadow_colors[state] = color;
    refreshContent();
}

void Button::setImage(std::shared_ptr<Image> image, ControlState state)
{
    m_images[state] = std::move(image);
    refreshContent();
}

void Button::setBackgroundImage(std::shared_ptr<Image> image, ControlState state)
{
    m_background_images[state] = std::move(image);
    // Only drawRect reads the background, so a redraw is enough and the subviews stay as they are.
    setNeedsDisplay();
}

void Button::setContentEdgeInsets(const EdgeInsets& insets)
{
    m_content_insets = insets;
    setNeedsLayout();
}

void Button::stateDidChange()
{
    refreshContent();
    setNeedsDisplay();
}

void Button::refreshContent()
{
    // Returns early while the title label does not exist yet.
    if (!m_title_label)
        return;
    const ControlState s = state();
    m_title_label->setText(titleForState(s).value_or(std::string()));
    m_title_label->setTextColor(titleColorForState(s).value_or(Color::white()));
    m_title_label->setShadowColor(titleShadowColorForState(s));
    auto image = imageForState(s);
    m_image_view->setImage(image);
    // A custom button without its own highlighted picture dims its image.
    const bool dim = m_adjusts_image && isHighlighted() && image && !m_images.count(ControlStates::Highlighted);
    m_image_view->setAlpha(dim ? 0.6 : 1.0);
    setNeedsLayout();
}

Size Button::contentSize() const
{
    Size image = m_image_view->image() ? m_image_view->image()->size() : Size();
    Size title = m_title_label->text().empty() ? Size() : m_title_label->sizeThatFits(Size());
    // Widths add and the taller one sets the height: an image of 20 by 20 and a title of 50 by 18
    // give 70 by 20.
    return { image.width + title.width, std::max(image.height, title.height) };
}

Size Button::sizeThatFits(const Size&) const
{
    Size content = contentSize();
    if (auto bg = backgroundImageForState(state()))
        content = { std::max(content.width, bg->size().width), std::max(content.height, bg->size().height) };
    return { content.width + m_content_insets.left + m_content_insets.right,
             content.height + m_content_insets.top + m_content_insets.bottom };
}

void Button::layoutSubviews()
{
    const Rect area = bounds().inset(m_content_insets);
    Size image = m_image_view->image() ? m_image_view->image()->size() : Size();
    Size title = m_title_label->text().empty() ? Size() : m_title_label->sizeThatFits(Size());
    // The title gives way when both do not fit.
    title.width = std::max(0.0, std::min(title.width, area.width() - image.width));
    title.height = std::min(title.height, area.height());
    const double total = image.width + title.width;
    // The image starts at x and the title follows directly to its right, the pair centred on the
    // area.
    const double x = area.midX() - total / 2;
    m_image_view->setFrame(Rect(x, area.midY() - image.height / 2, image.width, image.height));
    m_title_label->setFrame(Rect(x + image.width, area.midY() - title.height / 2, title.width, title.height));
}

void Button::drawRect(QPainter& painter, const Rect&)
{
    auto bg = backgroundImageForState(state());
    // No background image, or an empty one, means nothing is drawn; save and restore leave the
    // painter as it was for later drawing.
    if (!bg || bg->qimage().isNull())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(bounds().toQRectF(), bg->qimage());
    painter.restore();
}

} // namespace kit
