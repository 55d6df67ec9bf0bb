/*
 * Tests ObjectContext against the process-wide store, which the fixture sets up fresh for each
 * test and shuts down after it. The tests cover one object per row within a context, ID lookups
 * across thread contexts, key order, and fetches of the parent entity that yield the factory-made
 * subclasses. They also cover batched loading on touch, a child save merged into the main context
 * through the main run loop, refused saves, and type checks against the model. Cross-thread cases
 * run on a joined std::thread, so Store::contextForCurrentThread gives that thread its own child
 * context.
 */
#include "StoreTestSupport.h"

#include "kit/foundation/RunLoop.h"
#include "kit/store/Store.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kit::store;

namespace {

// Gives typed access to destination, so a test can show that a dynamic cast to this subclass
// worked and read an attribute through it.
class Media : public ManagedObject {
public:
    std::optional<std::string> destination() const { return stringForKey("destination"); }
};
class News : public ManagedObject { };

// Registers factories so that every object of MediaItem or NewsItem, whether inserted or fetched,
// is built as Media or News instead of a plain ManagedObject.
std::shared_ptr<Model> modelWithClasses()
{
    auto model = storetest::feedModel();
    model->entity("MediaItem")->setFactory([] { return std::make_shared<Media>(); });
    model->entity("NewsItem")->setFactory([] { return std::make_shared<News>(); });
    return model;
}

struct ContextFixture : ::testing::Test {
    // A failed setup stops the test before any context is used, and TearDown resets the shared
    // store so the next test's setup starts from nothing.
    void SetUp() override { ASSERT_TRUE(Store::setupStoreAtPath(modelWithClasses(), storetest::storePath())); }
    void TearDown() override { Store::shutdownForTesting(); }

    // Runs `work` on a thread of its own, as the feed queue would.
    static void onOtherThread(const std::function<void()>& work)
    {
        // The thread is joined before returning, so `work` may capture locals by reference and all
        // of its expectations finish before the test goes on.
        std::thread thread(work);
        thread.join();
    }
};

} // namespace

TEST_F(ContextFixture, AContextHoldsOneObjectPerRowAndIDsNameTheRowEverywhere)
{
    auto main = Store::defaultContext();
    auto item = storetest::makeItem(*main, "MediaItem", "a", 1);
    // Before a save the ID is temporary; the save replaces it in place, so the same object pointer
    // sees the permanent ID afterwards.
    EXPECT_TRUE(item->objectID().isTemporaryID());
    EXPECT_TRUE(item->isInserted());
    ASSERT_TRUE(main->save());
    EXPECT_FALSE(item->objectID().isTemporaryID());
    EXPECT_FALSE(item->hasChanges());

    FetchRequest request("FeedItem");
    // Each execute returns the very same shared_ptr for the row; equal pointers, not just equal
    // values, are what one object per row means here.
    auto first = main->execute(request).at(0);
    auto second = main->execute(request).at(0);
    EXPECT_EQ(first, item);
    EXPECT_EQ(second, item);
    EXPECT_EQ(main->existingObject(item->objectID()), item);

    // Only the ID is taken across the thread boundary; the object itself belongs to the main
    // context.
    ObjectID id = item->objectID();
    onOtherThread([&] {
        auto child = Store::contextForCurrentThread();
        auto there = child->existingObject(id);
        ASSERT_TRUE(there);
        // The child context builds its own instance for the row: a different pointer with an equal
        // ID, and a later fetch in that context (here by the subentity) returns that same
        // instance.
        EXPECT_NE(there, item);
        EXPECT_EQ(there->objectID(), id);
        EXPECT_EQ(child->execute(FetchRequest("MediaItem")).at(0), there);
    });
}

TEST_F(ContextFixture, NewObjectsTakeRowsOfTheirOwnInTheirOrderAndAKeyIsNeverGivenAgain)
{
    // Runs of either kind, long and short, as a save writes them in batches.
    auto main = Store::defaultContext();
    std::vector<std::shared_ptr<ManagedObject>> items;
    // i % 45 < 38 gives 38 media items, then 7 news items, per 45: indexes 0–37 and 45–82 are
    // media, 38–44 and 83–89 are news, so both kinds come in long and short runs.
    for (int i = 0; i < 90; ++i)
        items.push_back(
            storetest::makeItem(*main, i % 45 < 38 ? "MediaItem" : "NewsItem", "id" + std::to_string(i), i));
    ASSERT_TRUE(main->save());
    // The keys are compared across both entities, so this requires a single rising key sequence
    // shared by the two kinds, in insertion order.
    for (size_t i = 1; i < items.size(); ++i)
        EXPECT_GT(items[i]->objectID().primaryKey(), items[i - 1]->objectID().primaryKey());
    onOtherThread([&] {
        auto child = Store::contextForCurrentThread();
        for (const auto& item : items) {
            auto there = child->existingObject(item->objectID());
            ASSERT_TRUE(there);
            EXPECT_EQ(there->entity().name(), item->entity().name());
            EXPECT_EQ(there->stringForKey("itemID"), item->stringForKey("itemID"));
            EXPECT_EQ(there->dateForKey("created"), item->dateForKey("created"));
        }
    });

    // The highest key is recorded before its row is deleted; the next insert must still get a
    // larger key, so a deleted key is never handed out again.
    const int64_t newest = items.back()->objectID().primaryKey();
    main->deleteObject(items.back());
    ASSERT_TRUE(main->save());
    auto next = storetest::makeItem(*main, "MediaItem", "next", 100);
    ASSERT_TRUE(main->save());
    EXPECT_GT(next->objectID().primaryKey(), newest);
}

TEST_F(ContextFixture, AFetchOfTheParentEntityGivesTheObjectsOfItsChildrenAsTheirOwnClasses)
{
    auto main = Store::defaultContext();
    // Only the media item gets a destination, so the cast below can read it back.
    storetest::makeItem(*main, "MediaItem", "m", 1)->setValueForKey("destination", std::string("http://x/m"));
    storetest::makeItem(*main, "NewsItem", "n", 2);
    ASSERT_TRUE(main->save());

    FetchRequest all("FeedItem");
    // An ascending sort on created puts the media item (created 1) before the news item (created
    // 2).
    all.setSortDescriptors({ { "created", true } });
    auto items = main->execute(all).toVector();
    ASSERT_EQ(items.size(), 2u);
    ASSERT_TRUE(std::dynamic_pointer_cast<Media>(items[0]));
    EXPECT_EQ(std::dynamic_pointer_cast<Media>(items[0])->destination(), "http://x/m");
    EXPECT_TRUE(std::dynamic_pointer_cast<News>(items[1]));
    EXPECT_EQ(items[1]->entity().name(), "NewsItem");

    EXPECT_EQ(main->count(FetchRequest("MediaItem")), 1u);
    EXPECT_EQ(main->count(FetchRequest("NewsItem")), 1u);
    // With subentities excluded, only rows whose own entity is FeedItem count, and there are none.
    all.setIncludesSubentities(false);
    EXPECT_EQ(main->count(all), 0u);
    EXPECT_THROW(main->insertNewObject("FeedItem"), kit::NamedException) << "the parent is abstract";
}

TEST_F(ContextFixture, BatchedResultsReadTheirObjectsOnlyWhenTouched)
{
    auto main = Store::defaultContext();
    for (int i = 0; i < 100; ++i)
        storetest::makeItem(*main, "MediaItem", "i" + std::to_string(i), i);
    ASSERT_TRUE(main->save());
    // A new main context on the same store has none of the 100 objects registered, so rowsLoaded
    // counts only what this test's reads load.
    auto fresh = ObjectContext::makeMain(Store::persistentStore());

    FetchRequest request = Store::requestAllSortedBy("MediaItem", "created", true);
    EXPECT_EQ(request.fetchBatchSize(), 20u);
    auto results = fresh->execute(request);
    ASSERT_EQ(results.size(), 100u);
    EXPECT_EQ(fresh->rowsLoaded(), 0u);
    // With batches of 20, index 45 loads rows 40–59 (20 loaded), index 59 lies in that same batch
    // (still 20), index 0 loads rows 0–19 (40), index 100 is past the end and gives null, and
    // toVector loads the three batches left (100).
    EXPECT_EQ(results.at(45)->stringForKey("itemID"), "i45");
    EXPECT_EQ(fresh->rowsLoaded(), 20u);
    EXPECT_EQ(results.at(59)->stringForKey("itemID"), "i59");
    EXPECT_EQ(fresh->rowsLoaded(), 20u);
    EXPECT_EQ(results.at(0)->stringForKey("itemID"), "i0");
    EXPECT_EQ(fresh->rowsLoaded(), 40u);
    EXPECT_EQ(results.at(100), nullptr);
    EXPECT_EQ(results.toVector().size(), 100u);
    EXPECT_EQ(fresh->rowsLoaded(), 100u);
}

TEST_F(ContextFixture, AChildSaveReachesTheMainContextOnTheMainQueueWithoutTakingItsOwnChanges)
{
    auto main = Store::defaultContext();
    // On the main thread, the per-thread context is the default context itself.
    EXPECT_EQ(Store::contextForCurrentThread(), main);
    auto item = storetest::makeItem(*main, "MediaItem", "a", 1);
    ASSERT_TRUE(main->save());
    // The main context holds favorite = true unsaved while the child saves favorite = false; the
    // merge must keep the main context's pending value.
    item->setValueForKey("favorite", true); // the user's mark, not saved yet

    onOtherThread([] {
        auto child = Store::contextForCurrentThread();
        EXPECT_FALSE(child->isMain());
        EXPECT_EQ(Store::contextForCurrentThread(), child);
        auto found = Store::findAll("MediaItem",
                                    Predicate::format("(itemID IN %@)", { std::vector<std::string> { "a" } }), child);
        ASSERT_EQ(found.size(), 1u);
        found[0]->setValueForKey("title", std::string("from the feed"));
        found[0]->setValueForKey("favorite", false);
        storetest::makeItem(*child, "MediaItem", "b", 2);
        // This returns once the child's changes are written; the merge into the main context is
        // only queued on the main run loop.
        EXPECT_TRUE(Store::saveToPersistentStoreAndWait(child));
    });

    EXPECT_EQ(item->stringForKey("title"), "Title a") << "merged only on the main queue";
    // Running the queued work performs the merge here, on the main thread.
    kit::RunLoop::main().runDue();
    EXPECT_EQ(item->stringForKey("title"), "from the feed");
    EXPECT_EQ(item->boolForKey("favorite"), true) << "the main context's own change stays";
    // A descending sort on created makes b (created 2) the first result, so the child's insert has
    // reached the main context.
    EXPECT_EQ(Store::findFirstOrderedBy("MediaItem", "created", false, std::nullopt, main)->stringForKey("itemID"),
              "b");

    // Saving main writes its pending favorite = true over the child's false; a new context then
    // reads the row from the file.
    ASSERT_TRUE(Store::saveToPersistentStoreAndWait(main));
    auto reread = ObjectContext::makeMain(Store::persistentStore())->execute(FetchRequest("MediaItem"));
    ASSERT_EQ(reread.size(), 2u);
    EXPECT_EQ(reread.at(0)->stringForKey("title"), "from the feed");
    EXPECT_EQ(reread.at(0)->boolForKey("favorite"), true);
}

TEST_F(ContextFixture, EachThreadHasItsOwnChildContext)
{
    // Each joined thread asks for its context once; the two must differ and both hang off the
    // default context.
    std::shared_ptr<ObjectContext> first, second;
    onOtherThread([&] { first = Store::contextForCurrentThread(); });
    onOtherThread([&] { second = Store::contextForCurrentThread(); });
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->parentContext(), Store::defaultContext());
}

TEST_F(ContextFixture, ARefusedSaveWritesNothingAndKeepsItsChanges)
{
    auto model = std::make_shared<Model>();
    model->addEntity("Note", { { "text", AttributeType::Text, false }, { "n", AttributeType::Integer } });
    auto path = storetest::storePath("Notes.sqlite");
    auto context = ObjectContext::makeMain(PersistentStore::open(model, path));
    std::vector<std::shared_ptr<ManagedObject>> notes;
    for (int i = 0; i < 3; ++i) {
        auto note = notes.emplace_back(context->insertNewObject("Note"));
        note->setValueForKey("n", int64_t(i));
        // Notes 0 and 2 get text and note 1 gets none; that one note makes the save below fail.
        if (i != 1)
            note->setValueForKey("text", std::string("t"));
    }
    kit::Error error;
    // The save fails as a whole: no row is written, so the count is 0, while every change stays
    // pending in the context.
    EXPECT_FALSE(context->save(&error));
    EXPECT_EQ(error.domain, kit::kStoreErrorDomain);
    EXPECT_TRUE(context->hasChanges());
    EXPECT_EQ(context->count(FetchRequest("Note")), 0u);

    // Mended, the same changes save whole.
    std::shared_ptr<ManagedObject> missing;
    // The note without text is found by its value, so the code does not depend on which entry of
    // notes lacked it.
    for (auto& o : notes)
        if (isNull(o->valueForKey("text")))
            missing = o;
    ASSERT_TRUE(missing);
    missing->setValueForKey("text", std::string("now"));
    EXPECT_TRUE(context->save());
    // A new context on a newly opened store reads from the file, so the count of 3 is what the
    // save wrote.
    EXPECT_EQ(ObjectContext::makeMain(PersistentStore::open(model, path))->count(FetchRequest("Note")), 3u);
}

TEST_F(ContextFixture, KeysAndValuesAreCheckedAgainstTheModel)
{
    auto item = Store::create("MediaItem", Store::defaultContext());
    struct Case {
        const char* key;
        Value value;
        const char* exception;
    };
    // Each case pairs an unknown key, or a value of the wrong type for its key, with the exception
    // name it must raise.
    const std::vector<Case> cases {
        { "nosuchkey", std::string("x"), "NSUnknownKeyException" },
        { "title", kit::Date(1), "NSInvalidArgumentException" },
        { "created", std::string("today"), "NSInvalidArgumentException" },
        { "favorite", int64_t(2), "NSInvalidArgumentException" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.key);
        try {
            item->setValueForKey(c.key, c.value);
            // This is reached only when setValueForKey returned instead of throwing.
            ADD_FAILURE() << "accepted";
        } catch (const kit::NamedException& e) {
            EXPECT_EQ(e.name(), c.exception);
        }
    }
    item->setValueForKey("favorite", int64_t(1)); // booleans are numbers
    // The integer is stored as a boolean, so it reads back equal to Value(true).
    EXPECT_EQ(item->valueForKey("favorite"), Value(true));
    // An empty string stays distinct from null: the empty string reads back as "", and an empty
    // optional reads back as nullopt.
    item->setValueForKey("title", std::string());
    EXPECT_EQ(item->stringForKey("title"), "");
    item->setValueForKey("title", valueOf(std::optional<std::string>()));
    EXPECT_EQ(item->stringForKey("title"), std::nullopt);
    item->setValueForKey("created", valueOf(std::optional<kit::Date>(kit::Date(5))));
    EXPECT_EQ(item->dateForKey("created"), kit::Date(5));
    // Reading an unknown key throws, just as writing one does.
    EXPECT_THROW(item->valueForKey("nosuchkey"), kit::NamedException);
}
