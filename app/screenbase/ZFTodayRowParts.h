#pragma once

#include <memory>

namespace kit {
class ActivityIndicatorView;
class ImageView;
class Label;
}

// What each dashboard row shows around its item: a title picture, the
// item's date and a spinner until the item shows. The rows make the parts
// themselves, since each places them in its own way.
class ZFTodayRowParts {
public:
    const std::shared_ptr<kit::ImageView>& titleView() const { return m_title_view; }
    const std::shared_ptr<kit::Label>& dateLabel() const { return m_date_label; }
    const std::shared_ptr<kit::ActivityIndicatorView>& indicator() const { return m_indicator; }

protected:
    ZFTodayRowParts() = default;
    ~ZFTodayRowParts() = default;

    std::shared_ptr<kit::ImageView> m_title_view;
    std::shared_ptr<kit::Label> m_date_label;
    std::shared_ptr<kit::ActivityIndicatorView> m_indicator;
};
