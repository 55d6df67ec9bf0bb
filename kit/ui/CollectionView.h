#pragma once

#include "kit/ui/CellListView.h"
#include "kit/ui/CollectionReusableView.h"
#include "kit/ui/CollectionViewCell.h"
#include "kit/ui/CollectionViewDataSource.h"
#include "kit/ui/CollectionViewDelegate.h"
#include "kit/ui/CollectionViewFlowLayout.h"
#include "kit/ui/IndexPath.h"
#include "kit/ui/ReusePool.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kit {

// A grid of items in sections, placed by a flow layout, scrolling
// vertically. Only the items and headers or footers in view exist; those
// that leave the view are kept by reuse identifier (and kind) and handed
// out again by the dequeue calls, which need the identifier registered.
//
// Insertions, deletions and reloads are checked against the data source as
// a table's are: counts that do not add up raise an
// "InternalInconsistencyException".
class CollectionView : public CellListView<CollectionViewCell, CollectionViewDataSource, CollectionViewDelegate> {
public:
    static constexpr const char* kElementKindSectionHeader = "SectionHeader";
    static constexpr const char* kElementKindSectionFooter = "SectionFooter";

    static std::shared_ptr<CollectionView> make(const Rect& frame = {},
                                                std::shared_ptr<CollectionViewFlowLayout> layout = nullptr);
    ~CollectionView() override;

    const std::shared_ptr<CollectionViewFlowLayout>& collectionViewLayout() const { return m_layout; }
    void setCollectionViewLayout(std::shared_ptr<CollectionViewFlowLayout> layout);

    using CellFactory = std::function<std::shared_ptr<CollectionViewCell>()>;
    using SupplementaryFactory = std::function<std::shared_ptr<CollectionReusableView>()>;
    void registerCellFactory(const std::string& identifier, CellFactory factory);
    template<typename T>
    void registerClass(const std::string& identifier)
    {
        registerCellFactory(identifier, []() -> std::shared_ptr<CollectionViewCell> { return T::make(Rect()); });
    }
    // The file's root must be a CollectionViewCell.
    void registerInterfaceFile(const std::string& fileName, const std::string& identifier);
    void registerSupplementaryFactory(const std::string& kind, const std::string& identifier,
                                      SupplementaryFactory factory);
    template<typename T>
    void registerSupplementaryClass(const std::string& kind, const std::string& identifier)
    {
        registerSupplementaryFactory(kind, identifier,
                                     []() -> std::shared_ptr<CollectionReusableView> { return T::make(Rect()); });
    }
    void registerSupplementaryInterfaceFile(const std::string& fileName, const std::string& kind,
                                            const std::string& identifier);

    // Raise when the identifier (and kind) is not registered.
    std::shared_ptr<CollectionViewCell> dequeueReusableCell(const std::string& identifier, const IndexPath& indexPath);
    std::shared_ptr<CollectionReusableView> dequeueReusableSupplementaryView(const std::string& kind,
                                                                             const std::string& identifier,
                                                                             const IndexPath& indexPath);

    void reloadItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths);
    void insertItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths);
    void deleteItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths);
    void insertSections(const std::vector<long>& sections);
    void deleteSections(const std::vector<long>& sections);
    // The changes made in `updates` are applied as one update.
    void performBatchUpdates(const std::function<void()>& updates, std::function<void(bool finished)> completion = {});

    // The view's own idea of the data (as of its last reload or update).
    long numberOfSections();
    long numberOfItemsInSection(long section);
    std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(const IndexPath& indexPath);
    std::optional<IndexPath> indexPathForItemAtPoint(const Point& point);
    // Visible items only.
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(const IndexPath& indexPath) const
    {
        return m_cells.cellAt(indexPath);
    }
    std::vector<IndexPath> indexPathsForVisibleItems() const { return m_cells.indexPaths(); }
    std::shared_ptr<CollectionReusableView> supplementaryViewForElementKind(const std::string& kind,
                                                                            long section) const;

    // Selection in code tells the delegate nothing.
    void selectItemAtIndexPath(const IndexPath& indexPath, bool animated);
    void deselectItemAtIndexPath(const IndexPath& indexPath, bool animated);
    std::vector<IndexPath> indexPathsForSelectedItems() const;

    void layoutSubviews() override;

    static constexpr double kItemAnimationSeconds = 0.3;

protected:
    CollectionView();

    long sectionCount(CollectionViewDataSource& source) override;
    long rowCount(CollectionViewDataSource& source, long section) override;
    std::shared_ptr<CollectionViewCell> cellFromDataSource(CollectionViewDataSource& source,
                                                           const IndexPath& indexPath) override;
    void tellSelected(CollectionViewDelegate& delegate, const IndexPath& indexPath) override;
    void tellDeselected(CollectionViewDelegate& delegate, const IndexPath& indexPath) override;
    std::optional<IndexPath> indexPathAtPoint(const Point& point) override { return indexPathForItemAtPoint(point); }
    void loadData(const std::vector<long>& counts) override;
    void applyUpdate(const ListMapping& mapping, const std::vector<long>& newCounts,
                     std::vector<std::shared_ptr<CollectionViewCell>> leaving) override;
    std::vector<long> currentCounts() const override { return m_counts; }
    void dropVisibleContent() override;
    std::optional<Rect> keyItemFrame(const IndexPath& indexPath) override;
    bool itemsLieSideBySide() const override { return true; }

private:
    using SupplementaryKey = std::pair<std::string, long>; // kind, section

    void layoutContent(const ListMapping* mapping);
    // The data taken and the layout prepared for it.
    void prepareLayoutIfNeeded();
    std::shared_ptr<CollectionReusableView> obtainSupplementary(const std::string& kind, const IndexPath& indexPath);
    void enqueueSupplementary(const std::string& kind, const std::shared_ptr<CollectionReusableView>& view);
    void dropSupplementaries();

    std::shared_ptr<CollectionViewFlowLayout> m_layout;

    std::unordered_map<std::string, CellFactory> m_cell_factories;
    std::map<std::pair<std::string, std::string>, SupplementaryFactory> m_supplementary_factories;
    ReusePool<std::pair<std::string, std::string>, CollectionReusableView> m_supplementary_pool;

    std::vector<long> m_counts;
    std::map<SupplementaryKey, std::shared_ptr<CollectionReusableView>> m_supplementaries;
};

} // namespace kit
