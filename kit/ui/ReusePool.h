#pragma once

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <vector>

namespace kit {

// The free views of a table or collection view, by key (a reuse
// identifier, or a kind and an identifier), at most `capacity` of each.
// A view that is handed out again is told so by its prepareForReuse().
template<typename Key, typename V>
class ReusePool {
public:
    explicit ReusePool(std::size_t capacity) : m_capacity(capacity) { }

    // A free view kept under `key`, ready for reuse; null when there is none.
    std::shared_ptr<V> take(const Key& key)
    {
        auto it = m_free.find(key);
        if (it == m_free.end() || it->second.empty())
            return nullptr;
        auto view = std::move(it->second.back());
        it->second.pop_back();
        view->prepareForReuse();
        return view;
    }

    // Keeps `view` unless there are enough of its key already.
    void put(const Key& key, const std::shared_ptr<V>& view)
    {
        auto& free = m_free[key];
        if (free.size() < m_capacity && std::find(free.begin(), free.end(), view) == free.end())
            free.push_back(view);
    }

    // A data source may keep its own views and hand back one that is still
    // free here: it is in use again.
    void remove(const Key& key, const std::shared_ptr<V>& view)
    {
        if (auto it = m_free.find(key); it != m_free.end())
            std::erase(it->second, view);
    }

private:
    std::size_t m_capacity;
    std::map<Key, std::vector<std::shared_ptr<V>>> m_free;
};

} // namespace kit
