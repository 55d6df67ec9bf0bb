#pragma once

#include "kit/foundation/Error.h"
#include "kit/ui/FocusRing.h"
#include "kit/ui/IndexPath.h"
#include "kit/ui/InterfaceFile.h"
#include "kit/ui/ListCells.h"
#include "kit/ui/ListUpdate.h"
#include "kit/ui/MainThread.h"
#include "kit/ui/ReusePool.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Touch.h"
#include "kit/ui/Window.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

// What a table and a collection view share: a scroll view of the cells of
// a data source at index paths, of which only those in view exist; those
// that leave it are kept by reuse identifier for the data source to take
// again. Insertions, deletions and reloads are gathered into one update
// and checked against the data source's new counts. At most one cell is
// selected; a touch highlights the cell under it, and a tap on it selects
// it and tells the delegate.
//
// On a desktop the list takes the keyboard: while it has the focus, one
// item is its key selection, marked with a ring. Up and Down move it to the
// row above or below, Left and Right to the item before or after where
// items lie side by side (a grid), and Enter selects it as a tap would.
// The first arrow starts at the first item in view (the last with Up or
// Left); the other keys scroll. A touch takes the mark away.
//
// The subclass knows its data source's and delegate's questions, places
// the cells (placeCell) and follows an update with its own geometry.
template<typename Cell, typename DataSource, typename Delegate>
class CellListView : public ScrollView {
public:
    std::weak_ptr<DataSource> dataSource() const { return m_data_source; }
    void setDataSource(std::weak_ptr<DataSource> dataSource)
    {
        m_data_source = std::move(dataSource);
        reloadData();
    }
    std::weak_ptr<Delegate> delegate() const { return m_delegate; }
    // Also the scroll view's delegate.
    void setDelegate(std::weak_ptr<Delegate> delegate)
    {
        ScrollView::setDelegate(delegate);
        m_delegate = std::move(delegate);
        reloadData();
    }
    bool allowsSelection() const { return m_allows_selection; }
    void setAllowsSelection(bool allows) { m_allows_selection = allows; }

    std::optional<IndexPath> indexPathForCell(const Cell& cell) const { return m_cells.indexPathOf(cell); }
    std::vector<std::shared_ptr<Cell>> visibleCells() const { return m_cells.cells(); }

    // Asks the data source for everything again at the next layout pass.
    void reloadData()
    {
        KIT_ASSERT_MAIN_THREAD();
        if (m_in_layout) {
            // Asked for by a cell or delegate while the cells are being
            // laid out: done once this pass is over.
            m_reload_after_layout = true;
            return;
        }
        dropVisibleContent();
        m_data_valid = false;
        m_pending = {};
        // The cells may all be different ones now.
        m_selected.reset();
        setNeedsLayout();
    }

    // MARK: Keys

    const std::optional<IndexPath>& keySelection() const { return m_key_selection; }

    bool canBecomeKeyFocus() const override
    {
        if (!m_allows_selection || !isUserInteractionEnabled())
            return false;
        const auto counts = currentCounts();
        return std::any_of(counts.begin(), counts.end(), [](long n) { return n > 0; });
    }

    bool takesKeyNavigation() const override { return canBecomeKeyFocus(); }

    void keyFocusChanged(bool focused) override
    {
        if (!focused)
            m_key_selection.reset();
        else if (!keySelectionInView())
            m_key_selection = itemInViewFromEnd(true);
        placeKeyRing();
    }

    bool activateByKey() override
    {
        if (!keySelectionInView())
            return false;
        const IndexPath path = *m_key_selection;
        activateKeyItem(path);
        return true;
    }

    bool handleKeyCommand(KeyCommand command) override
    {
        const bool vertical = command == KeyCommand::LineUp || command == KeyCommand::LineDown;
        const bool sideways = command == KeyCommand::LineLeft || command == KeyCommand::LineRight;
        if (!(vertical || (sideways && itemsLieSideBySide())) || !canBecomeKeyFocus())
            return ScrollView::handleKeyCommand(command);
        const bool forward = command == KeyCommand::LineDown || command == KeyCommand::LineRight;
        std::optional<IndexPath> next;
        if (keySelectionInView())
            next = vertical && itemsLieSideBySide() ? itemInNextLine(*m_key_selection, forward)
                                                    : neighbour(*m_key_selection, forward);
        else
            next = itemInViewFromEnd(forward);
        // At either end the mark stays where it is.
        if (next)
            moveKeySelection(*next);
        return true;
    }

    void touchesBegan(const TouchSet& touches, const Event& event) override
    {
        if (m_key_selection) {
            m_key_selection.reset();
            placeKeyRing();
        }
        ScrollView::touchesBegan(touches, event);
        if (!isTracking() || isDragging() || !m_allows_selection || touches.empty())
            return;
        if (const auto path = indexPathAtPoint(touches.front()->locationInView(this)))
            m_cells.highlight(*path);
    }

protected:
    static constexpr const char* kInconsistency = "InternalInconsistencyException";

    // The words of the messages: "the table's data source returned no cell
    // for row ..." has `owner` "table's" and `row` "row".
    struct Words {
        const char* owner;
        const char* row;
    };

    CellListView(Words words, std::size_t maxReusable) : m_words(words), m_reuse(maxReusable) { }

    // What the data source answers.
    virtual long sectionCount(DataSource& source) = 0;
    virtual long rowCount(DataSource& source, long section) = 0;
    virtual std::shared_ptr<Cell> cellFromDataSource(DataSource& source, const IndexPath& indexPath) = 0;
    // Tells the delegate of a tap's selection.
    virtual void tellSelected(Delegate& delegate, const IndexPath& indexPath) = 0;
    virtual void tellDeselected(Delegate& delegate, const IndexPath& indexPath) = 0;

    virtual std::optional<IndexPath> indexPathAtPoint(const Point& point) = 0;
    // The data source's counts are taken (ensureData): the subclass sets up
    // what it derives from them.
    virtual void loadData(const std::vector<long>& counts) = 0;
    // An update the data source agrees with, after the cells followed it
    // (`leaving` are those whose rows went, for retiring).
    virtual void applyUpdate(const ListMapping& mapping, const std::vector<long>& newCounts,
                             std::vector<std::shared_ptr<Cell>> leaving) = 0;
    // The counts the update is checked against: those of the last reload
    // or update.
    virtual std::vector<long> currentCounts() const = 0;
    // A reload: the cells go back to the free ones; a subclass lets go of
    // what else it shows too.
    virtual void dropVisibleContent() { m_cells.dropAll(enqueuer()); }

    void ensureData()
    {
        if (m_data_valid)
            return;
        m_data_valid = true;
        loadData(queryCounts());
    }

    std::vector<long> queryCounts()
    {
        std::vector<long> counts;
        auto source = m_data_source.lock();
        if (!source)
            return counts;
        const long sections = std::max(0L, sectionCount(*source));
        for (long s = 0; s < sections; ++s)
            counts.push_back(std::max(0L, rowCount(*source, s)));
        return counts;
    }

    // MARK: Cells

    // A free cell of `identifier`, ready for reuse, or null.
    std::shared_ptr<Cell> takeFreeCell(const std::string& identifier) { return m_reuse.take(identifier); }

    // The data source's cell for `indexPath`, put on screen; null without a
    // data source.
    std::shared_ptr<Cell> obtainCell(const IndexPath& indexPath)
    {
        auto source = m_data_source.lock();
        if (!source)
            return nullptr;
        auto cell = cellFromDataSource(*source, indexPath);
        if (!cell)
            raise(kInconsistency,
                  std::string("the ") + m_words.owner + " data source returned no cell for " + m_words.row + " "
                      + indexPath.description());
        m_reuse.remove(cell->reuseIdentifier(), cell);
        m_cells.show(*this, indexPath, cell);
        return cell;
    }

    void enqueueCell(const std::shared_ptr<Cell>& cell)
    {
        cell->removeFromSuperview();
        cell->setHighlighted(false);
        cell->setSelected(false);
        cell->setAlpha(1);
        if (!cell->reuseIdentifier().empty())
            m_reuse.put(cell->reuseIdentifier(), cell);
    }

    typename ListCells<Cell>::Enqueue enqueuer()
    {
        return [this](const std::shared_ptr<Cell>& cell) { enqueueCell(cell); };
    }

    // The cell an interface file holds at its root, for cells registered
    // by file; `cellName` names the cell class for the message.
    static std::shared_ptr<Cell> cellFromInterfaceFile(const std::string& fileName, const std::string& identifier,
                                                       const std::string& cellName)
    {
        auto file = InterfaceFile::named(fileName);
        if (!file)
            raise(kInconsistency, "no interface file named '" + fileName + "' for cells '" + identifier + "'");
        auto cell = std::dynamic_pointer_cast<Cell>(file->instantiate());
        if (!cell)
            raise(kInconsistency, "interface file '" + fileName + "' does not hold a " + cellName + " at its root");
        return cell;
    }

    // Brings a cell on screen to `target` for this layout pass: its
    // selection, its frame (moving there when `animated` and it was on
    // screen already) and, when it arrives by an insertion of `mapping`,
    // fading in.
    void placeCell(const std::shared_ptr<Cell>& cell, const IndexPath& indexPath, const Rect& target, bool isNew,
                   const ListMapping* mapping, bool animated, double seconds)
    {
        const bool selected = m_selected == indexPath;
        if (cell->isSelected() != selected)
            cell->setSelected(selected);
        if (animated && !isNew && cell->frame() != target)
            View::animate(seconds, [cell, target] { cell->setFrame(target); });
        else
            cell->setFrame(target);
        if (animated && isNew && mapping->isInserted(indexPath)) {
            cell->setAlpha(0);
            View::animate(seconds, [cell] { cell->setAlpha(1); });
        }
        cell->layoutIfNeeded();
    }

    // MARK: Layout passes

    // Laying out asks cells and delegates, which may ask for a reload: a
    // pass does not nest, and such a reload waits for the pass's end.
    bool beginLayoutPass()
    {
        if (m_in_layout)
            return false;
        m_in_layout = true;
        return true;
    }

    void endLayoutPass()
    {
        m_in_layout = false;
        if (m_reload_after_layout) {
            m_reload_after_layout = false;
            reloadData();
        }
    }

    // MARK: Updates

    void beginUpdates() { ++m_update_depth; }
    void endUpdates()
    {
        if (m_update_depth == 0)
            return;
        if (--m_update_depth == 0)
            applyUpdates();
    }
    // The changes of an update that failed halfway: none is applied.
    void abandonUpdates()
    {
        --m_update_depth;
        m_pending = {};
    }

    void addInsertedRows(const std::vector<IndexPath>& indexPaths)
    {
        m_pending.insertedRows.insert(indexPaths.begin(), indexPaths.end());
        queueUpdate();
    }
    void addDeletedRows(const std::vector<IndexPath>& indexPaths)
    {
        m_pending.deletedRows.insert(indexPaths.begin(), indexPaths.end());
        queueUpdate();
    }
    void addReloadedRows(const std::vector<IndexPath>& indexPaths)
    {
        m_pending.reloadedRows.insert(indexPaths.begin(), indexPaths.end());
        queueUpdate();
    }
    void addInsertedSections(const std::vector<long>& sections)
    {
        m_pending.insertedSections.insert(sections.begin(), sections.end());
        queueUpdate();
    }
    void addDeletedSections(const std::vector<long>& sections)
    {
        m_pending.deletedSections.insert(sections.begin(), sections.end());
        queueUpdate();
    }

    // MARK: Key selection

    // An item's frame in the content; nothing for one the list does not have.
    virtual std::optional<Rect> keyItemFrame(const IndexPath& indexPath) = 0;
    // Items lie side by side in lines (a grid), not one under the other.
    virtual bool itemsLieSideBySide() const { return false; }
    // What Enter does with the key selection: select it, as a tap does.
    virtual void activateKeyItem(const IndexPath& indexPath) { selectByUser(indexPath); }

    bool isItem(const IndexPath& p) const
    {
        const auto counts = currentCounts();
        return p.section() >= 0 && p.section() < long(counts.size()) && p.row() >= 0
            && p.row() < counts[size_t(p.section())];
    }

    // The ring follows the key selection; each layout pass calls this last.
    void placeKeyRing()
    {
        std::optional<Rect> frame;
        if (m_key_selection && isItem(*m_key_selection))
            frame = keyItemFrame(*m_key_selection);
        if (!frame) {
            if (m_key_ring)
                m_key_ring->setHidden(true);
            return;
        }
        if (!m_key_ring) {
            m_key_ring = FocusRing::make();
            addSubview(m_key_ring);
        }
        // Inside the item, so the list's edges never cut it.
        const double inset = FocusRing::kWidth / 2 + 0.5;
        m_key_ring->setFrame(frame->insetBy(inset, inset));
        m_key_ring->setHidden(false);
        if (subviews().back() != m_key_ring)
            bringSubviewToFront(m_key_ring);
    }

    // MARK: Selection

    void didBeginDragging() override { m_cells.unhighlight(); }
    void didEndTracking() override { m_cells.unhighlight(); }
    void didTap(const Point&) override
    {
        if (const auto path = m_cells.unhighlight())
            selectByUser(*path);
    }

    std::weak_ptr<DataSource> m_data_source;
    std::weak_ptr<Delegate> m_delegate;
    bool m_data_valid { false };
    ListCells<Cell> m_cells;
    std::optional<IndexPath> m_selected;

private:
    void queueUpdate()
    {
        if (m_update_depth == 0)
            applyUpdates();
    }

    void applyUpdates()
    {
        KIT_ASSERT_MAIN_THREAD();
        ListUpdate update = std::move(m_pending);
        m_pending = {};
        if (update.empty())
            return;
        if (!m_data_valid) {
            // A reload is already due: it picks the changes up.
            setNeedsLayout();
            return;
        }
        const std::vector<long> newCounts = queryCounts();
        const ListMapping mapping = ListMapping::make(currentCounts(), newCounts, update,
                                                      std::string(m_words.row) + "s");
        // Cells of rows that stay move with their rows, and so does the
        // selection; the others leave.
        auto leaving = m_cells.follow(mapping);
        if (m_selected) {
            const auto now = mapping.newIndexPath(*m_selected);
            m_selected = (now && !mapping.isReloaded(*m_selected)) ? now : std::nullopt;
        }
        if (m_key_selection)
            m_key_selection = mapping.newIndexPath(*m_key_selection);
        applyUpdate(mapping, newCounts, std::move(leaving));
    }

    bool keySelectionInView()
    {
        if (!m_key_selection || !isItem(*m_key_selection))
            return false;
        const auto frame = keyItemFrame(*m_key_selection);
        return frame && frame->intersects(bounds());
    }

    // The first item (or the last, backwards) at least half in view.
    std::optional<IndexPath> itemInViewFromEnd(bool first)
    {
        const Rect seen = bounds();
        std::optional<IndexPath> found;
        for (const auto& path : m_cells.indexPaths()) {
            const auto frame = keyItemFrame(path);
            if (!frame || frame->intersection(seen).height() < std::min(frame->height(), seen.height()) / 2)
                continue;
            found = path;
            if (first)
                break;
        }
        return found;
    }

    // The item before or after in the list's order, across sections.
    std::optional<IndexPath> neighbour(const IndexPath& from, bool forward) const
    {
        const auto counts = currentCounts();
        long section = from.section();
        long row = from.row() + (forward ? 1 : -1);
        while (section >= 0 && section < long(counts.size())) {
            if (row >= 0 && row < counts[size_t(section)])
                return IndexPath(section, row);
            section += forward ? 1 : -1;
            if (section < 0 || section >= long(counts.size()))
                break;
            row = forward ? 0 : counts[size_t(section)] - 1;
        }
        return std::nullopt;
    }

    // In a grid: the item of the next line down (or up) nearest across.
    std::optional<IndexPath> itemInNextLine(const IndexPath& from, bool down)
    {
        const auto start = keyItemFrame(from);
        if (!start)
            return std::nullopt;
        std::optional<IndexPath> best;
        std::optional<Rect> line; // the first item met on the next line
        double bestDistance = 0;
        // Lines are short: a few hundred items always reach past the next one.
        std::optional<IndexPath> p = neighbour(from, down);
        for (int i = 0; p && i < 500; ++i, p = neighbour(*p, down)) {
            const auto frame = keyItemFrame(*p);
            if (!frame)
                continue;
            const bool past = down ? frame->y() >= start->maxY() - 1 : frame->maxY() <= start->y() + 1;
            if (!past)
                continue;
            if (!line)
                line = frame;
            else if (down ? frame->y() >= line->maxY() - 1 : frame->maxY() <= line->y() + 1)
                break; // a line further on
            const double distance = std::abs(frame->midX() - start->midX());
            if (!best || distance < bestDistance) {
                best = p;
                bestDistance = distance;
            }
        }
        return best;
    }

    void moveKeySelection(const IndexPath& path)
    {
        m_key_selection = path;
        if (const auto frame = keyItemFrame(path))
            scrollRectToVisible(*frame, true);
        placeKeyRing();
        if (auto w = window(); w && w->keyFocus().get() != this)
            w->setKeyFocus(std::static_pointer_cast<View>(this->shared_from_this()));
    }

    void selectByUser(const IndexPath& indexPath)
    {
        auto delegate = m_delegate.lock();
        if (m_selected && *m_selected != indexPath) {
            const IndexPath old = *m_selected;
            m_selected.reset();
            if (auto cell = m_cells.cellAt(old))
                cell->setSelected(false);
            if (delegate)
                tellDeselected(*delegate, old);
        }
        m_selected = indexPath;
        if (auto cell = m_cells.cellAt(indexPath))
            cell->setSelected(true);
        if (delegate)
            tellSelected(*delegate, indexPath);
    }

    Words m_words;
    std::optional<IndexPath> m_key_selection;
    std::shared_ptr<View> m_key_ring;
    bool m_allows_selection { true };
    bool m_in_layout { false };
    bool m_reload_after_layout { false };
    ReusePool<std::string, Cell> m_reuse;
    int m_update_depth { 0 };
    ListUpdate m_pending;
};

} // namespace kit
