/*
 * Builds shared pieces for store tests: a three-entity model, a freshly cleared store path, and a
 * helper that inserts a filled-in item. Tests pass feedModel and storePath together to
 * PersistentStore::open, and makeItem fills the keys most tests read.
 */
#pragma once

#include "kit/store/Model.h"
#include "kit/store/ObjectContext.h"
#include "kit/store/PersistentStore.h"

#include <filesystem>
#include <memory>
#include <string>

namespace storetest {

// The shape of the reader's items: a parent entity with two children.
// `extended` adds what a newer release of the model might add.
inline std::shared_ptr<kit::store::Model> feedModel(bool extended = true)
{
    using kit::store::AttributeType;
    auto model = std::make_shared<kit::store::Model>();
    // FeedItem's attributes, which the child entities inherit. Only itemID and created set the two
    // extra flags.
    std::vector<kit::store::AttributeDescription> attributes {
        { "itemID", AttributeType::Text, true, true }, { "title", AttributeType::Text },
        { "category", AttributeType::Text },           { "created", AttributeType::Date, true, true },
        { "deletedDate", AttributeType::Date },        { "sectionTitle", AttributeType::Text },
        { "favorite", AttributeType::Boolean },        { "read", AttributeType::Boolean },
    };
    // Passing false leaves out summary here and rank below, giving the model without those keys.
    if (extended)
        attributes.push_back({ "summary", AttributeType::Text });
    // FeedItem is abstract, so rows are inserted as MediaItem or NewsItem, and the predicate tests
    // expect a FeedItem fetch to return both.
    model->addEntity("FeedItem", attributes).setAbstract(true);
    std::vector<kit::store::AttributeDescription> media { { "destination", AttributeType::Text } };
    if (extended)
        media.push_back({ "rank", AttributeType::Integer });
    // destination belongs to MediaItem alone, which is why a FeedItem predicate on it fails.
    model->addEntity("MediaItem", media, "FeedItem");
    model->addEntity("NewsItem", {}, "FeedItem");
    return model;
}

// A path for a new store: whatever an earlier test left there is removed.
inline std::filesystem::path storePath(const std::string& name = "Test.sqlite")
{
    const char* home = std::getenv("XDG_DATA_HOME");
    // Falls back to the system temporary folder when XDG_DATA_HOME is unset. The test main sets it
    // for each test, so each store lands in that test's home.
    auto dir = std::filesystem::path(home ? home : std::filesystem::temp_directory_path().string()) / "zorvane";
    std::filesystem::create_directories(dir);
    // Removes the database along with the -wal and -shm files SQLite keeps beside it and an -open
    // file. remove_all does nothing when a path is absent.
    for (const char* suffix : { "", "-wal", "-shm", "-open" })
        std::filesystem::remove_all(dir / (name + suffix));
    return dir / name;
}

inline std::shared_ptr<kit::store::ManagedObject> makeItem(kit::store::ObjectContext& context,
                                                           const std::string& entity, const std::string& itemID,
                                                           double created, const std::string& section = "2024001")
{
    // Fills the keys most tests read: title is "Title " followed by the ID, and section has a
    // default text.
    auto item = context.insertNewObject(entity);
    item->setValueForKey("itemID", itemID);
    item->setValueForKey("title", "Title " + itemID);
    item->setValueForKey("created", kit::Date(created));
    item->setValueForKey("sectionTitle", section);
    return item;
}

} // namespace storetest
