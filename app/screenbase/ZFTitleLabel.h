#pragma once

#include "app/screenbase/ZFInsetLabel.h"

#include <memory>

// The orange title in the navigation bar of the content screens, the comic
// viewer and the news post page.
class ZFTitleLabel : public ZFInsetLabel {
public:
    static std::shared_ptr<ZFTitleLabel> make(const kit::Rect& frame = {});

    static constexpr kit::Color kTitleColor = kit::Color::rgb255(230, 138, 27);

protected:
    ZFTitleLabel() = default;
};
