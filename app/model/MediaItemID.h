#pragma once

#include "kit/store/ObjectID.h"

// The store identifier of a MediaItem, typed so it is not handed where another kind is meant.
class MediaItemID : public kit::store::ObjectID {
public:
    MediaItemID() = default;
    explicit MediaItemID(const kit::store::ObjectID& id) : kit::store::ObjectID(id) { }
};
