#pragma once

#include "app/model/_MediaItem.h"

#include <optional>
#include <string>

// A comic (category "comic") or a short (category "video").
class MediaItem : public _MediaItem {
public:
    MediaItem() = default;

    // The entry's fields, then `destination` from its "alternate" links:
    // the last one as it stands, except that a short takes the embed
    // address of the first one naming a video of the video site.
    void updateFromXMLElement(const std::optional<kit::xml::Element>& entry) override;

    // The embed address for a video-site link ("...?v=<id>"), if it is one.
    static std::optional<std::string> embedAddressForVideoLink(const std::string& href);

    static constexpr const char* kVideoSiteDomain = "youtube.com";
    static constexpr const char* kVideoEmbedPrefix = "http://www.youtube.com/embed/";
};
