#pragma once

#include "kit/ui/IndexPath.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kit {

// The insertions, deletions and reloads gathered for one update of a table
// or collection view. As on every sectioned list of the platform, deleted
// and reloaded places name the list before the update and inserted places
// the list after it, whatever order the calls came in.
struct ListUpdate {
    std::set<long> deletedSections;
    std::set<long> insertedSections;
    std::set<IndexPath> deletedRows;
    std::set<IndexPath> insertedRows;
    std::set<IndexPath> reloadedRows;

    bool empty() const
    {
        return deletedSections.empty() && insertedSections.empty() && deletedRows.empty() && insertedRows.empty()
            && reloadedRows.empty();
    }
};

// Where each row of the list before an update is after it. Built from the
// counts before and after and the update; throws an
// "InternalInconsistencyException" when the counts do not add up, as the
// data source then no longer agrees with what the view shows.
class ListMapping {
public:
    // `rowWord` is "rows" or "items", for the messages.
    static ListMapping make(const std::vector<long>& oldCounts, const std::vector<long>& newCounts,
                            const ListUpdate& update, const std::string& rowWord = "rows");

    // nullopt when the section or row was deleted.
    std::optional<long> newSection(long oldSection) const;
    std::optional<IndexPath> newIndexPath(const IndexPath& old) const;
    // A row that appears by the update (inserted, or in an inserted section).
    bool isInserted(const IndexPath& newPath) const;
    bool isReloaded(const IndexPath& old) const { return m_reloaded.count(old) != 0; }

private:
    std::vector<std::optional<long>> m_section_map;
    std::vector<std::vector<std::optional<long>>> m_row_map;
    std::set<long> m_inserted_sections;
    std::set<IndexPath> m_inserted_rows;
    std::set<IndexPath> m_reloaded;
};

} // namespace kit
