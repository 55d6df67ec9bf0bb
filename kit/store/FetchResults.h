#pragma once

#include "kit/store/ObjectID.h"

#include <iterator>
#include <memory>
#include <vector>

namespace kit::store {

class ManagedObject;
class ObjectContext;

// The objects of a fetch, in order. The IDs are read at once; the objects
// are made in batches of the request's size when first touched, in the
// context of the fetch and on its thread.
class FetchResults {
public:
    FetchResults() = default;

    size_t size() const { return m_ids ? m_ids->size() : 0; }
    bool empty() const { return size() == 0; }
    const ObjectID& objectIDAt(size_t index) const { return (*m_ids)[index]; }
    const std::vector<ObjectID>& objectIDs() const;

    // nullptr beyond the end.
    std::shared_ptr<ManagedObject> at(size_t index) const;
    std::shared_ptr<ManagedObject> operator[](size_t index) const { return at(index); }
    std::vector<std::shared_ptr<ManagedObject>> toVector() const;

    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = std::shared_ptr<ManagedObject>;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = value_type;
        Iterator(const FetchResults* results, size_t index) : m_results(results), m_index(index) { }
        value_type operator*() const { return m_results->at(m_index); }
        Iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        Iterator operator++(int)
        {
            auto old = *this;
            ++m_index;
            return old;
        }
        bool operator==(const Iterator& other) const { return m_index == other.m_index; }

    private:
        const FetchResults* m_results;
        size_t m_index;
    };
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, size()); }

private:
    friend class ObjectContext;
    friend class FetchedResultsController;
    struct Batches {
        std::weak_ptr<ObjectContext> context;
        uint64_t store { 0 }; // the serial of the store the IDs are of
        size_t batchSize { 0 };
        std::vector<std::shared_ptr<ManagedObject>> objects;
    };
    FetchResults(std::shared_ptr<const std::vector<ObjectID>> ids, std::shared_ptr<Batches> batches)
        : m_ids(std::move(ids))
        , m_batches(std::move(batches))
    {
    }

    std::shared_ptr<const std::vector<ObjectID>> m_ids;
    std::shared_ptr<Batches> m_batches;
};

} // namespace kit::store
