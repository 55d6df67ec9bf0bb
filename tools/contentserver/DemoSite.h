#pragma once

#include "tools/contentserver/ContentServer.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane {

// Answers requests from the demo data folder: the two feeds (the comics feed
// filtered by "?since="), the notices and the pictures. Documents carry the
// placeholder "{{HOST}}" where the host and port the client used belong.
class DemoSite {
public:
    static constexpr std::string_view kHostPlaceholder = "{{HOST}}";

    explicit DemoSite(std::filesystem::path dataDir);

    // `fallbackHost` stands in when the request's Host field is absent or unusable.
    ContentServer::Response answer(const ContentServer::Request& request, const std::string& fallbackHost) const;

    // Keeps the feed entries whose "updated" is at or after `since` (seconds since 1970).
    static std::string filterFeedSince(const std::string& xml, long long since);
    // The file inside the data folder a decoded URL path names, or nothing when
    // the path would leave the folder (dot segments, symlinks out of it).
    std::optional<std::filesystem::path> resolve(std::string_view urlPath) const;
    static std::optional<std::string> percentDecode(std::string_view text);
    static bool isUsableHost(std::string_view host);

private:
    std::filesystem::path m_data_dir;
};

} // namespace zorvane
