// The generated demo content: well-formed feeds with the mix of entries the
// reader must cope with, a snapshot that is clean and current, and every
// picture a document names actually served.
#include "TestHttp.h"
#include "tools/contentserver/ContentServer.h"
#include "tools/demodata/DemoContent.h"
#include "tools/demodata/FeedWriter.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using zorvane::demo::DemoContent;

namespace {

// id is optional so that an entry with no id element differs from one with an empty id. deleted is
// set only when a deleted_date element is present, which marks the entry as a tombstone. category
// holds the term attribute, not the element's text.
struct Entry {
    std::optional<std::string> id;
    std::string category;
    std::string updated, created;
    std::optional<std::string> deleted;
    std::vector<std::pair<std::string, std::string>> links; // rel, href
    std::vector<std::string> authors;
    std::string content;
};

// Reads the whole file in binary. A file that cannot be opened gives an empty string rather than
// an error.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// xmlNodeGetContent joins the text of the node and all its descendants. The buffer is freed after
// copying, and a null result becomes an empty string.
std::string text(xmlNodePtr node)
{
    xmlChar* content = xmlNodeGetContent(node);
    std::string out = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return out;
}

std::string attribute(xmlNodePtr node, const char* name)
{
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string out = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return out;
}

// Reads strictly: the demo documents must be well-formed, not merely recoverable.
std::optional<std::vector<Entry>> parseFeed(const std::string& xml)
{
    // XML_PARSE_NONET blocks network loading during the parse. Without a recovery flag, a document
    // that is not well-formed yields null here, which becomes nullopt.
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "feed.xml", nullptr, XML_PARSE_NONET);
    if (!doc)
        return std::nullopt;
    std::vector<Entry> entries;
    // Only direct children of the root element named entry count. Elements the reader does not
    // know are skipped, but an entry is kept even when it has no id.
    for (xmlNodePtr node = xmlDocGetRootElement(doc)->children; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE || std::string_view(reinterpret_cast<const char*>(node->name)) != "entry")
            continue;
        Entry e;
        for (xmlNodePtr child = node->children; child; child = child->next) {
            if (child->type != XML_ELEMENT_NODE)
                continue;
            const std::string name = reinterpret_cast<const char*>(child->name);
            if (name == "id")
                e.id = text(child);
            else if (name == "category")
                e.category = attribute(child, "term");
            else if (name == "updated")
                e.updated = text(child);
            else if (name == "created")
                e.created = text(child);
            else if (name == "deleted_date")
                e.deleted = text(child);
            else if (name == "link")
                e.links.emplace_back(attribute(child, "rel"), attribute(child, "href"));
            else if (name == "author")
                e.authors.push_back(text(child));
            else if (name == "content")
                e.content = text(child);
        }
        entries.push_back(std::move(e));
    }
    xmlFreeDoc(doc);
    return entries;
}

// The format ends in a literal Z and timegm reads the fields as UTC, so the machine's time zone
// cannot shift the result.
long long seconds(const std::string& date)
{
    std::tm tm {};
    std::istringstream in(date);
    in >> std::get_time(&tm, "%Y-%m-%dT%H:%M:%SZ");
    return static_cast<long long>(timegm(&tm));
}

// The server serves the generated demo folder. SetUp stops at once, naming the folder, when the
// generator's stamp file is not there.
class DemoDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(zorvane::demoDataDir() / "demodata.stamp")) << zorvane::demoDataDir();
        ASSERT_TRUE(m_server.start());
        m_host = m_server.hostAndPort();
    }

    // A failed fetch or parse is recorded, but an empty list is returned so that the calling test
    // still runs its remaining checks.
    std::vector<Entry> fetchFeed(const std::string& target)
    {
        auto reply = testhttp::get(m_server.port(), target);
        EXPECT_TRUE(reply && reply->status == 200) << target;
        auto entries = reply ? parseFeed(reply->body) : std::nullopt;
        EXPECT_TRUE(entries) << target << " is not well-formed";
        return entries.value_or(std::vector<Entry> {});
    }

    zorvane::ContentServer m_server { zorvane::demoDataDir() };
    std::string m_host;
};

TEST_F(DemoDataTest, ComicsFeedMixesComicsShortsAndBadInput)
{
    const auto entries = fetchFeed("/mobile-xml-comics.php");
    std::vector<const Entry*> comics, shorts, tombstones, anonymous;
    for (const Entry& e : entries) {
        (e.category == "video" ? shorts : comics).push_back(&e);
        if (e.deleted)
            tombstones.push_back(&e);
        if (!e.id)
            anonymous.push_back(&e);
    }
    EXPECT_EQ(anonymous.size(), 1u);
    EXPECT_EQ(tombstones.size(), 3u);
    EXPECT_EQ(shorts.size(), 11u);
    ASSERT_GE(comics.size(), 80u);

    // At least six months of comics, about three a week, every one with its picture and page.
    long long first = LLONG_MAX, last = 0;
    for (const Entry* c : comics) {
        EXPECT_EQ(c->category, "comic");
        // The entry without an id is passed over here. It has already been counted above.
        if (!c->id)
            continue;
        first = std::min(first, seconds(c->created));
        last = std::max(last, seconds(c->created));
        std::set<std::string> rels;
        for (const auto& [rel, href] : c->links)
            rels.insert(rel);
        EXPECT_EQ(rels, (std::set<std::string> { "enclosure", "alternate" })) << *c->id;
    }
    // Requires at least 183 days between the oldest and newest comic, counted in seconds.
    EXPECT_GE(last - first, 183LL * 86400);

    // The shorts' player links include every case the destination rule tells apart.
    std::vector<std::string> firstAlternates;
    for (const Entry* s : shorts) {
        auto it = std::find_if(s->links.begin(), s->links.end(), [](const auto& l) { return l.first == "alternate"; });
        ASSERT_NE(it, s->links.end());
        firstAlternates.push_back(it->second);
    }
    // Matches a watch address whose v parameter has 11 characters from the allowed set, at any
    // position in the query. The three counts require at least three such links, one watch link
    // with no v at all, and one link that is not to YouTube.
    const std::regex watchWithV(R"(^https://www\.youtube\.com/watch\?(.*&)?v=[A-Za-z0-9_-]{11}(&.*)?$)");
    auto count = [&](auto predicate) {
        return std::count_if(firstAlternates.begin(), firstAlternates.end(), predicate);
    };
    EXPECT_GE(count([&](const std::string& u) { return std::regex_match(u, watchWithV); }), 3);
    EXPECT_GE(count([](const std::string& u) {
                  return u.find("youtube.com/watch?") != std::string::npos && u.find("v=") == std::string::npos;
              }),
              1);
    EXPECT_GE(count([](const std::string& u) {
                  return u.find("youtube") == std::string::npos && u.find("youtu.be") == std::string::npos;
              }),
              1);
}

TEST_F(DemoDataTest, NewsFeedHasRichPostsBySeveralAuthors)
{
    const auto posts = fetchFeed("/mobile-xml-news.php");
    ASSERT_EQ(posts.size(), 12u);
    std::set<std::string> authors;
    int coauthored = 0, pictures = 0, links = 0, players = 0;
    for (const Entry& p : posts) {
        EXPECT_TRUE(p.id);
        EXPECT_TRUE(p.category.empty());
        authors.insert(p.authors.begin(), p.authors.end());
        // Each comparison adds 1 when true and 0 otherwise, so these lines count matching posts.
        coauthored += p.authors.size() == 2;
        // A picture counts only when its src uses this server's host, which shows that the
        // placeholder was replaced in the post content as well.
        pictures += p.content.find("<img src=\"http://" + m_host + "/images/") != std::string::npos;
        links += p.content.find("<a href=\"https://") != std::string::npos;
        players += p.content.find("<iframe") != std::string::npos
            && p.content.find("youtube.com/embed/") != std::string::npos;
        EXPECT_NE(p.content.find("<p>"), std::string::npos);
    }
    EXPECT_GE(authors.size(), 4u);
    EXPECT_GE(coauthored, 3);
    EXPECT_GE(pictures, 8);
    EXPECT_GE(links, 3);
    EXPECT_EQ(players, 1);
}

TEST_F(DemoDataTest, SnapshotIsCleanCurrentAndOlderThanTheServedFeed)
{
    // The committed snapshot must equal the generator's output byte for byte, so any change to the
    // generator also needs the file written again.
    const std::string committed = readFile(fs::path(ZORVANE_RESOURCES_DIR) / "cache.xml");
    // The shipped file is what the generator writes today ("zorvane-demodata --snapshot").
    EXPECT_EQ(committed,
              zorvane::demo::FeedWriter::write(DemoContent::snapshot(), DemoContent::kSnapshotHost,
                                               DemoContent::kSnapshotFeedPath));

    auto snapshot = parseFeed(committed);
    ASSERT_TRUE(snapshot);
    ASSERT_FALSE(snapshot->empty());
    long long newest = 0;
    std::set<std::string> ids;
    for (const Entry& e : *snapshot) {
        ASSERT_TRUE(e.id);
        EXPECT_TRUE(ids.insert(*e.id).second) << *e.id;
        EXPECT_TRUE(e.category == "comic" || e.category == "video") << *e.id;
        EXPECT_FALSE(e.deleted) << *e.id;
        for (const auto& [rel, href] : e.links) {
            if (rel == "enclosure") {
                // Snapshot enclosures name a fixed loopback port rather than this run's server, so
                // the picture links are checked only by prefix.
                EXPECT_EQ(href.rfind("http://127.0.0.1:8642/images/", 0), 0u) << href;
            }
        }
        newest = std::max(newest, seconds(e.created));
    }

    // What a reader fetches after merging the snapshot: the day before its
    // newest entry onwards. That brings newer strips, corrections and deletions.
    const auto all = fetchFeed("/mobile-xml-comics.php");
    // Fetches from one day (86400 s) before the snapshot's newest creation time, the way a reader
    // does after merging the snapshot. The filter must leave out older entries, which is why this
    // must be shorter than the full feed.
    const auto since = fetchFeed("/mobile-xml-comics.php?since=" + std::to_string(newest - 86400));
    EXPECT_LT(since.size(), all.size());
    int newer = 0, corrected = 0, deleted = 0;
    for (const Entry& e : since) {
        if (!e.id)
            continue;
        // The order of the branches matters: an id unknown to the snapshot counts as newer, then a
        // known id with a deleted date counts as a deletion, and only then does an update later
        // than creation count as a correction.
        if (!ids.count(*e.id))
            ++newer;
        else if (e.deleted)
            ++deleted;
        else if (seconds(e.updated) > seconds(e.created))
            ++corrected;
    }
    EXPECT_GE(newer, 5);
    EXPECT_GE(corrected, 2);
    EXPECT_EQ(deleted, 3);
}

// Collects every picture address the documents name: enclosure links, img sources in post content,
// and one author picture per author name.
TEST_F(DemoDataTest, EveryPictureTheDocumentsNameIsServed)
{
    std::set<std::string> urls;
    for (const char* feed : { "/mobile-xml-comics.php", "/mobile-xml-news.php" }) {
        for (const Entry& e : fetchFeed(feed)) {
            for (const auto& [rel, href] : e.links) {
                if (rel == "enclosure")
                    urls.insert(href);
            }
            const std::regex img(R"(<img src="([^"]+)\")");
            for (auto it = std::sregex_iterator(e.content.begin(), e.content.end(), img); it != std::sregex_iterator();
                 ++it)
                urls.insert((*it)[1]);
            // Author pictures: "/contact/" and the lower-case name, blanks kept.
            for (std::string name : e.authors) {
                // Author pictures use the lower-case name with each blank written as %20, so "Ab
                // Cd" becomes /contact/ab%20cd.png.
                std::transform(name.begin(), name.end(), name.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                std::string escaped = std::regex_replace(name, std::regex(" "), "%20");
                urls.insert("http://" + m_host + "/contact/" + escaped + ".png");
            }
        }
    }
    ASSERT_GE(urls.size(), 100u);
    int missing = 0;
    const std::string prefix = "http://" + m_host;
    for (const std::string& url : urls) {
        // Every address must start with this server's host. Only the path that follows it is sent.
        ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
        auto reply = testhttp::get(m_server.port(), url.substr(prefix.size()));
        ASSERT_TRUE(reply) << url;
        // Two documents name a missing picture on purpose; nothing else may be missing.
        if (url.find("/missing.png") != std::string::npos) {
            EXPECT_EQ(reply->status, 404);
            ++missing;
            continue;
        }
        EXPECT_EQ(reply->status, 200) << url;
        EXPECT_EQ(reply->headers["content-type"], "image/png") << url;
        // The first eight bytes must be the PNG signature, so an empty file or another format
        // fails even if it is served as image/png.
        EXPECT_EQ(reply->body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << url;
    }
    EXPECT_EQ(missing, 2);
}

TEST_F(DemoDataTest, NoticesAreAListWhoseFirstNoticeIsComplete)
{
    auto reply = testhttp::get(m_server.port(), "/mobile-notifications.json");
    ASSERT_TRUE(reply);
    const auto notices = nlohmann::json::parse(reply->body);
    ASSERT_TRUE(notices.is_array());
    ASSERT_GE(notices.size(), 1u);
    // Only the first notice is checked, and each of its four fields must be present and be a
    // string.
    for (const char* field : { "id", "subject", "content", "url" })
        EXPECT_TRUE(notices[0].contains(field) && notices[0][field].is_string()) << field;
}

} // namespace

namespace {

// Width and height from the PNG header; nothing for a file that is no PNG.
std::optional<std::pair<uint32_t, uint32_t>> pngSize(const std::string& bytes)
{
    // A PNG needs at least 24 bytes for its size: the 8-byte signature, the 4-byte chunk length
    // and the IHDR type, then width at offset 16 and height at offset 20.
    if (bytes.size() < 24 || bytes.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) != 0)
        return std::nullopt;
    // Reads four bytes as a big-endian number, for example 00 00 01 00 gives 256.
    auto word = [&](std::size_t at) {
        uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    return std::make_pair(word(16), word(20));
}

// The application finds its pictures in resources/images (committed, made by
// "zorvane-demodata --resources resources/images"); the build draws them again.
TEST(ApplicationPicturesTest, EveryNamedPictureIsThereAndMatchesWhatTheBuildDraws)
{
    // The named list, 15 pictures, is extended below by 9 slideshow pictures, 11 numbered ones
    // from 0 to 10 and 4 standing figures, 39 in all.
    std::vector<std::string> names = {
        "creep.png",         "filter_on.png", "filter_off.png",   "button_favorite.png", "button_favorite_on.png",
        "button_random.png", "vantrel.png",   "latest_comic.png", "latest_short.png",    "hot_news.png",
        "Icon-72.png",       "moon.png",      "space_guys.png",   "meteor_guy.png",      "checkmark.png"
    };
    for (int n = 1; n <= 9; ++n)
        names.push_back("slideshow_" + std::to_string(n) + ".png");
    for (int n = 0; n <= 10; ++n)
        names.push_back(std::to_string(n) + ".png");
    for (int n = 1; n <= 4; ++n)
        names.push_back("standing_" + std::to_string(n) + ".png");

    const fs::path committed = fs::path(ZORVANE_RESOURCES_DIR) / "images";
    const fs::path generated = ZORVANE_GENERATED_RESOURCES_DIR;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        auto shipped = pngSize(readFile(committed / name));
        auto drawn = pngSize(readFile(generated / name));
        ASSERT_TRUE(shipped);
        ASSERT_TRUE(drawn);
        // Only the width and height are compared, not the pixels. A picture whose size changed in
        // the build but not in the committed copy fails here.
        EXPECT_EQ(*shipped, *drawn) << "resources/images is stale: run zorvane-demodata --resources resources/images";
        EXPECT_GT(shipped->first, 0u);
    }
    // The standing figures cover the moon exactly.
    EXPECT_EQ(pngSize(readFile(committed / "standing_1.png")), pngSize(readFile(committed / "moon.png")));

    // Both folders must hold the same file names, which also catches a picture that appears on
    // only one side and is not in the list above.
    std::set<std::string> shippedNames, drawnNames;
    for (const auto& file : fs::directory_iterator(committed))
        shippedNames.insert(file.path().filename().string());
    for (const auto& file : fs::directory_iterator(generated))
        drawnNames.insert(file.path().filename().string());
    EXPECT_EQ(shippedNames, drawnNames);
}

} // namespace
