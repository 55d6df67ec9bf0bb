#pragma once

#include "kit/graphics/Size.h"

#include <string>

// The page that plays a short, shared by the shorts list and the dashboard.
class ZFShortPlayerPage {
public:
    // One black page holding the player of `destination` (inserted as it
    // stands), sized to `viewSize` rounded to whole points:
    //   page->setContentBlock([page, dest] { return ZFShortPlayerPage::playerPageHTML(page->view()->bounds().size, dest); });
    static std::string playerPageHTML(const kit::Size& viewSize, const std::string& destination);
};
