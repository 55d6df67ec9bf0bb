#pragma once

#include "kit/attachments/LazyImageView.h"

#include <optional>
#include <string>

// A lazily loading image view of the rich-text renderer that fetches its
// picture through the content-server access point, and so through the
// image URL cache, instead of a plain request.
class ZFDTLazyImageView : public kit::LazyImageView {
public:
    static std::shared_ptr<ZFDTLazyImageView> make(const kit::Rect& frame = {});

    void loadImageAtURL(const kit::URL& url) override;

    const std::optional<std::string>& cachedReceivedData() const { return m_cached_received_data; }
    void setCachedReceivedData(std::optional<std::string> data) { m_cached_received_data = std::move(data); }

protected:
    ZFDTLazyImageView() = default;

private:
    std::optional<std::string> m_cached_received_data;
};
