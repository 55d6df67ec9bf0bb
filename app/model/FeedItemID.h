#pragma once

#include "kit/store/ObjectID.h"

// The store identifier of a FeedItem, typed so it is not handed where another kind is meant.
class FeedItemID : public kit::store::ObjectID {
public:
    FeedItemID() = default;
    explicit FeedItemID(const kit::store::ObjectID& id) : kit::store::ObjectID(id) { }
};
