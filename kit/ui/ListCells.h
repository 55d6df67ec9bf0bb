#pragma once

#include "kit/ui/IndexPath.h"
#include "kit/ui/ListUpdate.h"
#include "kit/ui/View.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace kit {

// The cells a table or a collection view holds: those on screen by index
// path, those fading out after an update, and the one under the finger.
// Both views keep theirs in one of these, so they answer the visible-cell
// questions, follow reloads and updates and recycle cells alike. What goes
// back to a view's free cells is handed to its `Enqueue`.
template<typename Cell>
class ListCells {
public:
    using Enqueue = std::function<void(const std::shared_ptr<Cell>&)>;

    std::optional<IndexPath> indexPathOf(const Cell& cell) const
    {
        for (const auto& [path, shown] : m_visible)
            if (shown.get() == &cell)
                return path;
        return std::nullopt;
    }

    std::shared_ptr<Cell> cellAt(const IndexPath& indexPath) const
    {
        auto it = m_visible.find(indexPath);
        return it == m_visible.end() ? nullptr : it->second;
    }

    std::vector<std::shared_ptr<Cell>> cells() const
    {
        std::vector<std::shared_ptr<Cell>> out;
        out.reserve(m_visible.size());
        for (const auto& entry : m_visible)
            out.push_back(entry.second);
        return out;
    }

    std::vector<IndexPath> indexPaths() const
    {
        std::vector<IndexPath> out;
        out.reserve(m_visible.size());
        for (const auto& entry : m_visible)
            out.push_back(entry.first);
        return out;
    }

    const std::map<IndexPath, std::shared_ptr<Cell>>& visible() const { return m_visible; }

    // Puts the cell the data source handed out for `indexPath` on screen in
    // `owner`. A data source may keep its own cells and hand one back that
    // is still fading out.
    void show(View& owner, const IndexPath& indexPath, const std::shared_ptr<Cell>& cell)
    {
        std::erase(m_disappearing, cell);
        cell->setAlpha(1);
        // A cell is drawn from a picture of itself while the list scrolls.
        cell->setShouldRasterize(true);
        if (cell->superview().get() != &owner)
            owner.addSubview(cell);
        m_visible[indexPath] = cell;
    }

    // After a layout pass: the cells not at one of `wanted` go.
    void keepOnly(const std::set<IndexPath>& wanted, const Enqueue& enqueue)
    {
        for (auto it = m_visible.begin(); it != m_visible.end();) {
            if (wanted.count(it->first)) {
                ++it;
                continue;
            }
            auto cell = it->second;
            it = m_visible.erase(it);
            if (m_highlighted && cell->isHighlighted())
                m_highlighted.reset();
            enqueue(cell);
        }
    }

    // A reload: every cell on screen, then every one fading out, goes.
    void dropAll(const Enqueue& enqueue)
    {
        unhighlight();
        auto visible = std::move(m_visible);
        m_visible.clear();
        // Last row first: the free cells are handed out last in, first out,
        // so after a reload each row gets its own cell back where it can,
        // with what it drew.
        for (auto it = visible.rbegin(); it != visible.rend(); ++it)
            enqueue(it->second);
        dropDisappearing(enqueue);
    }

    void dropDisappearing(const Enqueue& enqueue)
    {
        auto leaving = std::move(m_disappearing);
        m_disappearing.clear();
        for (auto& cell : leaving)
            enqueue(cell);
    }

    // An update: cells of rows that stay move with their rows; the others
    // are returned, for retire().
    std::vector<std::shared_ptr<Cell>> follow(const ListMapping& mapping)
    {
        unhighlight();
        std::map<IndexPath, std::shared_ptr<Cell>> moved;
        std::vector<std::shared_ptr<Cell>> leaving;
        for (auto& [old, cell] : m_visible) {
            const auto now = mapping.newIndexPath(old);
            if (now && !mapping.isReloaded(old))
                moved[*now] = cell;
            else
                leaving.push_back(cell);
        }
        m_visible = std::move(moved);
        return leaving;
    }

    // Cells that left by an update go at once, or fade out in `seconds`
    // first when `animated`. `owner` is the view these cells belong to.
    void retire(const std::vector<std::shared_ptr<Cell>>& leaving, bool animated, double seconds,
                const std::shared_ptr<View>& owner, const Enqueue& enqueue)
    {
        for (const auto& cell : leaving) {
            if (!animated) {
                enqueue(cell);
                continue;
            }
            m_disappearing.push_back(cell);
            std::weak_ptr<View> weak = owner;
            std::weak_ptr<Cell> weakCell = cell;
            View::animate(
                seconds, [cell] { cell->setAlpha(0); },
                [this, weak, weakCell, enqueue](bool) {
                    // `this` lives in the owner, so it lives while the owner does.
                    auto self = weak.lock();
                    auto c = weakCell.lock();
                    if (!self || !c)
                        return;
                    // Handed out again meanwhile: it is someone's cell now.
                    if (std::find(m_disappearing.begin(), m_disappearing.end(), c) == m_disappearing.end())
                        return;
                    std::erase(m_disappearing, c);
                    enqueue(c);
                });
        }
    }

    // The cell under the finger, when one is on screen at `indexPath`.
    void highlight(const IndexPath& indexPath)
    {
        if (auto cell = cellAt(indexPath)) {
            m_highlighted = indexPath;
            cell->setHighlighted(true);
        }
    }

    // Ends the highlight; gives the index path it was at.
    std::optional<IndexPath> unhighlight()
    {
        const auto path = m_highlighted;
        if (!path)
            return std::nullopt;
        if (auto cell = cellAt(*path))
            cell->setHighlighted(false);
        m_highlighted.reset();
        return path;
    }

private:
    std::map<IndexPath, std::shared_ptr<Cell>> m_visible;
    std::vector<std::shared_ptr<Cell>> m_disappearing;
    std::optional<IndexPath> m_highlighted;
};

} // namespace kit
