/*
 * Checks how news and media feed items take their fields from one Atom entry, and how they keep
 * them in the store. The fixture opens a persistent store and a main object context. `media` and
 * `news` insert a fresh item into that context and apply an entry to it. `apply` wraps the entry's
 * inner XML in an Atom feed, parses it and hands the entry element to `updateFromXMLElement`. The
 * tests that depend on calendar months set TZ first, because the section title is computed in the
 * local time zone.
 */
#include "app/model/ItemModel.h"
#include "app/model/MediaItem.h"
#include "app/model/NewsItem.h"
#include "kit/foundation/FeedDate.h"
#include "kit/store/ObjectContext.h"
#include "kit/xml/Document.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Uses the same feed date parser as the items, so expected values match what an item stores; forms
// the parser rejects come back as nullopt.
std::optional<kit::Date> date(const char* text)
{
    return kit::parseFeedDate(text);
}

class FeedItemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ASSERT_TRUE in SetUp ends the test before any item is made if the store file could not
        // be opened.
        m_store = kit::store::PersistentStore::open(makeItemModel(), kit::testing::temporaryHome() / "items.sqlite");
        ASSERT_TRUE(m_store);
        // Every item the helpers create lives in this context; the storage test builds a second
        // context on the same store to read back what was saved.
        m_context = kit::store::ObjectContext::makeMain(m_store);
    }

    // Applies the entry (the inside of one <entry> element) to `item`.
    static void apply(FeedItem& item, const std::string& entry)
    {
        // The Atom default namespace on the wrapper makes the entry's children parse as they would
        // inside a feed document.
        auto doc = kit::xml::Document::parse("<feed xmlns='http://www.w3.org/2005/Atom'><entry>" + entry
                                             + "</entry></feed>");
        item.updateFromXMLElement(doc->root()->firstChild("entry"));
    }

    std::shared_ptr<MediaItem> media(const std::string& entry)
    {
        // Each call inserts a new managed object, so repeated calls in one test give distinct
        // items in the same context.
        auto item = MediaItem::insertInManagedObjectContext(*m_context);
        apply(*item, entry);
        return item;
    }

    std::shared_ptr<NewsItem> news(const std::string& entry)
    {
        auto item = NewsItem::insertInManagedObjectContext(*m_context);
        apply(*item, entry);
        return item;
    }

    std::shared_ptr<kit::store::PersistentStore> m_store;
    std::shared_ptr<kit::store::ObjectContext> m_context;
};

// Fills every mapped element once. The title holds an escaped ampersand, and the content is
// escaped HTML that must come out unescaped once. Two authors check the joining.
const std::string kFullComic = R"(
  <id>comic-7</id>
  <updated>2014-05-02T10:00:00Z</updated>
  <created>2014-05-01T09:30:00Z</created>
  <title>Seven &amp; more</title>
  <category term="comic"/>
  <link rel="enclosure" href="http://cdn.example/7.png"/>
  <link rel="alternate" href="http://comic.example/7"/>
  <content type="html">&lt;p&gt;Hi&lt;/p&gt;</content>
  <author><name>Ann</name></author>
  <author><name>Bo</name></author>
)";

} // namespace

TEST_F(FeedItemTest, MapsEveryFieldOfAnEntry)
{
    // Section titles use local time, so UTC pins the month of 2014-05-01T09:30Z to May.
    kit::testing::ScopedEnvironment utc("TZ", "UTC");
    auto item = media(kFullComic);
    EXPECT_EQ(item->itemID(), "comic-7");
    EXPECT_EQ(item->updated(), date("2014-05-02T10:00:00Z"));
    EXPECT_EQ(item->created(), date("2014-05-01T09:30:00Z"));
    EXPECT_EQ(item->deletedDate(), std::nullopt);
    EXPECT_EQ(item->title(), "Seven & more");
    // Year times 1000 plus month, from the created date: 2014 * 1000 + 5 = 2014005.
    EXPECT_EQ(item->sectionTitle(), "2014005");
    EXPECT_EQ(item->category(), "comic");
    // The thumb comes from the enclosure link. The destination comes from the alternate link,
    // unchanged, because the category is not video.
    EXPECT_EQ(item->thumb(), "http://cdn.example/7.png");
    EXPECT_EQ(item->destination(), "http://comic.example/7");
    EXPECT_EQ(item->content(), "<p>Hi</p>");
    // Author names are joined with "||" in document order.
    EXPECT_EQ(item->authorName(), "Ann||Bo");
    EXPECT_FALSE(item->favoriteValue());
    EXPECT_FALSE(item->readValue());
    EXPECT_EQ(item->summary(), std::nullopt);
}

TEST_F(FeedItemTest, AbsentElementsGiveNoValueAndEmptyOnesTheEmptyText)
{
    // An absent element leaves its field as nullopt, while an empty one gives "". The author name
    // is "" even when no author element is present.
    auto item = news("<title/><content></content>");
    EXPECT_EQ(item->itemID(), std::nullopt);
    EXPECT_EQ(item->title(), "");
    EXPECT_EQ(item->content(), "");
    EXPECT_EQ(item->authorName(), "");
    EXPECT_EQ(item->category(), std::nullopt);
    EXPECT_EQ(item->thumb(), std::nullopt);
    EXPECT_EQ(item->created(), std::nullopt);
    // No usable date at all: a key that decodes to month 0, not a failure.
    EXPECT_EQ(item->sectionTitle(), "0");

    auto nothing = news("<title>t</title>");
    // A missing element changes nothing, so the title from the first entry stays.
    nothing->updateFromXMLElement(std::nullopt);
    EXPECT_EQ(nothing->title(), "t");
}

TEST_F(FeedItemTest, ReadsDatesOnlyInTheFeedFormAndFallsBackFromCreatedToUpdated)
{
    struct Case {
        const char* entry;
        std::optional<kit::Date> created;
        std::optional<kit::Date> updated;
    };
    const auto may = date("2014-05-01T10:00:00Z");
    // A missing created takes the updated date. An empty or unparsable created gives nullopt
    // rather than falling back. Only the form with whole seconds and a literal Z parses:
    // fractions, offsets and no zone all give nullopt.
    const Case cases[] = {
        { "<updated>2014-05-01T10:00:00Z</updated>", may, may },
        { "<updated>2014-05-01T10:00:00Z</updated><created/>", std::nullopt, may },
        { "<updated>2014-05-01T10:00:00Z</updated><created>junk</created>", std::nullopt, may },
        { "<created>2014-05-01T10:00:00.000Z</created>", std::nullopt, std::nullopt },
        { "<created>2014-05-01T10:00:00+00:00</created>", std::nullopt, std::nullopt },
        { "<created>2014-05-01T10:00:00</created>", std::nullopt, std::nullopt },
        { "<updated>2014-05-01T10:00:00.5Z</updated>", std::nullopt, std::nullopt },
    };
    for (const auto& c : cases) {
        auto item = news(c.entry);
        EXPECT_EQ(item->created(), c.created) << c.entry;
        EXPECT_EQ(item->updated(), c.updated) << c.entry;
    }

    // Neither element on a stored item: created becomes the stored update time.
    auto stored = news("<updated>2014-05-01T10:00:00Z</updated><created>2014-04-01T10:00:00Z</created>");
    apply(*stored, "<title>again</title>");
    // Updated keeps its stored value, and created is replaced by it, dropping the April date.
    EXPECT_EQ(stored->updated(), may);
    EXPECT_EQ(stored->created(), may);
}

TEST_F(FeedItemTest, SectionTitleIsYearTimesThousandPlusMonthInTheLocalTimeZone)
{
    struct Case {
        const char* tz;
        const char* created;
        const char* section;
    };
    // Etc/GMT-2: 23:30Z on May 31 is 01:30 on June 1 locally, so 2014006. New York: 02:00Z on
    // January 1 is 21:00 on December 31, so 2014012.
    const Case cases[] = {
        { "UTC", "2014-05-31T23:30:00Z", "2014005" },
        { "Etc/GMT-2", "2014-05-31T23:30:00Z", "2014006" }, // two hours east of UTC
        { "UTC", "2014-12-31T12:00:00Z", "2014012" },
        { "UTC", "2015-01-01T12:00:00Z", "2015001" },
        { "America/New_York", "2015-01-01T02:00:00Z", "2014012" },
    };
    for (const auto& c : cases) {
        // Sets TZ only for this iteration; the scoped object puts it back when the loop body ends.
        kit::testing::ScopedEnvironment tz("TZ", std::string(c.tz));
        auto item = media(std::string("<created>") + c.created + "</created>");
        EXPECT_EQ(item->sectionTitle(), c.section) << c.tz << " " << c.created;
    }
}

TEST_F(FeedItemTest, LinksAndAuthorsFollowDocumentOrderAndExactNames)
{
    struct Case {
        const char* entry;
        std::optional<std::string> thumb;
        std::string authors;
    };
    // The last enclosure wins. Rel is matched by exact case, and a link without rel is not an
    // enclosure. An enclosure without href gives no thumb. An author without a name adds no empty
    // part. Only authors that are direct children of the entry count.
    const Case cases[] = {
        { "<link rel='enclosure' href='a'/><link rel='enclosure' href='b'/>", "b", "" },
        { "<link rel='Enclosure' href='a'/><link href='b'/><link rel='alternate' href='c'/>", std::nullopt, "" },
        { "<link rel='enclosure'/>", std::nullopt, "" },
        { "<author><name>Ann</name></author>", std::nullopt, "Ann" },
        { "<author><name>Ann</name></author><author/><author><name>Bo</name></author>", std::nullopt, "Ann||Bo" },
        { "<group><author><name>Deep</name></author></group>", std::nullopt, "" },
    };
    for (const auto& c : cases) {
        auto item = news(c.entry);
        EXPECT_EQ(item->thumb(), c.thumb) << c.entry;
        EXPECT_EQ(item->authorName(), c.authors) << c.entry;
    }

    auto kept = news("<link rel='enclosure' href='old'/>");
    // An entry without an enclosure leaves the stored thumb in place.
    apply(*kept, "<title>no picture</title>");
    EXPECT_EQ(kept->thumb(), "old");
}

TEST_F(FeedItemTest, DestinationRuleEmbedsOnlyVideoSiteShorts)
{
    struct Case {
        const char* category;
        const char* links;
        std::optional<std::string> destination;
    };
    const Case cases[] = {
        { "video",
          "<link rel='alternate' href='https://www.youtube.com/watch?v=abc&amp;t=10'/><link rel='alternate' href='http://x/later'/>",
          "http://www.youtube.com/embed/abc" },
        { "comic", "<link rel='alternate' href='https://www.youtube.com/watch?v=abc&amp;t=10'/>",
          "https://www.youtube.com/watch?v=abc&t=10" },
        { "video", "<link rel='alternate' href='http://vimeo.com/watch?v=abc'/>", "http://vimeo.com/watch?v=abc" },
        { "video", "<link rel='alternate' href='http://youtube.com/watch?t=1'/>", "http://youtube.com/watch?t=1" },
        { "video", "<link rel='alternate' href='http://youtube.com/watch?v=a=b'/>", "http://youtube.com/watch?v=a=b" },
        { "video", "<link rel='alternate' href='http://youtube.com/watch?v'/>", "http://youtube.com/watch?v" },
        { "video", "<link rel='alternate' href='http://YouTube.com/watch?v=abc'/>", "http://YouTube.com/watch?v=abc" },
        { "video", "<link rel='alternate' href='http://example.org/youtube.com?v=abc'/>",
          "http://example.org/youtube.com?v=abc" },
        { "video", "<link rel='alternate' href='http://m.youtube.com/watch?x=1&amp;v=q?z'/>",
          "http://www.youtube.com/embed/q" },
        { "video", "<link rel='alternate' href='http://a/1'/><link rel='Alternate' href='http://a/2'/>", "http://a/1" },
        { "comic", "<link rel='alternate' href='http://a/1'/><link rel='alternate' href='http://a/2'/>", "http://a/2" },
        { "comic", "<link rel='alternate'/>", std::nullopt },
    };
    for (const auto& c : cases) {
        auto item = media(std::string("<category term='") + c.category + "'/>" + c.links);
        EXPECT_EQ(item->destination(), c.destination) << c.links;
    }
}

TEST_F(FeedItemTest, ADeletionDateKeepsTheContentAndALaterEntryRevivesIt)
{
    kit::testing::ScopedEnvironment utc("TZ", "UTC");
    // The favorite mark is set locally, not by any entry, so the following steps show whether feed
    // updates keep it.
    auto item = media(kFullComic);
    item->setFavoriteValue(true);
    apply(*item,
          R"(<id>comic-7</id><updated>2014-06-02T10:00:00Z</updated><deleted_date>2014-06-02T10:00:00Z</deleted_date>
                    <title>gone</title><category term='video'/><content>x</content><author><name>Cy</name></author>
                    <link rel='enclosure' href='http://cdn.example/new.png'/><link rel='alternate' href='http://comic.example/moved'/>)");
    // A deletion entry sets the deletion date and updated. Created falls back to updated. Title,
    // category, thumb, content and authors keep their old values, and so does the section title,
    // despite the new created date. The destination still follows the new alternate link.
    EXPECT_EQ(item->deletedDate(), date("2014-06-02T10:00:00Z"));
    EXPECT_EQ(item->updated(), date("2014-06-02T10:00:00Z"));
    EXPECT_EQ(item->created(), date("2014-06-02T10:00:00Z"));
    EXPECT_EQ(item->title(), "Seven & more");
    EXPECT_EQ(item->sectionTitle(), "2014005");
    EXPECT_EQ(item->category(), "comic");
    EXPECT_EQ(item->thumb(), "http://cdn.example/7.png");
    EXPECT_EQ(item->content(), "<p>Hi</p>");
    EXPECT_EQ(item->authorName(), "Ann||Bo");
    EXPECT_EQ(item->destination(), "http://comic.example/moved");
    EXPECT_TRUE(item->favoriteValue());

    // An entry without deleted_date clears the deletion and maps fields again. The July created
    // date gives 2014007, and no author elements give "". The local favorite mark survives both
    // updates.
    apply(*item, "<id>comic-7</id><created>2014-07-01T00:00:00Z</created><title>back</title>");
    EXPECT_EQ(item->deletedDate(), std::nullopt);
    EXPECT_EQ(item->title(), "back");
    EXPECT_EQ(item->sectionTitle(), "2014007");
    EXPECT_EQ(item->authorName(), "");
    EXPECT_TRUE(item->favoriteValue());

    // An item whose first entry is already a deletion never gets a title or a section title.
    auto tombstone = news("<id>n</id><deleted_date>2014-06-02T10:00:00Z</deleted_date><title>t</title>");
    EXPECT_EQ(tombstone->title(), std::nullopt);
    EXPECT_EQ(tombstone->sectionTitle(), std::nullopt);
}

TEST_F(FeedItemTest, ItemsSurviveTheStoreWithTheirKindsAndMarks)
{
    auto comic = media(kFullComic);
    comic->setReadValue(true);
    news("<id>n1</id>");
    // Saves both items so the second context reads them from the store rather than from memory.
    ASSERT_TRUE(m_context->save());

    auto other = kit::store::ObjectContext::makeMain(m_store);
    kit::store::FetchRequest request(FeedItem::entityName());
    // Ascending itemID puts "comic-7" before "n1", which fixes the indexes used below.
    request.setSortDescriptors({ { "itemID", true } });
    auto results = other->execute(request);
    ASSERT_EQ(results.size(), 2u);
    // The casts check that each stored row comes back as its own subclass, with the read mark and
    // destination intact.
    auto storedComic = std::dynamic_pointer_cast<MediaItem>(results[0]);
    ASSERT_TRUE(storedComic);
    EXPECT_TRUE(storedComic->readValue());
    EXPECT_EQ(storedComic->destination(), "http://comic.example/7");
    EXPECT_TRUE(std::dynamic_pointer_cast<NewsItem>(results[1]));
    // The base entity cannot be inserted on its own; only its subclasses can.
    EXPECT_THROW(FeedItem::insertInManagedObjectContext(*other), kit::NamedException);
    // Each scalar accessor key reports its stored attribute key as the one it depends on, for the
    // base and for a subclass.
    EXPECT_EQ(_FeedItem::keyPathsForValuesAffectingValueForKey("favoriteValue"), std::set<std::string> { "favorite" });
    EXPECT_EQ(MediaItem::keyPathsForValuesAffectingValueForKey("readValue"), std::set<std::string> { "read" });
}
