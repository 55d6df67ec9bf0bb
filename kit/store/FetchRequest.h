#pragma once

#include "kit/store/Predicate.h"
#include "kit/store/SortDescriptor.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kit::store {

// What to fetch: objects of an entity (and, unless told otherwise, of its
// sub-entities) matching a predicate, in the order of the sort keys (ties
// in the order of storing, reversed when the last key is descending);
// without sort keys, in no particular order. With a batch size the result
// reads its objects that many at a time, when they are first touched; 0
// reads all at once.
class FetchRequest {
public:
    explicit FetchRequest(std::string entityName) : m_entity_name(std::move(entityName)) { }

    const std::string& entityName() const { return m_entity_name; }

    const std::optional<Predicate>& predicate() const { return m_predicate; }
    void setPredicate(std::optional<Predicate> predicate) { m_predicate = std::move(predicate); }

    const std::vector<SortDescriptor>& sortDescriptors() const { return m_sort; }
    void setSortDescriptors(std::vector<SortDescriptor> sort) { m_sort = std::move(sort); }

    size_t fetchBatchSize() const { return m_batch_size; }
    void setFetchBatchSize(size_t size) { m_batch_size = size; }

    // 0: no limit.
    size_t fetchLimit() const { return m_limit; }
    void setFetchLimit(size_t limit) { m_limit = limit; }

    // How many of the results, in their order, are left out before the
    // first one given (and before the limit counts).
    size_t fetchOffset() const { return m_offset; }
    void setFetchOffset(size_t offset) { m_offset = offset; }

    bool includesSubentities() const { return m_subentities; }
    void setIncludesSubentities(bool include) { m_subentities = include; }

private:
    std::string m_entity_name;
    std::optional<Predicate> m_predicate;
    std::vector<SortDescriptor> m_sort;
    size_t m_batch_size { 0 };
    size_t m_limit { 0 };
    size_t m_offset { 0 };
    bool m_subentities { true };
};

} // namespace kit::store
