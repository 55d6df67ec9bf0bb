#pragma once

#include "kit/store/FetchedResultsController.h"
#include "kit/store/ObjectContext.h"
#include "kit/store/PersistentStore.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace bench {

// A store file of its own for a store benchmark, holding feed items as the
// application models them (comics and shorts as media items, news posts),
// and the request the comics list shows: the comics not deleted, newest
// first, fetched 20 at a time.
struct FeedItemStore {
    std::shared_ptr<kit::store::ObjectContext> context;
    kit::store::FetchRequest comics { "MediaItem" };

    // `count` objects of the entity `entity(i)` names, whose values
    // `fill(object, i)` sets, saved.
    FeedItemStore(const std::string& name, int count, const std::function<std::string(int i)>& entity,
                  const std::function<void(kit::store::ManagedObject& object, int i)>& fill)
    {
        using namespace kit::store;
        auto model = std::make_shared<Model>();
        model
            ->addEntity("FeedItem",
                        { { "itemID", AttributeType::Text, true, true },
                          { "title", AttributeType::Text },
                          { "category", AttributeType::Text },
                          { "created", AttributeType::Date, true, true },
                          { "deletedDate", AttributeType::Date },
                          { "sectionTitle", AttributeType::Text },
                          { "favorite", AttributeType::Boolean },
                          { "read", AttributeType::Boolean } })
            .setAbstract(true);
        model->addEntity("MediaItem", { { "destination", AttributeType::Text } }, "FeedItem");
        model->addEntity("NewsItem", {}, "FeedItem");
        removeFiles(name);
        context = ObjectContext::makeMain(PersistentStore::open(model, path(name)));
        for (int i = 0; i < count; ++i)
            fill(*context->insertNewObject(entity(i)), i);
        context->save();
        comics.setPredicate(Predicate::format("deletedDate == NULL AND category == %@", { "comic" }));
        comics.setSortDescriptors({ { "created", false } });
        comics.setFetchBatchSize(20);
    }

    // The file of the store named `name` in this process, and its
    // companions; at the end of the benchmark.
    static void removeFiles(const std::string& name)
    {
        for (const char* suffix : { "", "-wal", "-shm", "-open" })
            std::filesystem::remove(path(name).string() + suffix);
    }

    static std::filesystem::path path(const std::string& name)
    {
        return std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()) + ".sqlite");
    }
};

// Counts what a fetched-results controller reports.
class ChangeCounter : public kit::store::FetchedResultsControllerDelegate {
public:
    int changes { 0 };
    int updates { 0 };
    int inserts { 0 };
    void didChangeObject(kit::store::FetchedResultsController&, const kit::store::ObjectID&,
                         std::optional<kit::store::IndexPath>, kit::store::ChangeType type,
                         std::optional<kit::store::IndexPath>) override
    {
        ++changes;
        updates += type == kit::store::ChangeType::Update;
        inserts += type == kit::store::ChangeType::Insert;
    }
};

} // namespace bench
