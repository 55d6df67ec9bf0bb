/*
 * Builds a row control from three subviews: a non-interactive white rounded background, a centred
 * icon and a one-line grey label. make sets the frame and the left padding before initView creates
 * the subviews. Every later change to the size, icon or padding goes through updateLayout.
 * updateLayout places the icon as a square as tall as the row at the left padding, and gives the
 * label the rest of the width.
 */
#include "app/screenbase/ZFDropDownItem.h"

#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

std::shared_ptr<ZFDropDownItem> ZFDropDownItem::make(const kit::Rect& frame)
{
    auto item = create<ZFDropDownItem>();
    item->initFrame(frame);
    // Set before initView, so its first updateLayout already places the subviews with this
    // padding.
    item->m_padding_left = 5;
    item->initView();
    return item;
}

void ZFDropDownItem::initView()
{
    m_bg_view = kit::View::make(bounds());
    m_bg_view->setUserInteractionEnabled(false);
    m_bg_view->setBackgroundColor(kit::Color::white());
    m_bg_view->setCornerRadius(8);
    m_bg_view->setShouldRasterize(true);
    addSubview(m_bg_view);

    m_icon_image_view = kit::ImageView::make();
    m_icon_image_view->setContentMode(kit::ContentMode::Center);
    addSubview(m_icon_image_view);

    m_text_label = kit::Label::make();
    m_text_label->setNumberOfLines(1);
    m_text_label->setTextColor(kit::Color::grey());
    addSubview(m_text_label);

    updateLayout();
}

void ZFDropDownItem::layoutSubviews()
{
    kit::Control::layoutSubviews();
    if (m_bg_view)
        m_bg_view->setFrame(bounds());
    updateLayout();
}

void ZFDropDownItem::updateLayout()
{
    const double w = bounds().width();
    const double h = bounds().height();
    if (m_icon_image_view)
        m_icon_image_view->setFrame({ m_padding_left, 0, h, h });
    if (!m_text_label)
        return;
    // The text starts after the icon only when an icon image is set. In a 40-point-high row with
    // padding 5, the label starts at 45 with an icon and at 5 without; the icon view keeps its
    // square frame either way.
    const double left = m_icon_image ? m_padding_left + h : m_padding_left;
    m_text_label->setFrame({ left, 0, w - left, h });
}

void ZFDropDownItem::setIconImage(std::shared_ptr<kit::Image> image)
{
    m_icon_image = std::move(image);
    if (m_icon_image_view)
        m_icon_image_view->setImage(m_icon_image);
    updateLayout();
}

void ZFDropDownItem::setText(const std::string& text)
{
    m_text = text;
    if (m_text_label)
        m_text_label->setText(text);
}

void ZFDropDownItem::setPaddingLeft(double padding)
{
    m_padding_left = padding;
    updateLayout();
}

std::shared_ptr<ZFDropDownItem> ZFDropDownItem::copy() const
{
    // make() gives a zero frame, so the copy lays out against empty bounds until it gets a frame
    // of its own.
    auto item = make();
    item->setIndex(m_index);
    item->setIconImage(m_icon_image);
    item->setObject(m_object);
    item->setText(m_text);
    item->setPaddingLeft(m_padding_left);
    return item;
}
