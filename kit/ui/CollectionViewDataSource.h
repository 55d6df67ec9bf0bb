#pragma once

#include "kit/ui/IndexPath.h"

#include <memory>
#include <string>

namespace kit {

class CollectionView;
class CollectionViewCell;
class CollectionReusableView;

// What a collection view asks for its content. Only the item count and the
// cells must be answered.
class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual long numberOfSectionsInCollectionView(CollectionView&) { return 1; }
    virtual long numberOfItemsInSection(CollectionView& collectionView, long section) = 0;
    // Must return a cell from collectionView.dequeueReusableCell.
    virtual std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& collectionView,
                                                                       const IndexPath& indexPath) = 0;
    // Headers and footers the layout gives a size; null shows none.
    virtual std::shared_ptr<CollectionReusableView> viewForSupplementaryElementOfKind(CollectionView&,
                                                                                      const std::string& /*kind*/,
                                                                                      const IndexPath&)
    {
        return nullptr;
    }
};

} // namespace kit
