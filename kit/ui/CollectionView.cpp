/*
 * Lays out and recycles the cells and headers or footers of a sectioned grid; the generic list
 * base class keeps the visible cells, the batches of updates and the data loading, and calls back
 * into the overrides here. Cell factories are keyed by reuse identifier and header or footer
 * factories by kind and identifier; the dequeue calls take a pooled view first and fall back to
 * the factory. Item counts are cached in m_counts, and the flow layout is prepared lazily from
 * them. Each layout pass asks the layout for the elements in the visible rect, sends those that
 * are out of view back to their pools, and places the rest. Selection holds at most one index
 * path.
 */
#include "kit/ui/CollectionView.h"

#include "kit/foundation/Error.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/InterfaceFile.h"

#include <set>

namespace kit {

namespace {
// One bound, given both to the base class's cell pool and to the pool of headers and footers.
constexpr size_t kMaxReusable = 64;
} // namespace

CollectionView::CollectionView()
    : CellListView({ "collection view's", "item" }, kMaxReusable)
    , m_supplementary_pool(kMaxReusable)
{
    // The platform's collection views start black; screens set their colour.
    setBackgroundColor(Color::black());
}

CollectionView::~CollectionView() = default;

std::shared_ptr<CollectionView> CollectionView::make(const Rect& frame,
                                                     std::shared_ptr<CollectionViewFlowLayout> layout)
{
    auto view = create<CollectionView>();
    view->initFrame(frame);
    view->setCollectionViewLayout(layout ? std::move(layout) : CollectionViewFlowLayout::make());
    return view;
}

// The old layout's link is cleared so it no longer reaches this view. The new link is set before
// invalidateLayout, because invalidateLayout reaches the view through that link to call
// setNeedsLayout. The layout must not be null, and the view must already be owned by a shared_ptr
// for shared_from_this; make meets both conditions.
void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewFlowLayout> layout)
{
    if (m_layout)
        m_layout->setCollectionView({});
    m_layout = std::move(layout);
    m_layout->setCollectionView(std::static_pointer_cast<CollectionView>(shared_from_this()));
    m_layout->invalidateLayout();
}

// MARK: Registration and reuse

void CollectionView::registerCellFactory(const std::string& identifier, CellFactory factory)
{
    // Registering the same identifier again replaces the earlier factory.
    m_cell_factories[identifier] = std::move(factory);
}

void CollectionView::registerInterfaceFile(const std::string& fileName, const std::string& identifier)
{
    // The names are copied into the factory, so the interface file is only read when a cell first
    // has to be made, not at registration.
    registerCellFactory(identifier, [fileName, identifier] {
        return cellFromInterfaceFile(fileName, identifier, "collection view cell");
    });
}

void CollectionView::registerSupplementaryFactory(const std::string& kind, const std::string& identifier,
                                                  SupplementaryFactory factory)
{
    m_supplementary_factories[{ kind, identifier }] = std::move(factory);
}

void CollectionView::registerSupplementaryInterfaceFile(const std::string& fileName, const std::string& kind,
                                                        const std::string& identifier)
{
    // Only the file name is captured; the dequeue call sets the reuse identifier afterwards. A
    // missing file and a root that is not a reusable view both raise.
    registerSupplementaryFactory(kind, identifier, [fileName]() -> std::shared_ptr<CollectionReusableView> {
        auto file = InterfaceFile::named(fileName);
        auto view = file ? std::dynamic_pointer_cast<CollectionReusableView>(file->instantiate()) : nullptr;
        if (!view)
            raise(kInconsistency, "interface file '" + fileName + "' does not hold a reusable view at its root");
        return view;
    });
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(const std::string& identifier,
                                                                        const IndexPath& indexPath)
{
    // On a pool miss the registered factory makes a new cell. That cell gets the identifier, so it
    // returns to the same pool bucket later. With or without a pool hit, the cell is given its
    // item's frame when the layout has one, so it already has its final size when the data source
    // fills it.
    auto cell = takeFreeCell(identifier);
    if (!cell) {
        auto factory = m_cell_factories.find(identifier);
        if (factory == m_cell_factories.end())
            raise(kInconsistency,
                  "could not dequeue a cell with identifier " + identifier
                      + " - register a class or an interface file for the identifier");
        cell = factory->second();
        if (!cell)
            raise(kInconsistency, "the cell factory for " + identifier + " made no cell");
        cell->setReuseIdentifier(identifier);
    }
    if (auto attributes = layoutAttributesForItemAtIndexPath(indexPath))
        cell->setFrame(attributes->frame);
    return cell;
}

std::shared_ptr<CollectionReusableView> CollectionView::dequeueReusableSupplementaryView(const std::string& kind,
                                                                                         const std::string& identifier,
                                                                                         const IndexPath& indexPath)
{
    // Pooled views are keyed by the (kind, identifier) pair, so a header and a footer that share
    // an identifier are never mixed up.
    auto view = m_supplementary_pool.take({ kind, identifier });
    if (!view) {
        auto factory = m_supplementary_factories.find({ kind, identifier });
        if (factory == m_supplementary_factories.end())
            raise(kInconsistency,
                  "could not dequeue a view of kind " + kind + " with identifier " + identifier
                      + " - register a class or an interface file for the identifier");
        view = factory->second();
        if (!view)
            raise(kInconsistency, "the view factory for " + identifier + " made no view");
        view->setReuseIdentifier(identifier);
    }
    // The layout is read directly here and not through a preparing wrapper, so it has to be made
    // ready first.
    prepareLayoutIfNeeded();
    if (auto attributes = m_layout->layoutAttributesForSupplementaryView(kind, indexPath))
        view->setFrame(attributes->frame);
    return view;
}

void CollectionView::enqueueSupplementary(const std::string& kind, const std::shared_ptr<CollectionReusableView>& view)
{
    // The pool key comes from the view's own reuse identifier, so a view whose identifier was
    // changed goes to another bucket.
    view->removeFromSuperview();
    m_supplementary_pool.put({ kind, view->reuseIdentifier() }, view);
}

std::shared_ptr<CollectionReusableView> CollectionView::obtainSupplementary(const std::string& kind,
                                                                            const IndexPath& indexPath)
{
    // With no data source, or a null answer, the section shows no view of that kind. A returned
    // view is also dropped from the pool in case it was still sitting there. Only one view is kept
    // per (kind, section) pair.
    auto source = m_data_source.lock();
    if (!source)
        return nullptr;
    auto view = source->viewForSupplementaryElementOfKind(*this, kind, indexPath);
    if (!view)
        return nullptr;
    m_supplementary_pool.remove({ kind, view->reuseIdentifier() }, view);
    if (view->superview().get() != this)
        addSubview(view);
    m_supplementaries[{ kind, indexPath.section() }] = view;
    return view;
}

// MARK: Data

long CollectionView::sectionCount(CollectionViewDataSource& source)
{
    // The base class counts sections and items and gets cells through these three hooks; each one
    // only forwards to the data source.
    return source.numberOfSectionsInCollectionView(*this);
}

long CollectionView::rowCount(CollectionViewDataSource& source, long section)
{
    return source.numberOfItemsInSection(*this, section);
}

std::shared_ptr<CollectionViewCell> CollectionView::cellFromDataSource(CollectionViewDataSource& source,
                                                                       const IndexPath& indexPath)
{
    return source.cellForItemAtIndexPath(*this, indexPath);
}

void CollectionView::loadData(const std::vector<long>& counts)
{
    // The cached counts change, so the layout is marked invalid and rebuilt on the next pass.
    m_counts = counts;
    m_layout->invalidateLayout();
}

void CollectionView::prepareLayoutIfNeeded()
{
    // The layout is only recomputed when it has been invalidated; the data is loaded before that
    // because prepareLayout reads the counts.
    ensureData();
    if (!m_layout->isValid())
        m_layout->prepareLayout(*this);
}

long CollectionView::numberOfSections()
{
    ensureData();
    return static_cast<long>(m_counts.size());
}

long CollectionView::numberOfItemsInSection(long section)
{
    ensureData();
    // A section out of range reads as empty rather than raising.
    if (section < 0 || section >= static_cast<long>(m_counts.size()))
        return 0;
    return m_counts[static_cast<size_t>(section)];
}

std::optional<CollectionViewLayoutAttributes> CollectionView::layoutAttributesForItemAtIndexPath(
    const IndexPath& indexPath)
{
    prepareLayoutIfNeeded();
    return m_layout->layoutAttributesForItemAtIndexPath(indexPath);
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(const Point& point)
{
    prepareLayoutIfNeeded();
    // The layout is asked about a 1×1 rect at the point, for example (10, 10, 1, 1) for the point
    // (10, 10). Headers and footers are skipped, and the first cell whose frame holds the point
    // wins.
    for (const auto& a : m_layout->layoutAttributesForElementsInRect(Rect(point.x, point.y, 1, 1)))
        if (a.isCell() && a.frame.contains(point))
            return a.indexPath;
    return std::nullopt;
}

std::shared_ptr<CollectionReusableView> CollectionView::supplementaryViewForElementKind(const std::string& kind,
                                                                                        long section) const
{
    // Only the views currently shown are in this map, so any view that has scrolled out reads as
    // null.
    auto it = m_supplementaries.find({ kind, section });
    return it == m_supplementaries.end() ? nullptr : it->second;
}

// MARK: Reload and updates

void CollectionView::dropSupplementaries()
{
    // A moved-from map is valid but unspecified, so it is cleared explicitly before the loop
    // recycles the views that were taken out.
    auto supplementaries = std::move(m_supplementaries);
    m_supplementaries.clear();
    for (auto& [key, view] : supplementaries)
        enqueueSupplementary(key.first, view);
}

void CollectionView::dropVisibleContent()
{
    // The cells go first, then the headers and footers; the invalidated layout is rebuilt from
    // fresh data on the next pass.
    CellListView::dropVisibleContent();
    dropSupplementaries();
    if (m_layout)
        m_layout->invalidateLayout();
}

void CollectionView::reloadItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths)
{
    // These five calls hand the index paths or sections to the base class, which gathers them into
    // one update.
    addReloadedRows(indexPaths);
}

void CollectionView::insertItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths)
{
    addInsertedRows(indexPaths);
}

void CollectionView::deleteItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths)
{
    addDeletedRows(indexPaths);
}

void CollectionView::insertSections(const std::vector<long>& sections)
{
    addInsertedSections(sections);
}

void CollectionView::deleteSections(const std::vector<long>& sections)
{
    addDeletedSections(sections);
}

void CollectionView::performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion)
{
    // If `updates` throws, the open batch is abandoned before the exception goes on, so the base
    // class is not left in the middle of an update. The completion always receives true. It runs
    // after kItemAnimationSeconds (0.3 s) when animations are on, and on the next turn of the main
    // thread when they are off.
    beginUpdates();
    try {
        if (updates)
            updates();
    } catch (...) {
        abandonUpdates();
        throw;
    }
    endUpdates();
    if (completion) {
        // Runs once the items have moved to their places.
        performOnMainThreadAfterDelay(View::areAnimationsEnabled() ? kItemAnimationSeconds : 0,
                                      [completion = std::move(completion)] { completion(true); });
    }
}

void CollectionView::applyUpdate(const ListMapping& mapping, const std::vector<long>& newCounts,
                                 std::vector<std::shared_ptr<CollectionViewCell>> leaving)
{
    // Every header and footer is recycled because sections may have shifted; layoutContent asks
    // the data source for them again. Leaving cells are retired, animated over 0.3 s when
    // animations are on. The mapping passed to layoutContent lets each surviving cell move from
    // its old place to its new one.
    m_counts = newCounts;
    dropSupplementaries();
    m_cells.retire(leaving, View::areAnimationsEnabled(), kItemAnimationSeconds,
                   std::static_pointer_cast<View>(shared_from_this()), enqueuer());
    m_layout->invalidateLayout();
    layoutContent(&mapping);
    placeKeyRing();
}

// MARK: Layout

void CollectionView::layoutSubviews()
{
    // The scroll view's own layout runs first; the content and then the key ring are placed after
    // it.
    ScrollView::layoutSubviews();
    layoutContent(nullptr);
    placeKeyRing();
}

std::optional<Rect> CollectionView::keyItemFrame(const IndexPath& indexPath)
{
    // Anything that is not an item, or that has no place in the layout, has no frame.
    if (!isItem(indexPath))
        return std::nullopt;
    const auto attributes = layoutAttributesForItemAtIndexPath(indexPath);
    return attributes ? std::optional<Rect>(attributes->frame) : std::nullopt;
}

void CollectionView::layoutContent(const ListMapping* mapping)
{
    // When the base class declines a pass, nothing is placed; every pass that starts ends with
    // endLayoutPass.
    if (!beginLayoutPass())
        return;
    ensureData();
    // A change of width also rebuilds the layout, because the content width always equals the view
    // width at the last prepare; for example, content 320 wide and bounds 480 wide gives a
    // rebuild.
    if (!m_layout->isValid() || m_layout->collectionViewContentSize().width != bounds().width())
        m_layout->prepareLayout(*this);
    setContentSize(m_layout->collectionViewContentSize());

    // Cells only animate during an update, which is when a mapping is passed in.
    const bool animated = mapping && View::areAnimationsEnabled();
    // The visible rect is the content offset plus the bounds size; an offset of (0, 600) with
    // bounds 320×480 covers y from 600 to 1080.
    const Rect visible(contentOffset(), bounds().size);
    const auto elements = m_layout->layoutAttributesForElementsInRect(visible);
    std::set<IndexPath> wantedCells;
    std::set<SupplementaryKey> wantedSupplementaries;
    for (const auto& a : elements) {
        if (a.isCell())
            wantedCells.insert(a.indexPath);
        else
            wantedSupplementaries.insert({ a.kind, a.indexPath.section() });
    }
    // Cells not in the visible set go back to their pools through the base class; headers and
    // footers that are not wanted are pooled and erased, and erase returns the next iterator.
    m_cells.keepOnly(wantedCells, enqueuer());
    for (auto it = m_supplementaries.begin(); it != m_supplementaries.end();) {
        if (wantedSupplementaries.count(it->first)) {
            ++it;
            continue;
        }
        enqueueSupplementary(it->first.first, it->second);
        it = m_supplementaries.erase(it);
    }

    auto delegate = m_delegate.lock();
    for (const auto& a : elements) {
        if (a.isCell()) {
            // Cells already shown are kept and moved. A new cell gets its frame before
            // willDisplayCell, so the delegate sees where it lands. A null cell from the data
            // source is skipped.
            auto cell = cellForItemAtIndexPath(a.indexPath);
            const bool isNew = !cell;
            if (isNew) {
                cell = obtainCell(a.indexPath);
                if (!cell)
                    continue;
                cell->setFrame(a.frame);
                if (delegate)
                    delegate->willDisplayCell(*this, cell, a.indexPath);
            }
            placeCell(cell, a.indexPath, a.frame, isNew, mapping, animated, kItemAnimationSeconds);
        } else {
            // Headers and footers get their frame again on every pass, and layoutIfNeeded lays out
            // their insides at that size.
            auto view = supplementaryViewForElementKind(a.kind, a.indexPath.section());
            if (!view)
                view = obtainSupplementary(a.kind, a.indexPath);
            if (!view)
                continue;
            view->setFrame(a.frame);
            view->layoutIfNeeded();
        }
    }
    endLayoutPass();
}

// MARK: Selection

void CollectionView::selectItemAtIndexPath(const IndexPath& indexPath, bool)
{
    // One item at a time, as a plain collection view selects.
    if (m_selected)
        if (auto cell = cellForItemAtIndexPath(*m_selected))
            cell->setSelected(false);
    // The previous item's cell is deselected only if it is visible, and the new index path is
    // stored even when its cell is off screen. The animated flag is ignored.
    m_selected = indexPath;
    if (auto cell = cellForItemAtIndexPath(indexPath))
        cell->setSelected(true);
}

void CollectionView::deselectItemAtIndexPath(const IndexPath& indexPath, bool)
{
    // The stored selection is only cleared when it matches the given path, but the visible cell
    // there is deselected either way.
    if (m_selected == indexPath)
        m_selected.reset();
    if (auto cell = cellForItemAtIndexPath(indexPath))
        cell->setSelected(false);
}

std::vector<IndexPath> CollectionView::indexPathsForSelectedItems() const
{
    // The result is empty or holds exactly one path.
    if (!m_selected)
        return {};
    return { *m_selected };
}

void CollectionView::tellSelected(CollectionViewDelegate& delegate, const IndexPath& indexPath)
{
    // These two overrides are how the base class reports selection changes to the delegate.
    delegate.didSelectItemAtIndexPath(*this, indexPath);
}

void CollectionView::tellDeselected(CollectionViewDelegate& delegate, const IndexPath& indexPath)
{
    delegate.didDeselectItemAtIndexPath(*this, indexPath);
}

} // namespace kit
