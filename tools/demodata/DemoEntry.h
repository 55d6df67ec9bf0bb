#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zorvane::demo {

struct DemoLink {
    std::string rel;
    std::string href;
};

// One feed entry of the demo content, and what its picture shows.
struct DemoEntry {
    std::optional<std::string> id;
    std::string title;
    long long created { 0 }; // seconds since 1970, UTC
    long long updated { 0 };
    std::optional<long long> deleted;
    std::string category; // "comic", "video"; empty for news posts
    std::vector<DemoLink> links;
    std::string content; // HTML
    std::vector<std::string> authors;

    // The picture the generator draws for the entry: a path inside the demo
    // data folder, empty when the entry has none.
    std::string picture;
    std::vector<std::string> lines; // a strip's three panel lines, "Speaker: text"
    unsigned seed { 0 };
};

} // namespace zorvane::demo
