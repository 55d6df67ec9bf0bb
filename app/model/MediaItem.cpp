/*
 * Fills a media entry from a feed: first the base fields, then a destination taken from its
 * "alternate" links. For shorts, a video-site watch link is turned into an embed address. A small
 * string splitter breaks the link's query into pairs.
 */
#include "app/model/MediaItem.h"

#include "kit/foundation/URL.h"

#include <string_view>
#include <vector>

namespace {

// Keeps empty pieces, so "a&&b" gives "a", "", "b". Text with no separator gives one piece, and
// empty text gives one empty piece.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        pieces.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            return pieces;
        start = at + 1;
    }
}

} // namespace

std::optional<std::string> MediaItem::embedAddressForVideoLink(const std::string& href)
{
    auto url = kit::URL::parse(href);
    // The host check is a substring search, so any host that contains the domain text passes.
    if (!url || !url->host() || url->host()->find(kVideoSiteDomain) == std::string::npos)
        return std::nullopt;
    // For "…/watch?v=abc&t=5", parts[1] is "v=abc&t=5", and the pair "v=abc" yields the prefix
    // followed by "abc". Only parts[1] is read, and a pair with more than one '=' is skipped.
    auto parts = split(href, '?');
    if (parts.size() < 2)
        return std::nullopt;
    for (std::string_view pair : split(parts[1], '&')) {
        auto halves = split(pair, '=');
        if (halves.size() == 2 && halves[0] == "v")
            return std::string(kVideoEmbedPrefix) + std::string(halves[1]);
    }
    return std::nullopt;
}

void MediaItem::updateFromXMLElement(const std::optional<kit::xml::Element>& entry)
{
    // The base runs first so that category() below reflects this entry. With no entry, both the
    // base and this method return without changes.
    FeedItem::updateFromXMLElement(entry);
    if (!entry)
        return;
    for (const auto& link : entry->children("link")) {
        if (link.attribute("rel") != "alternate")
            continue;
        // A link without an address names no destination; it is passed over.
        auto href = link.attribute("href");
        if (!href)
            continue;
        if (category() == "video") {
            // Returning ends the loop, so the first embeddable link wins. Otherwise each alternate
            // link overwrites the last, and the final one stays.
            if (auto embed = embedAddressForVideoLink(*href)) {
                setDestination(std::move(embed));
                return;
            }
        }
        setDestination(std::move(*href));
    }
}
