#pragma once

#include "kit/graphics/Rect.h"
#include "kit/ui/IndexPath.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

class CollectionView;

// Where one element of a collection view goes: a cell (empty kind) or a
// header or footer.
struct CollectionViewLayoutAttributes {
    std::string kind;
    IndexPath indexPath;
    Rect frame;
    bool isCell() const { return kind.empty(); }
};

// Lays items out in lines from left to right, top to bottom (vertical
// scrolling). Each section has an optional header, its inset, its lines
// and an optional footer, each as wide as the collection view. A line
// takes as many items as fit between the insets with at least the minimum
// inter-item spacing; the spare width of a full line is spread between its
// items, the last line of a section keeps the minimum spacing. Items are
// centred vertically in their line. A delegate that is a
// CollectionViewDelegateFlowLayout may answer per item or section.
class CollectionViewFlowLayout {
public:
    static std::shared_ptr<CollectionViewFlowLayout> make();

    const Size& itemSize() const { return m_item_size; }
    void setItemSize(const Size& size);
    double minimumLineSpacing() const { return m_line_spacing; }
    void setMinimumLineSpacing(double spacing);
    double minimumInteritemSpacing() const { return m_interitem_spacing; }
    void setMinimumInteritemSpacing(double spacing);
    const EdgeInsets& sectionInset() const { return m_section_inset; }
    void setSectionInset(const EdgeInsets& inset);
    // Only the heights count in vertical scrolling.
    const Size& headerReferenceSize() const { return m_header_size; }
    void setHeaderReferenceSize(const Size& size);
    const Size& footerReferenceSize() const { return m_footer_size; }
    void setFooterReferenceSize(const Size& size);

    // Marks the layout for recomputing at the collection view's next pass.
    void invalidateLayout();
    bool isValid() const { return m_valid; }

    // For the collection view.
    void setCollectionView(std::weak_ptr<CollectionView> view) { m_collection_view = std::move(view); }
    void prepareLayout(CollectionView& collectionView);
    Size collectionViewContentSize() const { return m_content_size; }
    std::vector<CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(const Rect& rect) const;
    std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(const IndexPath& indexPath) const;
    std::optional<CollectionViewLayoutAttributes> layoutAttributesForSupplementaryView(
        const std::string& kind, const IndexPath& indexPath) const;

private:
    struct SectionLayout {
        double top { 0 };
        double bottom { 0 };
        std::optional<Rect> header;
        std::optional<Rect> footer;
        std::vector<Rect> items;
    };

    std::weak_ptr<CollectionView> m_collection_view;
    Size m_item_size { 50, 50 };
    double m_line_spacing { 10 };
    double m_interitem_spacing { 10 };
    EdgeInsets m_section_inset;
    Size m_header_size;
    Size m_footer_size;

    bool m_valid { false };
    Size m_content_size;
    std::vector<SectionLayout> m_sections;
};

} // namespace kit
