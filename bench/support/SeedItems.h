#pragma once

#include "app/model/ItemModel.h"
#include "app/model/MediaItem.h"
#include "app/model/NewsItem.h"
#include "kit/foundation/Date.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/store/Store.h"

#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

namespace bench {

// Fills the application's store in the current home with `count` items,
// one every `secondsApart`, the newest just now: every tenth a news post,
// the one before it a short, the others comics. `fill(item, i, created)`
// gives the i-th item the rest of what the benchmark shows (content,
// picture, section). The store is closed again, and the snapshot among the
// resources marked as merged, so the application starts on these items alone.
inline void seedItems(int count, double secondsApart,
                      const std::function<void(FeedItem& item, int i, std::time_t created)>& fill)
{
    if (!kit::store::Store::setupAutoMigratingStore(makeItemModel(), "Zorvane.sqlite"))
        std::abort();
    auto context = kit::store::Store::defaultContext();
    const std::time_t now = std::time(nullptr);
    for (int i = 0; i < count; ++i) {
        const std::string id = "item-" + std::to_string(i);
        const std::time_t createdAt = now - std::time_t(secondsApart * (count - i));
        std::shared_ptr<FeedItem> item;
        if (i % 10 == 9) {
            item = NewsItem::insertInManagedObjectContext(*context);
        } else {
            auto media = MediaItem::insertInManagedObjectContext(*context);
            media->setCategory(i % 10 == 8 ? "video" : "comic");
            media->setDestination("https://zorvane.example/" + id);
            item = media;
        }
        item->setItemID(id);
        item->setTitle("Item " + std::to_string(i));
        const kit::Date created(double(now) - secondsApart * (count - i));
        item->setCreated(created);
        item->setUpdated(created);
        fill(*item, i, createdAt);
    }
    if (!kit::store::Store::saveToPersistentStoreAndWait(context))
        std::abort();
    kit::store::Store::shutdownForTesting();
    kit::UserDefaults::standard().setBool("RELOADED_CACHE_IN_VERSION_2.1.1", true);
    kit::UserDefaults::standard().synchronize();
}

} // namespace bench
