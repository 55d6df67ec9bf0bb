#pragma once

#include "tools/demodata/DemoEntry.h"

#include <string>
#include <string_view>
#include <vector>

namespace zorvane::demo {

// The original demo content: the strip "Zorvane" about a small moon dweller,
// its robot Pim, Grandma Ossa and Dot the bird. Dates are fixed, so every
// build writes the same documents.
class DemoContent {
public:
    // Entry links hold this placeholder for "host:port"; the server fills in
    // the address it was reached at, the snapshot the application's default.
    static constexpr std::string_view kHost = "{{HOST}}";
    // The content server named by the application's settings file.
    static constexpr std::string_view kSnapshotHost = "127.0.0.1:8642";
    // The feed the snapshot stands for, named in its "self" link so that the
    // application can move its addresses to whichever server it is set to.
    static constexpr std::string_view kSnapshotFeedPath = "/mobile-xml-comics.php";
    // The strip's own web site (comic pages, author pictures); never contacted by tests.
    static constexpr std::string_view kWebHost = "zorvane.example";

    // The served comics-and-shorts feed: every comic and short, later
    // corrections, a few deletions and one entry without an identifier.
    static std::vector<DemoEntry> comicsFeed();
    // The snapshot shipped with the application: comics and shorts as they
    // stood some weeks earlier, without deletions or bad entries.
    static std::vector<DemoEntry> snapshot();
    static std::vector<DemoEntry> newsFeed();
    static std::string notices(); // the JSON notice list
    // Names of the news authors (their pictures live under "contact/").
    static std::vector<std::string> authors();

    static std::string formatDate(long long seconds); // "yyyy-MM-ddTHH:mm:ssZ"
    static long long date(int year, int month, int day, int hour = 0, int minute = 0);
};

} // namespace zorvane::demo
