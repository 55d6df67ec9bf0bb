#include "kit/ui/CollectionView.h"

#include "kit/foundation/Error.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/MainThread.h"
#include "kit/ui/InterfaceFile.h"

#include <algorithm>

namespace kit {

namespace {
constexpr const char* kInconsistency = "InternalInconsistencyException";
constexpr size_t kMaxReusable = 64;
} // namespace

CollectionView::CollectionView()
{
    // The platform's collection views start black; screens set their colour.
    setBackgroundColor(Color::black());
}

CollectionView::~CollectionView() = default;

std::shared_ptr<CollectionView> CollectionView::make(const Rect& frame, std::shared_ptr<CollectionViewFlowLayout> layout)
{
    auto view = create<CollectionView>();
    view->initFrame(frame);
    view->setCollectionViewLayout(layout ? std::move(layout) : CollectionViewFlowLayout::make());
    return view;
}

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewFlowLayout> layout)
{
    if (m_layout)
        m_layout->setCollectionView({});
    m_layout = std::move(layout);
    m_layout->setCollectionView(std::static_pointer_cast<CollectionView>(shared_from_this()));
    m_layout->invalidateLayout();
}

void CollectionView::setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource)
{
    m_data_source = std::move(dataSource);
    reloadData();
}

void CollectionView::setDelegate(std::weak_ptr<CollectionViewDelegate> delegate)
{
    ScrollView::setDelegate(delegate);
    m_delegate = std::move(delegate);
    reloadData();
}

// MARK: Registration and reuse

void CollectionView::registerCellFactory(const std::string& identifier, CellFactory factory)
{
    m_cell_factories[identifier] = std::move(factory);
}

void CollectionView::registerInterfaceFile(const std::string& fileName, const std::string& identifier)
{
    registerCellFactory(identifier, [fileName, identifier]() -> std::shared_ptr<CollectionViewCell> {
        auto file = InterfaceFile::named(fileName);
        if (!file)
            raise(kInconsistency, "no interface file named '" + fileName + "' for cells '" + identifier + "'");
        auto cell = std::dynamic_pointer_cast<CollectionViewCell>(file->instantiate());
        if (!cell)
            raise(kInconsistency, "interface file '" + fileName + "' does not hold a collection view cell at its root");
        return cell;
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
    registerSupplementaryFactory(kind, identifier, [fileName]() -> std::shared_ptr<CollectionReusableView> {
        auto file = InterfaceFile::named(fileName);
        auto view = file ? std::dynamic_pointer_cast<CollectionReusableView>(file->instantiate()) : nullptr;
        if (!view)
            raise(kInconsistency, "interface file '" + fileName + "' does not hold a reusable view at its root");
        return view;
    });
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(const std::string& identifier, const IndexPath& indexPath)
{
    std::shared_ptr<CollectionViewCell> cell;
    auto pool = m_cell_pool.find(identifier);
    if (pool != m_cell_pool.end() && !pool->second.empty()) {
        cell = pool->second.back();
        pool->second.pop_back();
        cell->prepareForReuse();
    } else {
        auto factory = m_cell_factories.find(identifier);
        if (factory == m_cell_factories.end())
            raise(kInconsistency, "could not dequeue a cell with identifier " + identifier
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
    std::shared_ptr<CollectionReusableView> view;
    auto pool = m_supplementary_pool.find({ kind, identifier });
    if (pool != m_supplementary_pool.end() && !pool->second.empty()) {
        view = pool->second.back();
        pool->second.pop_back();
        view->prepareForReuse();
    } else {
        auto factory = m_supplementary_factories.find({ kind, identifier });
        if (factory == m_supplementary_factories.end())
            raise(kInconsistency, "could not dequeue a view of kind " + kind + " with identifier " + identifier
                      + " - register a class or an interface file for the identifier");
        view = factory->second();
        if (!view)
            raise(kInconsistency, "the view factory for " + identifier + " made no view");
        view->setReuseIdentifier(identifier);
    }
    ensureData();
    if (!m_layout->isValid())
        m_layout->prepareLayout(*this);
    if (auto attributes = m_layout->layoutAttributesForSupplementaryView(kind, indexPath))
        view->setFrame(attributes->frame);
    return view;
}

void CollectionView::enqueueCell(const std::shared_ptr<CollectionViewCell>& cell)
{
    cell->removeFromSuperview();
    cell->setHighlighted(false);
    cell->setSelected(false);
    cell->setAlpha(1);
    auto& pool = m_cell_pool[cell->reuseIdentifier()];
    if (pool.size() < kMaxReusable && std::find(pool.begin(), pool.end(), cell) == pool.end())
        pool.push_back(cell);
}

void CollectionView::enqueueSupplementary(const std::string& kind, const std::shared_ptr<CollectionReusableView>& view)
{
    view->removeFromSuperview();
    auto& pool = m_supplementary_pool[{ kind, view->reuseIdentifier() }];
    if (pool.size() < kMaxReusable && std::find(pool.begin(), pool.end(), view) == pool.end())
        pool.push_back(view);
}

std::shared_ptr<CollectionViewCell> CollectionView::obtainCell(const IndexPath& indexPath)
{
    auto source = m_data_source.lock();
    if (!source)
        return nullptr;
    auto cell = source->cellForItemAtIndexPath(*this, indexPath);
    if (!cell)
        raise(kInconsistency, "the collection view's data source returned no cell for item " + indexPath.description());
    auto pool = m_cell_pool.find(cell->reuseIdentifier());
    m_cells.show(*this, indexPath, cell, pool == m_cell_pool.end() ? nullptr : &pool->second);
    return cell;
}

std::shared_ptr<CollectionReusableView> CollectionView::obtainSupplementary(const std::string& kind, const IndexPath& indexPath)
{
    auto source = m_data_source.lock();
    if (!source)
        return nullptr;
    auto view = source->viewForSupplementaryElementOfKind(*this, kind, indexPath);
    if (!view)
        return nullptr;
    auto pool = m_supplementary_pool.find({ kind, view->reuseIdentifier() });
    if (pool != m_supplementary_pool.end())
        std::erase(pool->second, view);
    if (view->superview().get() != this)
        addSubview(view);
    m_supplementaries[{ kind, indexPath.section() }] = view;
    return view;
}

// MARK: Data

std::vector<long> CollectionView::queryCounts()
{
    std::vector<long> counts;
    auto source = m_data_source.lock();
    if (!source)
        return counts;
    const long sections = std::max(0L, source->numberOfSectionsInCollectionView(*this));
    for (long s = 0; s < sections; ++s)
        counts.push_back(std::max(0L, source->numberOfItemsInSection(*this, s)));
    return counts;
}

void CollectionView::ensureData()
{
    if (m_data_valid)
        return;
    m_data_valid = true;
    m_counts = queryCounts();
    m_layout->invalidateLayout();
}

long CollectionView::numberOfSections()
{
    ensureData();
    return static_cast<long>(m_counts.size());
}

long CollectionView::numberOfItemsInSection(long section)
{
    ensureData();
    if (section < 0 || section >= static_cast<long>(m_counts.size()))
        return 0;
    return m_counts[static_cast<size_t>(section)];
}

std::optional<CollectionViewLayoutAttributes> CollectionView::layoutAttributesForItemAtIndexPath(const IndexPath& indexPath)
{
    ensureData();
    if (!m_layout->isValid())
        m_layout->prepareLayout(*this);
    return m_layout->layoutAttributesForItemAtIndexPath(indexPath);
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(const Point& point)
{
    ensureData();
    if (!m_layout->isValid())
        m_layout->prepareLayout(*this);
    for (const auto& a : m_layout->layoutAttributesForElementsInRect(Rect(point.x, point.y, 1, 1)))
        if (a.isCell() && a.frame.contains(point))
            return a.indexPath;
    return std::nullopt;
}

std::shared_ptr<CollectionReusableView> CollectionView::supplementaryViewForElementKind(const std::string& kind, long section) const
{
    auto it = m_supplementaries.find({ kind, section });
    return it == m_supplementaries.end() ? nullptr : it->second;
}

// MARK: Reload and updates

void CollectionView::dropVisibleContent()
{
    m_cells.dropAll(enqueuer());
    auto supplementaries = std::move(m_supplementaries);
    m_supplementaries.clear();
    for (auto& [key, view] : supplementaries)
        enqueueSupplementary(key.first, view);
}

void CollectionView::reloadData()
{
    KIT_ASSERT_MAIN_THREAD();
    if (m_in_layout) {
        // Asked for while the items are being laid out: done once this
        // pass is over.
        m_reload_after_layout = true;
        return;
    }
    dropVisibleContent();
    m_data_valid = false;
    m_pending = {};
    m_selected.clear();
    if (m_layout)
        m_layout->invalidateLayout();
    setNeedsLayout();
}

void CollectionView::queueUpdate()
{
    if (m_batch_depth == 0)
        applyUpdates();
}

void CollectionView::reloadItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths)
{
    m_pending.reloadedRows.insert(indexPaths.begin(), indexPaths.end());
    queueUpdate();
}

void CollectionView::insertItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths)
{
    m_pending.insertedRows.insert(indexPaths.begin(), indexPaths.end());
    queueUpdate();
}

void CollectionView::deleteItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths)
{
    m_pending.deletedRows.insert(indexPaths.begin(), indexPaths.end());
    queueUpdate();
}

void CollectionView::insertSections(const std::vector<long>& sections)
{
    m_pending.insertedSections.insert(sections.begin(), sections.end());
    queueUpdate();
}

void CollectionView::deleteSections(const std::vector<long>& sections)
{
    m_pending.deletedSections.insert(sections.begin(), sections.end());
    queueUpdate();
}

void CollectionView::performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion)
{
    ++m_batch_depth;
    try {
        if (updates)
            updates();
    } catch (...) {
        --m_batch_depth;
        m_pending = {};
        throw;
    }
    if (--m_batch_depth == 0)
        applyUpdates();
    if (completion) {
        // Runs once the items have moved to their places.
        performOnMainThreadAfterDelay(View::areAnimationsEnabled() ? kItemAnimationSeconds : 0,
                                      [completion = std::move(completion)] { completion(true); });
    }
}

void CollectionView::applyUpdates()
{
    KIT_ASSERT_MAIN_THREAD();
    ListUpdate update = std::move(m_pending);
    m_pending = {};
    if (update.empty())
        return;
    if (!m_data_valid) {
        setNeedsLayout();
        return;
    }
    const std::vector<long> newCounts = queryCounts();
    const ListMapping mapping = ListMapping::make(m_counts, newCounts, update, "items");
    m_counts = newCounts;

    const auto leaving = m_cells.follow(mapping);
    std::set<IndexPath> selected;
    for (const auto& old : m_selected)
        if (const auto now = mapping.newIndexPath(old); now && !mapping.isReloaded(old))
            selected.insert(*now);
    m_selected = std::move(selected);
    auto supplementaries = std::move(m_supplementaries);
    m_supplementaries.clear();
    for (auto& [key, view] : supplementaries)
        enqueueSupplementary(key.first, view);

    m_cells.retire(leaving, View::areAnimationsEnabled(), kItemAnimationSeconds, std::static_pointer_cast<View>(shared_from_this()),
                   enqueuer());
    m_layout->invalidateLayout();
    layoutContent(&mapping);
}

// MARK: Layout

void CollectionView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    layoutContent(nullptr);
}

void CollectionView::layoutContent(const ListMapping* mapping)
{
    if (m_in_layout)
        return;
    m_in_layout = true;
    ensureData();
    if (!m_layout->isValid() || m_layout->collectionViewContentSize().width != bounds().width())
        m_layout->prepareLayout(*this);
    setContentSize(m_layout->collectionViewContentSize());

    const bool animated = mapping && View::areAnimationsEnabled();
    const Rect visible(contentOffset(), bounds().size);
    const auto elements = m_layout->layoutAttributesForElementsInRect(visible);
    std::set<IndexPath> wantedCells;
    std::set<SupplementaryKey> wantedSupplementaries;
    std::set<IndexPath> fresh;
    for (const auto& a : elements) {
        if (a.isCell())
            wantedCells.insert(a.indexPath);
        else
            wantedSupplementaries.insert({ a.kind, a.indexPath.section() });
    }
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
            auto cell = cellForItemAtIndexPath(a.indexPath);
            const bool isNew = !cell;
            if (isNew) {
                cell = obtainCell(a.indexPath);
                if (!cell)
                    continue;
                fresh.insert(a.indexPath);
                cell->setFrame(a.frame);
                if (delegate)
                    delegate->willDisplayCell(*this, cell, a.indexPath);
            }
            if (cell->isSelected() != (m_selected.count(a.indexPath) != 0))
                cell->setSelected(m_selected.count(a.indexPath) != 0);
            if (animated && !isNew && cell->frame() != a.frame) {
                const Rect target = a.frame;
                View::animate(kItemAnimationSeconds, [cell, target] { cell->setFrame(target); });
            } else {
                cell->setFrame(a.frame);
            }
            if (animated && isNew && mapping->isInserted(a.indexPath)) {
                cell->setAlpha(0);
                View::animate(kItemAnimationSeconds, [cell] { cell->setAlpha(1); });
            }
            cell->layoutIfNeeded();
        } else {
            auto view = supplementaryViewForElementKind(a.kind, a.indexPath.section());
            if (!view)
                view = obtainSupplementary(a.kind, a.indexPath);
            if (!view)
                continue;
            view->setFrame(a.frame);
            view->layoutIfNeeded();
        }
    }
    m_in_layout = false;
    if (m_reload_after_layout) {
        m_reload_after_layout = false;
        reloadData();
    }
}

// MARK: Selection

void CollectionView::selectItemAtIndexPath(const IndexPath& indexPath, bool)
{
    // One item at a time, as a plain collection view selects.
    for (const auto& old : m_selected)
        if (auto cell = cellForItemAtIndexPath(old))
            cell->setSelected(false);
    m_selected = { indexPath };
    if (auto cell = cellForItemAtIndexPath(indexPath))
        cell->setSelected(true);
}

void CollectionView::deselectItemAtIndexPath(const IndexPath& indexPath, bool)
{
    m_selected.erase(indexPath);
    if (auto cell = cellForItemAtIndexPath(indexPath))
        cell->setSelected(false);
}

std::vector<IndexPath> CollectionView::indexPathsForSelectedItems() const
{
    return { m_selected.begin(), m_selected.end() };
}

void CollectionView::touchesBegan(const TouchSet& touches, const Event& event)
{
    ScrollView::touchesBegan(touches, event);
    if (!isTracking() || isDragging() || !m_allows_selection || touches.empty())
        return;
    if (const auto path = indexPathForItemAtPoint(touches.front()->locationInView(this)))
        m_cells.highlight(*path);
}

void CollectionView::didBeginDragging()
{
    m_cells.unhighlight();
}

void CollectionView::didTap(const Point&)
{
    const auto path = m_cells.unhighlight();
    if (!path)
        return;
    auto delegate = m_delegate.lock();
    for (const auto& old : std::set<IndexPath>(m_selected))
        if (old != *path) {
            deselectItemAtIndexPath(old, false);
            if (delegate)
                delegate->didDeselectItemAtIndexPath(*this, old);
        }
    selectItemAtIndexPath(*path, false);
    if (delegate)
        delegate->didSelectItemAtIndexPath(*this, *path);
}

void CollectionView::didEndTracking()
{
    m_cells.unhighlight();
}

ListCells<CollectionViewCell>::Enqueue CollectionView::enqueuer()
{
    return [this](const std::shared_ptr<CollectionViewCell>& cell) { enqueueCell(cell); };
}

} // namespace kit
