#pragma once

#include "kit/store/ObjectID.h"

// The store identifier of a NewsItem, typed so it is not handed where another kind is meant.
class NewsItemID : public kit::store::ObjectID {
public:
    NewsItemID() = default;
    explicit NewsItemID(const kit::store::ObjectID& id) : kit::store::ObjectID(id) { }
};
