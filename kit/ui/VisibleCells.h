/*
 * Answers the questions tables and collection views ask about their on-screen cells, kept in a map
 * from index path to cell: which path holds a given cell (by identity), which cell is at a path,
 * and all cells or all paths in index-path order.
 */
#pragma once

#include "kit/ui/IndexPath.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kit::visible_cells {

// Tables and collection views keep the cells on screen by index path; these
// are the questions both answer about them.
template<typename Cell>
using Map = std::map<IndexPath, std::shared_ptr<Cell>>;

template<typename Cell>
std::optional<IndexPath> indexPathOf(const Map<Cell>& visible, const Cell& cell)
{
    // A linear scan that compares addresses, not values, so it costs one step per visible cell; a
    // cell that is not in the map gives nullopt.
    for (const auto& [path, shown] : visible)
        if (shown.get() == &cell)
            return path;
    return std::nullopt;
}

template<typename Cell>
std::shared_ptr<Cell> cellAt(const Map<Cell>& visible, const IndexPath& indexPath)
{
    auto it = visible.find(indexPath);
    // A path that is not on screen gives null; the map is only read, never given a new entry.
    return it == visible.end() ? nullptr : it->second;
}

template<typename Cell>
std::vector<std::shared_ptr<Cell>> cells(const Map<Cell>& visible)
{
    std::vector<std::shared_ptr<Cell>> out;
    out.reserve(visible.size());
    // The map iterates in index-path order, so this list lines up entry for entry with the list
    // from indexPaths.
    for (const auto& entry : visible)
        out.push_back(entry.second);
    return out;
}

template<typename Cell>
std::vector<IndexPath> indexPaths(const Map<Cell>& visible)
{
    std::vector<IndexPath> out;
    out.reserve(visible.size());
    for (const auto& entry : visible)
        out.push_back(entry.first);
    return out;
}

} // namespace kit::visible_cells
