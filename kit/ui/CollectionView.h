#pragma once

#include "kit/ui/CollectionReusableView.h"
#include "kit/ui/CollectionViewCell.h"
#include "kit/ui/CollectionViewDataSource.h"
#include "kit/ui/CollectionViewDelegate.h"
#include "kit/ui/CollectionViewFlowLayout.h"
#include "kit/ui/IndexPath.h"
#include "kit/ui/ListCells.h"
#include "kit/ui/ListUpdate.h"
#include "kit/ui/ScrollView.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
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
class CollectionView : public ScrollView {
public:
    static constexpr const char* kElementKindSectionHeader = "SectionHeader";
    static constexpr const char* kElementKindSectionFooter = "SectionFooter";

    static std::shared_ptr<CollectionView> make(const Rect& frame = {},
                                                std::shared_ptr<CollectionViewFlowLayout> layout = nullptr);
    ~CollectionView() override;

    const std::shared_ptr<CollectionViewFlowLayout>& collectionViewLayout() const { return m_layout; }
    void setCollectionViewLayout(std::shared_ptr<CollectionViewFlowLayout> layout);

    std::weak_ptr<CollectionViewDataSource> dataSource() const { return m_data_source; }
    void setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource);
    std::weak_ptr<CollectionViewDelegate> delegate() const { return m_delegate; }
    // Also the scroll view's delegate.
    void setDelegate(std::weak_ptr<CollectionViewDelegate> delegate);
    bool allowsSelection() const { return m_allows_selection; }
    void setAllowsSelection(bool allows) { m_allows_selection = allows; }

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
    void registerSupplementaryFactory(const std::string& kind, const std::string& identifier, SupplementaryFactory factory);
    template<typename T>
    void registerSupplementaryClass(const std::string& kind, const std::string& identifier)
    {
        registerSupplementaryFactory(kind, identifier,
                                     []() -> std::shared_ptr<CollectionReusableView> { return T::make(Rect()); });
    }
    void registerSupplementaryInterfaceFile(const std::string& fileName, const std::string& kind, const std::string& identifier);

    // Raise when the identifier (and kind) is not registered.
    std::shared_ptr<CollectionViewCell> dequeueReusableCell(const std::string& identifier, const IndexPath& indexPath);
    std::shared_ptr<CollectionReusableView> dequeueReusableSupplementaryView(const std::string& kind, const std::string& identifier,
                                                                             const IndexPath& indexPath);

    // Asks the data source for everything again at the next layout pass.
    void reloadData();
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
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell& cell) const { return m_cells.indexPathOf(cell); }
    // Visible items only.
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(const IndexPath& indexPath) const
    {
        return m_cells.cellAt(indexPath);
    }
    std::vector<std::shared_ptr<CollectionViewCell>> visibleCells() const { return m_cells.cells(); }
    std::vector<IndexPath> indexPathsForVisibleItems() const { return m_cells.indexPaths(); }
    std::shared_ptr<CollectionReusableView> supplementaryViewForElementKind(const std::string& kind, long section) const;

    // Selection in code tells the delegate nothing.
    void selectItemAtIndexPath(const IndexPath& indexPath, bool animated);
    void deselectItemAtIndexPath(const IndexPath& indexPath, bool animated);
    std::vector<IndexPath> indexPathsForSelectedItems() const;

    void layoutSubviews() override;
    void touchesBegan(const TouchSet& touches, const Event& event) override;

    static constexpr double kItemAnimationSeconds = 0.3;

protected:
    CollectionView();
    void didBeginDragging() override;
    void didTap(const Point& point) override;
    void didEndTracking() override;

private:
    using SupplementaryKey = std::pair<std::string, long>; // kind, section

    void ensureData();
    std::vector<long> queryCounts();
    void layoutContent(const ListMapping* mapping);
    std::shared_ptr<CollectionViewCell> obtainCell(const IndexPath& indexPath);
    std::shared_ptr<CollectionReusableView> obtainSupplementary(const std::string& kind, const IndexPath& indexPath);
    void enqueueCell(const std::shared_ptr<CollectionViewCell>& cell);
    void enqueueSupplementary(const std::string& kind, const std::shared_ptr<CollectionReusableView>& view);
    void dropVisibleContent();
    void queueUpdate();
    void applyUpdates();
    ListCells<CollectionViewCell>::Enqueue enqueuer();

    std::shared_ptr<CollectionViewFlowLayout> m_layout;
    std::weak_ptr<CollectionViewDataSource> m_data_source;
    std::weak_ptr<CollectionViewDelegate> m_delegate;
    bool m_allows_selection { true };

    std::unordered_map<std::string, CellFactory> m_cell_factories;
    std::map<std::pair<std::string, std::string>, SupplementaryFactory> m_supplementary_factories;
    std::unordered_map<std::string, std::vector<std::shared_ptr<CollectionViewCell>>> m_cell_pool;
    std::map<std::pair<std::string, std::string>, std::vector<std::shared_ptr<CollectionReusableView>>> m_supplementary_pool;

    std::vector<long> m_counts;
    bool m_data_valid { false };
    bool m_in_layout { false };
    bool m_reload_after_layout { false };
    ListCells<CollectionViewCell> m_cells;
    std::map<SupplementaryKey, std::shared_ptr<CollectionReusableView>> m_supplementaries;

    std::set<IndexPath> m_selected;

    int m_batch_depth { 0 };
    ListUpdate m_pending;
};

} // namespace kit
