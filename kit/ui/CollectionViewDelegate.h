/*
 * Declares what a collection view reports to its delegate, plus an optional flow-layout delegate
 * that can override the layout's spacing and sizes per item or per section. Every method has an
 * empty or nullopt default, so a delegate implements only what it needs.
 */
#pragma once

#include "kit/graphics/EdgeInsets.h"
#include "kit/graphics/Size.h"
#include "kit/ui/IndexPath.h"
#include "kit/ui/ScrollViewDelegate.h"

#include <memory>
#include <optional>

namespace kit {

class CollectionView;
class CollectionViewCell;
class CollectionViewFlowLayout;

// What a collection view tells about selection and display.
class CollectionViewDelegate : public ScrollViewDelegate {
public:
    // Called only for a cell that has just been obtained, after its frame is set and before it is
    // placed, and not for cells that stay on screen from one pass to the next.
    virtual void willDisplayCell(CollectionView&, const std::shared_ptr<CollectionViewCell>&, const IndexPath&) { }
    virtual void didSelectItemAtIndexPath(CollectionView&, const IndexPath&) { }
    virtual void didDeselectItemAtIndexPath(CollectionView&, const IndexPath&) { }
};

// A delegate that also answers the flow layout's questions per item and
// section; nullopt keeps the layout's own value.
class CollectionViewDelegateFlowLayout : public CollectionViewDelegate {
public:
    // Asked for every item on every prepareLayout; nullopt falls back to the layout's itemSize.
    virtual std::optional<Size> sizeForItemAtIndexPath(CollectionView&, CollectionViewFlowLayout&, const IndexPath&)
    {
        return std::nullopt;
    }
    virtual std::optional<EdgeInsets> insetForSectionAtIndex(CollectionView&, CollectionViewFlowLayout&,
                                                             long /*section*/)
    {
        return std::nullopt;
    }
    virtual std::optional<double> minimumLineSpacingForSectionAtIndex(CollectionView&, CollectionViewFlowLayout&, long)
    {
        return std::nullopt;
    }
    virtual std::optional<double> minimumInteritemSpacingForSectionAtIndex(CollectionView&, CollectionViewFlowLayout&,
                                                                           long)
    {
        return std::nullopt;
    }
    // Only the height is used; a header or footer spans the full view width and is left out when
    // its height is zero or less.
    virtual std::optional<Size> referenceSizeForHeaderInSection(CollectionView&, CollectionViewFlowLayout&, long)
    {
        return std::nullopt;
    }
    virtual std::optional<Size> referenceSizeForFooterInSection(CollectionView&, CollectionViewFlowLayout&, long)
    {
        return std::nullopt;
    }
};

} // namespace kit
