#pragma once

#include "ShellTestSupport.h"

#include "kit/foundation/Date.h"

#include <memory>
#include <optional>
#include <string>

class NewsItem;
class ZFNewsViewController;
namespace kit {
class TableView;
}

// The running application with the news stack showing. The news feed is
// the demo server's, or a document of the test's own (empty by default, so
// the store holds only the posts a test puts there).
class NewsTest : public ShellTest {
protected:
    struct Post {
        std::string id;
        std::optional<std::string> title { "A post" };
        std::optional<kit::Date> created {};
        std::optional<std::string> authors { "Ann" };
        std::optional<std::string> content { "<p>Body</p>" };
        std::optional<std::string> thumb {};
        std::optional<kit::Date> deleted {};
    };

    static constexpr const char* kEmptyFeed = "<feed xmlns='http://www.w3.org/2005/Atom'></feed>";

    // Launches with `newsFeed` served (nullopt: the demo news) and the extra
    // settings-file keys of `settings` (as ShellTest::launch), waits until
    // the feed was merged and shows the news stack.
    void launchNews(std::optional<std::string> newsFeed = std::string(kEmptyFeed),
                    nlohmann::json settings = nlohmann::json::object());

    ZFNewsViewController& list();
    kit::TableView& table();
    // Saved in the main context at once.
    std::shared_ptr<NewsItem> insertPost(const Post& post);
    void save();
    // Lets animations end and the table lay out.
    void settleTable();
    // Every stored news post in the main context.
    size_t storedPostCount();
    // A date in the device's zone.
    static kit::Date localDate(int year, int month, int day, int hour = 12);
    // An address on the test server.
    std::string serverURL(const std::string& path);
};
