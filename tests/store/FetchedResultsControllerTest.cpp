/*
 * Tests FetchedResultsController on a store seeded with four media items, listed as comics that
 * are not tombstoned, sorted by created in descending order and sectioned by sectionTitle. A
 * TableModel delegate replays each batch of section and row reports the way a table applies a
 * batch update. At didChangeContent it checks the result against a fresh load of the controller,
 * and it logs every report for exact comparison. Changes arrive either as main-context saves,
 * reported at once, or as saves from another thread's child context, reported only once the main
 * run loop runs its due work. Counters of requests, whole reads and loaded rows show what is taken
 * in without reading.
 */
#include "StoreTestSupport.h"

#include "kit/foundation/RunLoop.h"
#include "kit/store/FetchedResultsController.h"
#include "kit/store/Store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <thread>

using namespace kit::store;

namespace {

// Keeps a table's picture of the results by applying each report the way a
// table's batch update does; after didChangeContent it must equal the
// controller's own results, whatever the change was.
class TableModel : public FetchedResultsControllerDelegate {
public:
    // The context is kept only to read item IDs for the log.
    explicit TableModel(std::shared_ptr<ObjectContext> context) : m_context(std::move(context)) { }

    // The table's picture: one entry per section, holding its name and its object IDs in row
    // order.
    std::vector<std::pair<std::string, std::vector<ObjectID>>> rows;
    std::vector<std::string> log;
    int contentChanges { 0 };

    // The item identifier of a reported ID, for the log: remembered from
    // the first report that names it (a deleted row can no longer be read).
    const std::string& itemID(const ObjectID& id)
    {
        // Keyed by primary key with a "?" placeholder, so the context is asked only the first time
        // an ID is seen; later reports, such as deletes, reuse the stored name.
        auto [it, added] = m_item_ids.try_emplace(id.primaryKey(), "?");
        if (added)
            if (auto object = m_context->existingObject(id))
                it->second = object->stringForKey("itemID").value_or("?");
        return it->second;
    }

    // Rebuilds rows from the controller; section s's row r is the flat result at s.offset() + r,
    // so with sections of sizes 1 and 2, the path 1.1 is index 2.
    void load(const FetchedResultsController& c)
    {
        rows.clear();
        for (auto& s : c.sections()) {
            std::vector<ObjectID> ids;
            for (size_t r = 0; r < s.numberOfObjects(); ++r)
                ids.push_back(c.fetchedObjects().objectIDAt(s.offset() + r));
            rows.emplace_back(s.name(), ids);
        }
    }

    // The pending lists are cleared at the start of each batch, since didChangeContent applies
    // only what this batch reported.
    void willChangeContent(FetchedResultsController&) override
    {
        m_section_deletes.clear();
        m_section_inserts.clear();
        m_row_deletes.clear();
        m_row_inserts.clear();
        log.push_back("will");
    }
    // Section inserts keep their names, so that applying them can create an empty section under
    // the right name.
    void didChangeSection(FetchedResultsController&, const SectionInfo& info, size_t index, ChangeType type) override
    {
        (type == ChangeType::Insert ? m_section_inserts : m_section_deletes).emplace_back(index, info.name());
        log.push_back(std::string(type == ChangeType::Insert ? "section insert " : "section delete ")
                      + std::to_string(index));
    }
    void didChangeObject(FetchedResultsController&, const ObjectID& id, std::optional<IndexPath> from, ChangeType type,
                         std::optional<IndexPath> to) override
    {
        // A path prints as "section.row", or "-" when there is none, as with an insert's source or
        // a delete's target.
        auto path = [](const std::optional<IndexPath>& p) {
            return p ? std::to_string(p->section) + "." + std::to_string(p->row) : std::string("-");
        };
        // The array maps the ChangeType's integer value to its word in the log.
        const char* names[] = { "insert", "delete", "move", "update" };
        log.push_back(std::string(names[int(type)]) + " " + itemID(id) + " " + path(from) + ">" + path(to));
        // A move is applied as a delete at its old path plus an insert at its new one, the same
        // way a table applies it.
        if (type == ChangeType::Delete || type == ChangeType::Move)
            m_row_deletes.push_back(*from);
        if (type == ChangeType::Insert || type == ChangeType::Move)
            m_row_inserts.emplace_back(*to, id);
        // An update leaves rows unchanged; its from path must name the object in the picture as it
        // was before any part of the batch is applied.
        if (type == ChangeType::Update) {
            EXPECT_TRUE(from && to);
            EXPECT_EQ(rows.at(from->section).second.at(from->row), id) << "an update names the old place";
        }
    }
    void didChangeContent(FetchedResultsController& c) override
    {
        ++contentChanges;
        log.push_back("did");
        // Deletions first, by old paths, from the back.
        std::sort(m_row_deletes.begin(), m_row_deletes.end(),
                  [](auto& a, auto& b) { return std::tie(b.section, b.row) < std::tie(a.section, a.row); });
        // The row deletes were sorted from the back, so erasing one row never shifts another row
        // still to be erased; for deletes at 1.0 and 1.1, 1.1 goes first.
        for (auto& p : m_row_deletes)
            rows.at(p.section).second.erase(rows.at(p.section).second.begin() + long(p.row));
        // Sections go after their rows and from the back, since the row deletes were addressed by
        // the old section indexes.
        std::sort(m_section_deletes.rbegin(), m_section_deletes.rend());
        for (auto& [s, name] : m_section_deletes)
            rows.erase(rows.begin() + long(s));
        // Then insertions, by new paths, from the front.
        std::sort(m_section_inserts.begin(), m_section_inserts.end());
        // Ascending order makes each new index valid once the inserts before it are in place.
        for (auto& [s, name] : m_section_inserts)
            rows.insert(rows.begin() + long(s), { name, {} });
        // Row inserts go in ascending order of their new paths, so each row index already counts
        // the rows inserted ahead of it.
        std::sort(m_row_inserts.begin(), m_row_inserts.end(), [](auto& a, auto& b) {
            return std::tie(a.first.section, a.first.row) < std::tie(b.first.section, b.first.row);
        });
        for (auto& [p, id] : m_row_inserts)
            rows.at(p.section).second.insert(rows.at(p.section).second.begin() + long(p.row), id);

        // A fresh load of the controller is the standard; any mismatch means the reports do not
        // turn the old picture into the new.
        TableModel expected(m_context);
        expected.load(c);
        EXPECT_EQ(rows, expected.rows) << "the reports do not turn the old results into the new";
    }

private:
    std::shared_ptr<ObjectContext> m_context;
    std::map<int64_t, std::string> m_item_ids;
    std::vector<std::pair<size_t, std::string>> m_section_deletes, m_section_inserts;
    std::vector<IndexPath> m_row_deletes;
    std::vector<std::pair<IndexPath, ObjectID>> m_row_inserts;
};

struct ControllerFixture : ::testing::Test {
    void SetUp() override
    {
        // The static counter gives each SetUp its own file, so a test that calls SetUp again
        // starts with no leftover rows.
        static int store = 0;
        ASSERT_TRUE(Store::setupStoreAtPath(storetest::feedModel(),
                                            storetest::storePath("frc-" + std::to_string(store++) + ".sqlite")));
        main = Store::defaultContext();
        // Two months of comics, newest first; one short.
        storetest::makeItem(*main, "MediaItem", "jan1", 10, "2024001")
            ->setValueForKey("category", std::string("comic"));
        storetest::makeItem(*main, "MediaItem", "jan2", 20, "2024001")
            ->setValueForKey("category", std::string("comic"));
        storetest::makeItem(*main, "MediaItem", "feb1", 40, "2024002")
            ->setValueForKey("category", std::string("comic"));
        storetest::makeItem(*main, "MediaItem", "short", 30, "2024001")
            ->setValueForKey("category", std::string("video"));
        ASSERT_TRUE(main->save());

        controller = FetchedResultsController::create(
            Store::requestAllSortedBy("MediaItem", "created", false,
                                      Predicate::format("deletedDate == NULL AND category == %@", { "comic" })),
            main, "sectionTitle");
        ASSERT_TRUE(controller->performFetch());
        table = std::make_shared<TableModel>(main);
        table->load(*controller);
        // The names of what may be deleted, while it can still be read.
        for (auto& s : controller->sections())
            for (size_t r = 0; r < s.numberOfObjects(); ++r)
                table->itemID(controller->fetchedObjects().objectIDAt(s.offset() + r));
        // The delegate is set after the initial fetch, so setup itself produces no reports.
        controller->setDelegate(table);
    }
    void TearDown() override { Store::shutdownForTesting(); }

    std::shared_ptr<ManagedObject> item(const std::string& id)
    {
        // Each call runs a fetch request, which the request counts below must allow for.
        return Store::findFirstOrderedBy("MediaItem", "created", true, Predicate::format("itemID == %@", { id }), main);
    }

    // A feed merge: changes made and saved on another thread.
    void fromFeed(const std::function<void(ObjectContext&)>& change)
    {
        // The child's save queues its merge on the main run loop; the test decides when to run it.
        std::thread([&] {
            auto child = Store::contextForCurrentThread();
            change(*child);
            EXPECT_TRUE(child->save());
        }).join();
    }

    std::shared_ptr<ObjectContext> main;
    std::shared_ptr<FetchedResultsController> controller;
    std::shared_ptr<TableModel> table;
};

} // namespace

TEST_F(ControllerFixture, SectionsFollowTheSortOrderAndMapObjectsBothWays)
{
    auto& sections = controller->sections();
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].name(), "2024002");
    EXPECT_EQ(sections[0].numberOfObjects(), 1u);
    EXPECT_EQ(sections[1].name(), "2024001");
    EXPECT_EQ(sections[1].numberOfObjects(), 2u);
    // Section 1 sorts jan2 (20) before jan1 (10); row 2 of that section and section 2 are both out
    // of range, so they give null.
    EXPECT_EQ(controller->objectAtIndexPath({ 1, 0 })->stringForKey("itemID"), "jan2");
    EXPECT_EQ(controller->objectAtIndexPath({ 1, 2 }), nullptr);
    EXPECT_EQ(controller->objectAtIndexPath({ 2, 0 }), nullptr);
    EXPECT_EQ(controller->indexPathForObject(*item("jan1")), (IndexPath { 1, 1 }));
    EXPECT_FALSE(controller->indexPathForObject(*item("short")));
    EXPECT_EQ(controller->fetchedObjects().size(), 3u);

    // A new predicate in place, then a fetch again.
    controller->fetchRequest().setPredicate(Predicate::format("category == %@", { "video" }));
    ASSERT_TRUE(controller->performFetch());
    ASSERT_EQ(controller->sections().size(), 1u);
    EXPECT_EQ(controller->objectAtIndexPath({ 0, 0 })->stringForKey("itemID"), "short");
}

TEST_F(ControllerFixture, AFeedMergeIsReportedOnlyWhenTheMainQueueRuns)
{
    fromFeed([](ObjectContext& c) {
        storetest::makeItem(c, "MediaItem", "mar1", 50, "2024003")->setValueForKey("category", std::string("comic"));
    });
    // Before the main run loop runs, nothing is reported and the sections are as fetched.
    EXPECT_TRUE(table->log.empty());
    EXPECT_EQ(controller->sections().size(), 2u);
    kit::RunLoop::main().runDue();
    // mar1, created 50, is the newest and opens a new section, which sorts to index 0.
    EXPECT_EQ(table->log, (std::vector<std::string> { "will", "section insert 0", "insert mar1 ->0.0", "did" }));
}

TEST_F(ControllerFixture, EachKindOfChangeIsReported)
{
    struct Case {
        const char* what;
        std::function<void(ControllerFixture&)> change;
        std::vector<std::string> expected;
    };
    // jan2 dated 5 falls below jan1 (10), so it moves from 1.0 to 1.1. feb1 becoming a video
    // empties section 0. short becoming a comic (30, section 2024001) is newer than jan2 and is
    // inserted at 1.0. Deleting jan2 or tombstoning jan1 removes its row. A news item lies outside
    // the request, so not even will and did are reported.
    const std::vector<Case> cases {
        { "a title changes: update at the old place",
          [](ControllerFixture& f) { f.item("jan1")->setValueForKey("title", std::string("new")); },
          { "will", "update jan1 1.1>1.1", "did" } },
        { "an older date within the month: move",
          [](ControllerFixture& f) { f.item("jan2")->setValueForKey("created", kit::Date(5)); },
          { "will", "move jan2 1.0>1.1", "did" } },
        { "a newer date and a new neighbour: the changed one moves",
          [](ControllerFixture& f) {
              // jan1 at 25 becomes newer than jan2 (20), so it moves to 1.0, while jan0 at 1 is
              // inserted last, at 1.2; only the changed object is reported as moving, not jan2.
              f.item("jan1")->setValueForKey("created", kit::Date(25));
              storetest::makeItem(*f.main, "MediaItem", "jan0", 1, "2024001")
                  ->setValueForKey("category", std::string("comic"));
          },
          { "will", "insert jan0 ->1.2", "move jan1 1.1>1.0", "did" } },
        { "the only comic of a month leaves the list: row and section go",
          [](ControllerFixture& f) { f.item("feb1")->setValueForKey("category", std::string("video")); },
          { "will", "section delete 0", "delete feb1 0.0>-", "did" } },
        { "a short turns comic: inserted",
          [](ControllerFixture& f) { f.item("short")->setValueForKey("category", std::string("comic")); },
          { "will", "insert short ->1.0", "did" } },
        { "a deleted row",
          [](ControllerFixture& f) { f.main->deleteObject(f.item("jan2")); },
          { "will", "delete jan2 1.0>-", "did" } },
        { "a tombstone leaves the list",
          [](ControllerFixture& f) { f.item("jan1")->setValueForKey("deletedDate", kit::Date(1)); },
          { "will", "delete jan1 1.1>-", "did" } },
        { "a change to nothing listed",
          [](ControllerFixture& f) { storetest::makeItem(*f.main, "NewsItem", "n", 1); },
          {} },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new store, controller and table; the final TearDown is left to the test
        // framework.
        TearDown();
        SetUp();
        c.change(*this);
        ASSERT_TRUE(main->save());
        EXPECT_EQ(table->log, c.expected);
    }
}

TEST_F(ControllerFixture, ChangesOutsideTheFilterSortAndSectionsAreReportedInPlaceWithoutARead)
{
    // The baseline before the two item() lookups, which are the only requests expected.
    const size_t before = main->requestsRun();
    // The title is outside the filter, sort and section keys, so the change is reported as an
    // update in place; short's change is not listed at all and is not reported.
    item("jan1")->setValueForKey("title", std::string("mine"));
    item("short")->setValueForKey("title", std::string("not listed"));
    ASSERT_TRUE(main->save());
    // The feed changes read on feb1, which is reported as an update at 0.0 once the main queue
    // runs.
    fromFeed([](ObjectContext& c) {
        auto o = c.execute(FetchRequest("MediaItem")).toVector();
        for (auto& x : o)
            if (x->stringForKey("itemID") == "feb1")
                x->setValueForKey("read", true);
    });
    kit::RunLoop::main().runDue();
    const size_t lookups = 2; // item() above
    EXPECT_EQ(main->requestsRun(), before + lookups);
    EXPECT_EQ(table->log,
              (std::vector<std::string> { "will", "update jan1 1.1>1.1", "did", "will", "update feb1 0.0>0.0",
                                          "did" }));
    // The listed object shows the merged value without any fetch.
    EXPECT_EQ(controller->objectAtIndexPath({ 0, 0 })->boolForKey("read"), true);

    // A change of the sort key is read again.
    table->log.clear();
    // created is the sort key, so this change is placed again and reported as a move.
    item("jan2")->setValueForKey("created", kit::Date(5));
    ASSERT_TRUE(main->save());
    EXPECT_EQ(table->log, (std::vector<std::string> { "will", "move jan2 1.0>1.1", "did" }));
}

TEST_F(ControllerFixture, AFetchReadsAgainOnlyWhenSomethingWasWrittenSinceOrTheRequestChanged)
{
    // Counts the requests run by one performFetch.
    auto reads = [&] {
        const size_t before = main->requestsRun();
        EXPECT_TRUE(controller->performFetch());
        return main->requestsRun() - before;
    };
    EXPECT_EQ(reads(), 0u) << "nothing changed since the fixture's fetch";

    // The list's own save, taken in without a read, leaves it fresh.
    item("jan1")->setValueForKey("title", std::string("mine"));
    ASSERT_TRUE(main->save());
    const size_t baseline = main->requestsRun();
    EXPECT_EQ(reads(), 0u);
    EXPECT_EQ(main->requestsRun(), baseline);

    // Written by another connection that this context is never told about.
    {
        // A separate main context on the same store: its save is never merged into this context,
        // yet the next fetch must still notice the write and read once.
        auto other = ObjectContext::makeMain(Store::persistentStore());
        storetest::makeItem(*other, "MediaItem", "mar1", 50, "2024003")
            ->setValueForKey("category", std::string("comic"));
        ASSERT_TRUE(other->save());
    }
    EXPECT_EQ(reads(), 1u);
    EXPECT_EQ(controller->fetchedObjects().size(), 4u);
    // With nothing written since, the second fetch reads nothing.
    EXPECT_EQ(reads(), 0u);

    // A feed's save counts before its merge has reached the main queue.
    fromFeed([](ObjectContext& c) {
        storetest::makeItem(c, "MediaItem", "mar2", 60, "2024003")->setValueForKey("category", std::string("comic"));
    });
    EXPECT_EQ(reads(), 1u);
    EXPECT_EQ(controller->fetchedObjects().size(), 5u);

    controller->fetchRequest().setPredicate(Predicate::format("category == %@", { "video" }));
    EXPECT_EQ(reads(), 1u) << "a new predicate";
    EXPECT_EQ(controller->fetchedObjects().size(), 1u);
    // Runs the feed's queued merge.
    kit::RunLoop::main().runDue();
}

TEST_F(ControllerFixture, NewAndDeletedObjectsAreTakenInWithoutReadingTheWholeResultsAgain)
{
    // Inserts a comic with the given created time and section.
    auto comic = [](ObjectContext& c, const char* id, double created, const char* section) {
        storetest::makeItem(c, "MediaItem", id, created, section)->setValueForKey("category", std::string("comic"));
    };
    struct Case {
        const char* what;
        bool fromFeed;
        std::function<void(ControllerFixture&, ObjectContext&)> change;
        std::vector<std::string> expected;
        bool wholeRead;
    };
    // odd, at 15, sorts between jan2 (20) and jan1 (10), inside section 2024001, yet its section
    // is 2024002; the merge cannot place it, so the results are read whole, and the read lists it
    // at 0.1, after feb1.
    const std::vector<Case> cases {
        { "a feed's new comic of a new month",
          true,
          [&](ControllerFixture&, ObjectContext& c) { comic(c, "mar1", 50, "2024003"); },
          { "will", "section insert 0", "insert mar1 ->0.0", "did" },
          false },
        { "a feed's new comics at both ends and in the middle of a month",
          true,
          [&](ControllerFixture&, ObjectContext& c) {
              // jan0 (5) is the oldest and lands at 1.3, after jan2, jan15 and jan1; jan15 lands
              // at 1.1, between jan2 and jan1.
              comic(c, "jan0", 5, "2024001");
              comic(c, "jan15", 15, "2024001");
              // feb2 (45) is newer than feb1 (40), so it takes 0.0; the inserts are reported in
              // the order of their new paths.
              comic(c, "feb2", 45, "2024002");
          },
          { "will", "insert feb2 ->0.0", "insert jan15 ->1.1", "insert jan0 ->1.3", "did" },
          false },
        { "the only comic of a month goes and another comes",
          false,
          [&](ControllerFixture& f, ObjectContext& c) {
              // Deleting feb1 removes section 0; jan3 (30) is then the newest in section 2024001,
              // which now sits at index 0, so its insert names the new path 0.0.
              c.deleteObject(f.item("feb1"));
              comic(c, "jan3", 30, "2024001");
          },
          { "will", "section delete 0", "delete feb1 0.0>-", "insert jan3 ->0.0", "did" },
          false },
        { "a changed title beside a new neighbour: the changed one moves",
          false,
          [&](ControllerFixture& f, ObjectContext& c) {
              // jan15 pushes jan1 from 1.1 to 1.2; since jan1 also changed, it is reported as a
              // move, while jan2, which did not change, gets no report.
              f.item("jan1")->setValueForKey("title", std::string("new"));
              comic(c, "jan15", 15, "2024001");
          },
          { "will", "insert jan15 ->1.1", "move jan1 1.1>1.2", "did" },
          false },
        { "a new short and a new post: nothing listed changes",
          true,
          [&](ControllerFixture&, ObjectContext& c) {
              // A video and a news item both lie outside the list, so there are no reports and no
              // read.
              storetest::makeItem(c, "MediaItem", "short2", 60, "2024003")
                  ->setValueForKey("category", std::string("video"));
              storetest::makeItem(c, "NewsItem", "n", 70);
          },
          {},
          false },
        { "a comic whose month would split another: read as a whole",
          false,
          [&](ControllerFixture&, ObjectContext& c) { comic(c, "odd", 15, "2024002"); },
          { "will", "insert odd ->0.1", "did" },
          true },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // Whole reads are counted from here, after this case's own setup fetch.
        const size_t reads = controller->wholeReads();
        if (c.fromFeed) {
            fromFeed([&](ObjectContext& child) { c.change(*this, child); });
            kit::RunLoop::main().runDue();
        } else {
            c.change(*this, *main);
            ASSERT_TRUE(main->save());
        }
        EXPECT_EQ(table->log, c.expected);
        EXPECT_EQ(controller->wholeReads(), reads + (c.wholeRead ? 1 : 0));
        // Taken in, the results are as fresh as a read: the reload that
        // follows a merge reads nothing.
        ASSERT_TRUE(controller->performFetch());
        EXPECT_EQ(controller->wholeReads(), reads + (c.wholeRead ? 1 : 0));
    }
}

TEST_F(ControllerFixture, AMergeTheListDidNotFollowIsReadAsAWhole)
{
    // Saves made while nobody watched are not in the results; the next
    // change set is not taken in on top of them, but read.
    controller->setDelegate({});
    storetest::makeItem(*main, "MediaItem", "mar1", 50, "2024003")->setValueForKey("category", std::string("comic"));
    ASSERT_TRUE(main->save());
    controller->setDelegate(table);
    const size_t reads = controller->wholeReads();
    fromFeed([](ObjectContext& c) {
        storetest::makeItem(c, "MediaItem", "mar2", 60, "2024003")->setValueForKey("category", std::string("comic"));
    });
    kit::RunLoop::main().runDue();
    // The next merge is not layered on results missing mar1; one whole read gives all 5: the 3
    // seeded comics, mar1 and mar2.
    EXPECT_EQ(controller->wholeReads(), reads + 1);
    EXPECT_EQ(controller->fetchedObjects().size(), 5u);
}

TEST_F(ControllerFixture, WithoutADelegateTheResultsStayAsFetched)
{
    controller->setDelegate({});
    storetest::makeItem(*main, "MediaItem", "mar1", 50, "2024003")->setValueForKey("category", std::string("comic"));
    ASSERT_TRUE(main->save());
    // Without a delegate the results keep the 3 comics fetched; only performFetch brings in mar1.
    EXPECT_EQ(controller->fetchedObjects().size(), 3u);
    ASSERT_TRUE(controller->performFetch());
    EXPECT_EQ(controller->fetchedObjects().size(), 4u);
}

TEST_F(ControllerFixture, RandomChangesAlwaysTurnTheOldTableIntoTheNew)
{
    std::mt19937 random(7);
    // A fixed seed makes every run use the same changes; pick gives a value from 0 to n - 1.
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    int next = 0;
    for (int round = 0; round < 60; ++round) {
        // Each round makes 1 to 6 random inserts, re-datings, retitlings, category changes or
        // deletes. A date always goes with section "202400<m>" and a created time from 100m to
        // 100m + 99, so each section stays one unbroken run in sort order.
        auto change = [&](ObjectContext& c) {
            FetchRequest all("MediaItem");
            auto items = c.execute(all).toVector();
            for (int k = 0, n = 1 + pick(6); k < n; ++k) {
                // With no items, the only possible change is an insert.
                int what = items.empty() ? 0 : pick(5);
                if (what == 0) {
                    int month = 1 + pick(5);
                    auto o = storetest::makeItem(c, "MediaItem", "x" + std::to_string(next++), month * 100 + pick(100),
                                                 "202400" + std::to_string(month));
                    o->setValueForKey("category", std::string(pick(4) ? "comic" : "video"));
                    continue;
                }
                auto& o = items[size_t(pick(int(items.size())))];
                // An item may be picked twice in one round; one already deleted is skipped.
                if (o->isDeleted())
                    continue;
                if (what == 1) {
                    int month = 1 + pick(5);
                    o->setValueForKey("created", kit::Date(month * 100 + pick(100)));
                    o->setValueForKey("sectionTitle", "202400" + std::to_string(month));
                } else if (what == 2) {
                    o->setValueForKey("title", "t" + std::to_string(pick(1000)));
                } else if (what == 3) {
                    o->setValueForKey("category", std::string(pick(2) ? "comic" : "video"));
                } else {
                    c.deleteObject(o);
                }
            }
        };
        // Odd rounds go through a feed and even rounds through main saves; TableModel's check at
        // each didChangeContent does the verifying.
        if (round % 2) {
            fromFeed(change);
            kit::RunLoop::main().runDue();
        } else {
            change(*main);
            ASSERT_TRUE(main->save());
        }
    }
    // More than 30 of the 60 rounds must have produced a reported batch.
    EXPECT_GT(table->contentChanges, 30);
}

namespace {

// Counts reports, and notes how many rows the context had loaded by the end
// of each change.
class ReportCounter : public FetchedResultsControllerDelegate {
public:
    explicit ReportCounter(std::shared_ptr<ObjectContext> context) : m_context(std::move(context)) { }

    size_t inserts { 0 }, deletes { 0 }, updates { 0 }, moves { 0 }, sectionInserts { 0 };
    size_t rowsLoadedAtEnd { 0 };

    void didChangeSection(FetchedResultsController&, const SectionInfo&, size_t, ChangeType type) override
    {
        sectionInserts += type == ChangeType::Insert;
    }
    void didChangeObject(FetchedResultsController&, const ObjectID& id, std::optional<IndexPath>, ChangeType type,
                         std::optional<IndexPath>) override
    {
        // Every report must carry an ID.
        EXPECT_FALSE(id.isNull());
        inserts += type == ChangeType::Insert;
        deletes += type == ChangeType::Delete;
        updates += type == ChangeType::Update;
        moves += type == ChangeType::Move;
    }
    // rowsLoaded is noted at the end of each batch; only the last batch's value is kept.
    void didChangeContent(FetchedResultsController&) override { rowsLoadedAtEnd = m_context->rowsLoaded(); }

private:
    std::shared_ptr<ObjectContext> m_context;
};

} // namespace

// A first sync of a large archive: every change reaches the list as an ID,
// nothing is read to report it, and an object is read when its row shows
// (with the rest of its batch), not before.
TEST(FetchedResultsControllerAtScale, ChangesOfEveryRowReachTheListAsIDsAndRowsAreReadWhenShown)
{
    // 100000 rows at 2000 per section make 50 sections.
    constexpr int kRows = 100'000;
    constexpr int kPerMonth = 2'000;
    ASSERT_TRUE(Store::setupStoreAtPath(storetest::feedModel(), storetest::storePath("frc-scale.sqlite")));
    auto main = Store::defaultContext();
    auto request = Store::requestAllSortedBy("MediaItem", "created", false,
                                             Predicate::format("deletedDate == NULL AND category == %@", { "comic" }));
    auto list = FetchedResultsController::create(request, main, "sectionTitle");
    ASSERT_TRUE(list->performFetch());
    auto counter = std::make_shared<ReportCounter>(main);
    list->setDelegate(counter);

    // Unlike the fixture's version, this one also runs the main queue, so the reports have arrived
    // when it returns.
    auto fromFeed = [](const std::function<void(ObjectContext&)>& change) {
        std::thread([&] {
            auto child = Store::contextForCurrentThread();
            change(*child);
            EXPECT_TRUE(child->save());
        }).join();
        kit::RunLoop::main().runDue();
    };
    fromFeed([](ObjectContext& c) {
        // created is i and the section is 2000000 + i / 2000; both rise with i, so every section
        // is one unbroken run.
        for (int i = 0; i < kRows; ++i)
            storetest::makeItem(c, "MediaItem", "c" + std::to_string(i), i, std::to_string(2000000 + i / kPerMonth))
                ->setValueForKey("category", std::string("comic"));
    });
    EXPECT_EQ(counter->inserts, size_t(kRows));
    EXPECT_EQ(counter->sectionInserts, size_t(kRows / kPerMonth));
    EXPECT_EQ(counter->rowsLoadedAtEnd, 0u) << "an object was read to report its change";
    EXPECT_EQ(main->rowsLoaded(), 0u);

    // The row on screen: its batch is read, nothing else.
    auto first = list->objectAtIndexPath({ 0, 0 });
    ASSERT_TRUE(first);
    // A descending sort puts the newest row, c99999, first.
    EXPECT_EQ(first->stringForKey("itemID"), "c" + std::to_string(kRows - 1));
    // Showing one row loads exactly one batch.
    EXPECT_EQ(main->rowsLoaded(), request.fetchBatchSize());

    // Every entry changed in place (a title), then every one moved (a date):
    // reported without reading any object, whichever way it is taken in.
    const size_t shown = main->rowsLoaded();
    fromFeed([](ObjectContext& c) {
        // Every row is retitled, which must give one update for each row.
        for (auto item : c.execute(FetchRequest("MediaItem")))
            item->setValueForKey("title", item->stringForKey("title").value_or("") + " (revised)");
    });
    EXPECT_EQ(counter->updates, size_t(kRows));
    fromFeed([](ObjectContext& c) {
        for (auto item : c.execute(FetchRequest("MediaItem"))) {
            const double created = item->dateForKey("created")->timeIntervalSince1970();
            // An even time t becomes t + 0.5 and an odd time becomes t - 1.5, so 2 becomes 2.5 and
            // 3 becomes 1.5; each odd row drops below its even neighbour, which lies in the same
            // section because 2000 is even.
            item->setValueForKey("created", kit::Date(created + 0.5 - 2 * (int64_t(created) % 2)));
        }
    });
    EXPECT_GT(counter->moves, 0u);
    EXPECT_EQ(main->rowsLoaded(), shown) << "only the row shown is refreshed in memory, none is read";
    EXPECT_EQ(list->fetchedObjects().size(), size_t(kRows));
    // A plain TEST has no fixture TearDown, so the store is shut down here.
    Store::shutdownForTesting();
}
