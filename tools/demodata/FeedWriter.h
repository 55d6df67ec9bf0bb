#pragma once

#include "tools/demodata/DemoEntry.h"

#include <string>
#include <string_view>
#include <vector>

namespace zorvane::demo {

// Writes entries as a feed document: an Atom-like "feed" root of "entry"
// elements with dates in the form "yyyy-MM-ddTHH:mm:ssZ".
class FeedWriter {
public:
    // `host` replaces the host placeholder in links and content; pass the
    // placeholder itself to keep it for the server. With `selfPath` the feed
    // names where it was taken from in a "self" link on that host.
    static std::string write(const std::vector<DemoEntry>& entries, std::string_view host,
                             std::string_view selfPath = {});
    static std::string escape(std::string_view text);
};

} // namespace zorvane::demo
