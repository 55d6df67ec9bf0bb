#pragma once

#include "kit/store/Model.h"

#include <memory>

// The entities of the application's store: "FeedItem" (abstract) with its
// two kinds "MediaItem" and "NewsItem", each made as its own class.
std::shared_ptr<const kit::store::Model> makeItemModel();
