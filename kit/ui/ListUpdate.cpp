/*
 * Builds a ListMapping from the row counts of each section before and after an update. make checks
 * every section and row index against the side of the update it names. It then checks that the
 * section count and each surviving section's row count add up, and raises kInconsistency at the
 * first mismatch. mapSurvivors numbers the surviving sections and rows, and the tables it fills
 * are what newSection, newIndexPath and isInserted read afterwards.
 */
#include "kit/ui/ListUpdate.h"

#include "kit/foundation/Error.h"

namespace kit {

namespace {

// The one name every failed check in make passes to raise.
constexpr const char* kInconsistency = "InternalInconsistencyException";

// Maps the old positions 0..<oldCount that survive onto the new positions
// that are not inserted, in order.
std::vector<std::optional<long>> mapSurvivors(long oldCount, const std::set<long>& deleted,
                                              const std::set<long>& inserted)
{
    // Slots of deleted positions keep the empty optional they start with.
    std::vector<std::optional<long>> map(static_cast<size_t>(oldCount));
    long next = 0;
    // Each survivor takes the lowest new position that is neither inserted nor already given out,
    // so survivors keep their order. Example: oldCount 4, deleted {1}, inserted {0}: old 0 skips
    // new 0 and gets 1, old 1 gets nothing, old 2 gets 2, old 3 gets 3.
    for (long i = 0; i < oldCount; ++i) {
        if (deleted.count(i))
            continue;
        while (inserted.count(next))
            ++next;
        map[static_cast<size_t>(i)] = next++;
    }
    return map;
}

} // namespace

ListMapping ListMapping::make(const std::vector<long>& oldCounts, const std::vector<long>& newCounts,
                              const ListUpdate& update, const std::string& rowWord)
{
    const long oldSections = static_cast<long>(oldCounts.size());
    const long newSections = static_cast<long>(newCounts.size());
    // Deleted sections are checked against the count before the update and inserted ones against
    // the count after it, because each set names its own side.
    for (long s : update.deletedSections)
        if (s < 0 || s >= oldSections)
            raise(kInconsistency,
                  "attempt to delete section " + std::to_string(s) + ", but there are only "
                      + std::to_string(oldSections) + " sections before the update");
    for (long s : update.insertedSections)
        if (s < 0 || s >= newSections)
            raise(kInconsistency,
                  "attempt to insert section " + std::to_string(s) + ", but there are only "
                      + std::to_string(newSections) + " sections after the update");
    // Example: 3 sections before, 1 deleted and 2 inserted, so newCounts must list exactly 4
    // sections.
    const long expectedSections = oldSections - static_cast<long>(update.deletedSections.size())
        + static_cast<long>(update.insertedSections.size());
    if (expectedSections != newSections)
        raise(kInconsistency,
              "Invalid update: invalid number of sections. The number of sections after the update ("
                  + std::to_string(newSections) + ") must be equal to the number before the update ("
                  + std::to_string(oldSections) + "), plus or minus the number inserted or deleted ("
                  + std::to_string(update.insertedSections.size()) + " inserted, "
                  + std::to_string(update.deletedSections.size()) + " deleted).");

    ListMapping m;
    m.m_inserted_sections = update.insertedSections;
    // The same survivor numbering as for rows: old sections that are not deleted take, in order,
    // the new section numbers that are not inserted.
    m.m_section_map = mapSurvivors(oldSections, update.deletedSections, update.insertedSections);
    // Indexed by old section. Every slot is filled by the loop below, including slots of deleted
    // sections.
    m.m_row_map.resize(static_cast<size_t>(oldSections));

    // Rows inside a deleted section still have their range checked here, even though the loop
    // below ignores them.
    for (const IndexPath& p : update.deletedRows)
        if (p.section() < 0 || p.section() >= oldSections || p.row() < 0
            || p.row() >= oldCounts[static_cast<size_t>(p.section())])
            raise(kInconsistency,
                  "attempt to delete " + rowWord + " " + p.description() + ", which does not exist before the update");
    for (const IndexPath& p : update.reloadedRows)
        if (p.section() < 0 || p.section() >= oldSections || p.row() < 0
            || p.row() >= oldCounts[static_cast<size_t>(p.section())])
            raise(kInconsistency,
                  "attempt to reload " + rowWord + " " + p.description() + ", which does not exist before the update");
    for (const IndexPath& p : update.insertedRows)
        if (p.section() < 0 || p.section() >= newSections || p.row() < 0
            || p.row() >= newCounts[static_cast<size_t>(p.section())])
            raise(kInconsistency,
                  "attempt to insert " + rowWord + " " + p.description() + ", which does not exist after the update");

    for (long os = 0; os < oldSections; ++os) {
        const auto ns = m.m_section_map[static_cast<size_t>(os)];
        const long oldCount = oldCounts[static_cast<size_t>(os)];
        // A deleted section takes its rows with it. Each of its rows maps to nothing, and no row
        // count is checked for it.
        if (!ns) {
            m.m_row_map[static_cast<size_t>(os)].assign(static_cast<size_t>(oldCount), std::nullopt);
            continue;
        }
        std::set<long> deleted, inserted;
        // Deleted rows are matched by the old section number and inserted rows by the new number
        // that section became, since each set names its own side.
        for (const IndexPath& p : update.deletedRows)
            if (p.section() == os)
                deleted.insert(p.row());
        for (const IndexPath& p : update.insertedRows)
            if (p.section() == *ns)
                inserted.insert(p.row());
        const long newCount = newCounts[static_cast<size_t>(*ns)];
        // Example: 5 rows before, 1 deleted and 2 inserted, so the data source must now report 6
        // rows in that section.
        const long expected = oldCount - static_cast<long>(deleted.size()) + static_cast<long>(inserted.size());
        if (expected != newCount)
            raise(kInconsistency,
                  "Invalid update: invalid number of " + rowWord + " in section " + std::to_string(*ns)
                      + ". The number of " + rowWord + " contained in an existing section after the update ("
                      + std::to_string(newCount)
                      + ") must be equal to the number contained in that section before the update ("
                      + std::to_string(oldCount) + "), plus or minus the number inserted or deleted from that section ("
                      + std::to_string(inserted.size()) + " inserted, " + std::to_string(deleted.size())
                      + " deleted).");
        m.m_row_map[static_cast<size_t>(os)] = mapSurvivors(oldCount, deleted, inserted);
        // Only rows inserted into surviving sections are recorded here. Rows of an inserted
        // section are reported by isInserted through m_inserted_sections.
        for (long r : inserted)
            m.m_inserted_rows.insert(IndexPath(*ns, r));
    }
    // A row that is both reloaded and deleted counts only as deleted, so isReloaded is false for
    // it.
    for (const IndexPath& p : update.reloadedRows)
        if (!update.deletedRows.count(p))
            m.m_reloaded.insert(p);
    return m;
}

std::optional<long> ListMapping::newSection(long oldSection) const
{
    // An index outside the sections before the update maps to nothing instead of failing.
    if (oldSection < 0 || oldSection >= static_cast<long>(m_section_map.size()))
        return std::nullopt;
    return m_section_map[static_cast<size_t>(oldSection)];
}

std::optional<IndexPath> ListMapping::newIndexPath(const IndexPath& old) const
{
    const auto ns = newSection(old.section());
    if (!ns)
        return std::nullopt;
    // m_row_map is indexed by old section, and newSection has just shown that old.section() is in
    // range.
    const auto& rows = m_row_map[static_cast<size_t>(old.section())];
    if (old.row() < 0 || old.row() >= static_cast<long>(rows.size()))
        return std::nullopt;
    const auto nr = rows[static_cast<size_t>(old.row())];
    if (!nr)
        return std::nullopt;
    return IndexPath(*ns, *nr);
}

bool ListMapping::isInserted(const IndexPath& newPath) const
{
    return m_inserted_sections.count(newPath.section()) != 0 || m_inserted_rows.count(newPath) != 0;
}

} // namespace kit
