/*
 * Builds the navigation-bar title: a clear, centred label that stretches with its parent's width,
 * in the named font at size 22 and kTitleColor, with a white shadow one point below the text.
 */
#include "app/screenbase/ZFTitleLabel.h"

std::shared_ptr<ZFTitleLabel> ZFTitleLabel::make(const kit::Rect& frame)
{
    auto label = create<ZFTitleLabel>();
    label->initFrame(frame);
    label->setBackgroundColor(kit::Color::clear());
    label->setTextAlignment(kit::TextAlignment::Center);
    label->setAutoresizingMask(kit::Autoresizing::FlexibleWidth);
    label->setFont(kit::Font::named("CreativeBlock BB", 22));
    label->setTextColor(kTitleColor);
    label->setShadowColor(kit::Color::white());
    label->setTextShadowOffset({ 0, 1 });
    return label;
}
