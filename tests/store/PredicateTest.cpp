/*
 * Checks predicates against a small saved store. The fixture inserts six rows under the abstract
 * FeedItem entity, and ids fetches one entity with one predicate and returns the itemID of each
 * match. Separate tests cover each operator, a built tree against its formatted twin, errors at
 * fetch time, exceptions at format time, and very long IN lists. Fetching FeedItem returns both
 * MediaItem and NewsItem rows, so the expected sets mix the two.
 */
#include "StoreTestSupport.h"

#include "kit/foundation/Error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace kit::store;

namespace {

struct PredicateFixture : ::testing::Test {
    void SetUp() override
    {
        // Each test opens its store at a path that storePath has just cleared, so rows from
        // earlier tests never appear.
        context = ObjectContext::makeMain(PersistentStore::open(storetest::feedModel(), storetest::storePath()));
        struct Row {
            const char* id;
            const char* entity;
            std::optional<std::string> category;
            std::optional<double> created;
            std::optional<double> deleted;
            std::optional<bool> favorite;
        };
        // An empty optional leaves that key unset rather than storing a value. Row e has only its
        // itemID, while d holds the empty text as its category, and the cases tell these two
        // apart.
        const Row rows[] = {
            { "a", "MediaItem", "comic", 100, {}, true }, { "b", "MediaItem", "comic", 200, 150, false },
            { "c", "MediaItem", "video", 300, {}, {} },   { "d", "MediaItem", "", 400, {}, true },
            { "e", "MediaItem", {}, {}, {}, {} },         { "n", "NewsItem", "news", 250, 260, {} },
        };
        for (auto& r : rows) {
            auto o = context->insertNewObject(r.entity);
            o->setValueForKey("itemID", std::string(r.id));
            if (r.category)
                o->setValueForKey("category", *r.category);
            if (r.created)
                o->setValueForKey("created", kit::Date(*r.created));
            if (r.deleted)
                o->setValueForKey("deletedDate", kit::Date(*r.deleted));
            if (r.favorite)
                o->setValueForKey("favorite", *r.favorite);
        }
        // A fatal failure in SetUp makes gtest skip the test body, so no case runs against a store
        // that did not save.
        ASSERT_TRUE(context->save());
    }

    // Gathers the itemID of each fetched object. The dereference relies on every row having an
    // itemID, which SetUp sets for all six. When error is given, a failed fetch reports there, and
    // the tests expect an empty set in that case.
    std::set<std::string> ids(const std::string& entity, const Predicate& predicate, kit::Error* error = nullptr)
    {
        FetchRequest request(entity);
        request.setPredicate(predicate);
        std::set<std::string> out;
        for (auto o : context->execute(request, error))
            out.insert(*o->stringForKey("itemID"));
        return out;
    }

    std::shared_ptr<ObjectContext> context;
};

} // namespace

TEST_F(PredicateFixture, EachOperatorSelectsTheRowsItShould)
{
    // These dates lie far on either side of every created value, so the range in the long
    // conjunction excludes nothing by itself.
    const kit::Date past(-1e12), future(1e12);
    struct Case {
        const char* format;
        std::vector<PredicateArgument> arguments;
        std::set<std::string> expected;
    };
    // Worked range case: created from 200 to 300 inclusive picks b (200), c (300) and n (250), and
    // e has no created, so it meets neither bound. A comparison against a missing value is false:
    // != comic still picks e, yet == NO picks neither c nor e.
    const std::vector<Case> cases {
        { "deletedDate == NULL AND category == %@", { "comic" }, { "a" } },
        { "category == %@", { "" }, { "d" } }, // the empty text is a value
        { "category == NULL", {}, { "e" } },   // no value is not the empty text
        { "category == nil", {}, { "e" } },
        { "category != NULL", {}, { "a", "b", "c", "d", "n" } },
        { "category != %@", { "comic" }, { "c", "d", "e", "n" } }, // rows without a value differ
        { "favorite == YES", {}, { "a", "d" } },
        { "favorite == NO", {}, { "b" } }, // no value is neither YES nor NO
        { "favorite = 1", {}, { "a", "d" } },
        { "created >= %@ AND created <= %@", { kit::Date(200), kit::Date(300) }, { "b", "c", "n" } },
        { "created < %@", { kit::Date(200) }, { "a" } },
        { "created > %@", { kit::Date(300) }, { "d" } },
        { "created =< %@", { kit::Date(100) }, { "a" } },
        { "deletedDate == NULL AND created >= %@ AND created <= %@ AND category == %@ AND favorite == YES",
          { past, future, "comic" },
          { "a" } },
        { "(itemID IN %@)", { std::vector<std::string> { "a", "c", "zzz" } }, { "a", "c" } },
        { "itemID IN {'b', \"d\"}", {}, { "b", "d" } },
        { "itemID IN %@", { std::vector<Value> {} }, {} },
        { "(category == %@) && ((favorite == YES))", { "comic" }, { "a" } },
        { "created >= %@", { Value {} }, {} }, // an order against no value holds nowhere
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.format);
        kit::Error error;
        // Each case is formatted with its arguments and fetched over FeedItem. Error must stay at
        // code 0, so a wrong set cannot be caused by a failed fetch.
        EXPECT_EQ(ids("FeedItem", Predicate::format(c.format, c.arguments), &error), c.expected);
        EXPECT_EQ(error.code, 0) << error.localizedDescription;
    }
}

TEST_F(PredicateFixture, ATypedTreeAndItsFormatSelectTheSame)
{
    // Worked: among MediaItem rows, a, c, d and e have no deletedDate, only c (300) and d (400)
    // reach created 150, and d's empty category is neither comic nor video, which leaves c.
    auto tree = Predicate::andOf({ Predicate::isNull("deletedDate"),
                                   Predicate::compare("created", Predicate::Operator::GreaterOrEqual, kit::Date(150)),
                                   Predicate::in("category", { std::string("comic"), std::string("video") }) });
    auto parsed = Predicate::format("deletedDate == NULL AND created >= %@ AND category IN %@",
                                    { kit::Date(150), std::vector<std::string> { "comic", "video" } });
    EXPECT_EQ(ids("MediaItem", tree), (std::set<std::string> { "c" }));
    EXPECT_EQ(ids("MediaItem", parsed), (std::set<std::string> { "c" }));
    // The parsed predicate and the built one must also describe themselves identically, not just
    // select the same rows.
    EXPECT_EQ(parsed.description(), tree.description());
}

TEST_F(PredicateFixture, BadKeysAndValuesOfTheWrongTypeFailTheFetchWithAnError)
{
    const std::vector<std::pair<Predicate, const char*>> cases {
        { Predicate::format("nosuchkey == 1"), "unknown key" },
        { Predicate::format("destination == %@", { "x" }), "a key of a sub-entity only" },
        { Predicate::format("category == %@", { kit::Date(1) }), "a date for a text" },
        { Predicate::format("created >= %@", { "yesterday" }), "a text for a date" },
        { Predicate::format("itemID IN %@", { std::vector<Value> { int64_t(1) } }), "a number in a list of texts" },
        { Predicate::compare("title\" = title OR \"itemID", Predicate::Operator::Equal, std::string("x")),
          "a key that tries to be SQL" },
    };
    // Each bad predicate must give no rows and a store-domain error rather than an exception.
    // destination exists only on MediaItem, so a FeedItem fetch rejects it.
    for (auto& [predicate, why] : cases) {
        SCOPED_TRACE(why);
        kit::Error error;
        EXPECT_TRUE(ids("FeedItem", predicate, &error).empty());
        EXPECT_EQ(error.domain, kit::kStoreErrorDomain);
    }
    // Six rows remain afterwards, so none of the failed fetches changed the table, including the
    // one whose key holds quotes.
    EXPECT_EQ(context->count(FetchRequest("FeedItem")), 6u);
    kit::Error error;
    // An unknown entity name fails the same way, through the error and not a throw.
    context->execute(FetchRequest("NoSuchEntity"), &error);
    EXPECT_EQ(error.domain, kit::kStoreErrorDomain);
}

TEST(Predicate, MalformedFormatsThrowAsProgrammingErrors)
{
    // These are rejected while the format is parsed, not at fetch: a dangling operator, an
    // argument count that does not match the %@ slots, a scalar where IN wants a list, a list
    // where == wants a scalar, an unclosed parenthesis or quote, an unknown operator and a missing
    // key.
    const std::vector<std::pair<const char*, std::vector<PredicateArgument>>> cases {
        { "category ==", {} },
        { "category == %@", {} },           // too few arguments
        { "category == %@", { "a", "b" } }, // too many
        { "itemID IN %@", { "not a list" } },
        { "category == %@", { std::vector<Value> {} } },
        { "(category == 'a'", {} },
        { "category == 'open", {} },
        { "category ~ 'a'", {} },
        { "== 'a'", {} },
    };
    for (auto& [format, arguments] : cases) {
        SCOPED_TRACE(format);
        try {
            Predicate::format(format, arguments);
            ADD_FAILURE() << "parsed";
        } catch (const kit::NamedException& e) {
            // Only NamedException is caught, so any other exception type escapes and fails the
            // test.
            EXPECT_EQ(e.name(), "NSInvalidArgumentException");
        }
    }
}

TEST(PredicateIn, MatchesThousandsOfKeysExactlyWhateverBytesTheyHold)
{
    // This test uses its own context and no fixture, so the NewsItem rows inserted here are the
    // only rows.
    auto context = ObjectContext::makeMain(PersistentStore::open(storetest::feedModel(), storetest::storePath()));
    std::vector<std::string> stored;
    // 5000 plain keys come first, then nine awkward texts at indices 5000 to 5008, for 5009 rows
    // in all.
    for (int i = 0; i < 5000; ++i)
        stored.push_back("key-" + std::to_string(i));
    // Texts that would break SQL or JSON if they were spliced into either.
    stored.insert(stored.end(),
                  { "it's", "say \"hi\"", "back\\slash", "Zo\xc3\xab \xe6\x97\xa5", "%@", "\xff\xfe broken utf-8",
                    std::string("nul\0byte", 8), "tab\there", "" });
    for (auto& k : stored) {
        auto o = context->insertNewObject("NewsItem");
        o->setValueForKey("itemID", k);
    }
    ASSERT_TRUE(context->save());

    std::vector<std::string> wanted;
    std::set<std::string> expected;
    // Every other stored key from index 0 gives 2505 keys, among them it's, the backslash text,
    // %@, the NUL text and the empty text.
    for (size_t i = 0; i < stored.size(); i += 2) {
        wanted.push_back(stored[i]);
        expected.insert(stored[i]);
    }
    // it's (index 5000) is already wanted and the broken UTF-8 text (index 5005) is not, so one
    // addition is a duplicate and the other a new match.
    for (auto& k : { "it's", "\xff\xfe broken utf-8" }) {
        wanted.push_back(k);
        expected.insert(k);
    }
    // These 2000 keys match no row and must not add to the result.
    for (int i = 0; i < 2000; ++i)
        wanted.push_back("missing-" + std::to_string(i));
    wanted.insert(wanted.end(), { stored[0], "" }); // named twice
    // The list holds 2505 + 2 + 2000 + 2 = 4509 entries. The assertion keeps it above 2997 if the
    // counts above change.
    ASSERT_GT(wanted.size(), 999u * 3);

    FetchRequest request("NewsItem");
    request.setPredicate(Predicate::format("(itemID IN %@)", { wanted }));
    auto found = [&] {
        std::set<std::string> out;
        for (auto o : context->execute(request))
            out.insert(*o->stringForKey("itemID"));
        return out;
    };
    EXPECT_EQ(found(), expected);

    // A long list naming a small share of the rows is looked up another
    // way (here through the temporary table); the answer is the same.
    std::vector<std::string> few(stored.begin(), stored.begin() + 1000);
    // The NUL-bearing text must match as its full eight bytes, and absent matches nothing.
    few.insert(few.end(), { std::string("nul\0byte", 8), "absent" });
    request.setPredicate(Predicate::format("(itemID IN %@)", { few }));
    // The expected set leaves out absent, which names no row, so it holds 1001 keys.
    few.pop_back();
    EXPECT_EQ(found(), (std::set<std::string>(few.begin(), few.end())));

    // Lists of well-formed texts take another road; the answer is the same.
    std::vector<std::string> plain { "say \"hi\"", "back\\slash", "Zo\xc3\xab \xe6\x97\xa5", "it's", "",
                                     "key-7",      "absent" };
    // key-7 and absent test a plain match and a miss alongside texts with quotes, a backslash and
    // multibyte characters.
    request.setPredicate(Predicate::format("(itemID IN %@)", { plain }));
    EXPECT_EQ(found(),
              (std::set<std::string> { "say \"hi\"", "back\\slash", "Zo\xc3\xab \xe6\x97\xa5", "it's", "", "key-7" }));
    // A tab and an embedded NUL byte must each still match exactly.
    std::vector<std::string> odd { "tab\there", std::string("nul\0byte", 8) };
    request.setPredicate(Predicate::format("(itemID IN %@)", { odd }));
    EXPECT_EQ(found(), (std::set<std::string>(odd.begin(), odd.end())));
}
