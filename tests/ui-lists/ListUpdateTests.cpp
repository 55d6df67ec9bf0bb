/*
 * Checks ListMapping. Given the row counts per section before and after, plus a ListUpdate of
 * deleted, inserted and reloaded rows and sections, it maps each old index path to its new one, or
 * to none when deleted. It also tells which new paths were inserted. Counts that the update does
 * not explain make it throw a NamedException named "InternalInconsistencyException".
 */
#include "kit/foundation/Error.h"
#include "kit/ui/ListUpdate.h"

#include <gtest/gtest.h>

using namespace kit;

TEST(ListMappingTest, SurvivingRowsMoveToTheirPlacesAfterDeletionsAndInsertions)
{
    // Before: [a b c d] in section 0, [e] in section 1.
    // Delete b; insert two rows at 0 and 2 (places after the update).
    ListUpdate update;
    update.deletedRows = { IndexPath(0, 1) };
    update.insertedRows = { IndexPath(0, 0), IndexPath(0, 2) };
    // Section 0 goes from 4 rows, minus one deletion, plus two insertions, to 5; section 1 keeps
    // its 1 row.
    const auto m = ListMapping::make({ 4, 1 }, { 5, 1 }, update);
    EXPECT_EQ(m.newIndexPath(IndexPath(0, 0)), IndexPath(0, 1)); // a
    EXPECT_EQ(m.newIndexPath(IndexPath(0, 1)), std::nullopt);    // b deleted
    // c moves from 2 to 1 when b goes, to 2 after the insertion at 0, and to 3 after the insertion
    // at 2.
    EXPECT_EQ(m.newIndexPath(IndexPath(0, 2)), IndexPath(0, 3)); // c
    EXPECT_EQ(m.newIndexPath(IndexPath(0, 3)), IndexPath(0, 4)); // d
    EXPECT_EQ(m.newIndexPath(IndexPath(1, 0)), IndexPath(1, 0)); // e untouched
    EXPECT_TRUE(m.isInserted(IndexPath(0, 2)));
    EXPECT_FALSE(m.isInserted(IndexPath(0, 3)));
}

TEST(ListMappingTest, SectionChangesShiftTheSectionsAfterThem)
{
    ListUpdate update;
    update.deletedSections = { 0 };
    update.insertedSections = { 1 };
    // Deleting section 0 moves old section 1, with 3 rows, to index 0. The new section 1 is
    // inserted with 7 rows.
    const auto m = ListMapping::make({ 2, 3 }, { 3, 7 }, update);
    EXPECT_EQ(m.newIndexPath(IndexPath(0, 1)), std::nullopt);
    EXPECT_EQ(m.newIndexPath(IndexPath(1, 2)), IndexPath(0, 2));
    EXPECT_TRUE(m.isInserted(IndexPath(1, 6))); // every row of an inserted section
}

TEST(ListMappingTest, CountsThatDoNotAddUpRaiseTheInconsistencyException)
{
    struct Case {
        const char* what;
        std::vector<long> before, after;
        ListUpdate update;
    };
    ListUpdate insertOne;
    insertOne.insertedRows = { IndexPath(0, 0) };
    ListUpdate deleteMissing;
    deleteMissing.deletedRows = { IndexPath(0, 5) };
    ListUpdate insertSection;
    insertSection.insertedSections = { 1 };
    ListUpdate reloadMissing;
    reloadMissing.reloadedRows = { IndexPath(3, 0) };
    // Each case breaks the count rule a different way: a change with no update, an update with no
    // change, a row or section index past the old counts, or a section the new counts lack.
    const Case cases[] = {
        { "rows changed without an update", { 2 }, { 3 }, {} },
        { "insert reported but data unchanged", { 2 }, { 2 }, insertOne },
        { "delete of a row that was not there", { 2 }, { 1 }, deleteMissing },
        { "section inserted but not in the data", { 2 }, { 2 }, insertSection },
        { "reload of a section that was not there", { 2 }, { 2 }, reloadMissing },
    };
    for (const Case& c : cases) {
        try {
            ListMapping::make(c.before, c.after, c.update);
            // Reaching this means make did not throw, so the case is marked failed and the loop
            // goes on.
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const NamedException& e) {
            EXPECT_EQ(e.name(), "InternalInconsistencyException") << c.what;
        }
    }
}
