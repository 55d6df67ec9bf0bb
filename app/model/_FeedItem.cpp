/*
 * Holds the out-of-line parts of the generated FeedItem base: insertion and entity lookup by name,
 * the stored keys each boolean view depends on, and setters that store a missing optional as an
 * empty store value.
 */
#include "app/model/_FeedItem.h"

#include "app/model/FeedItem.h"

std::shared_ptr<FeedItem> _FeedItem::insertInManagedObjectContext(kit::store::ObjectContext& context)
{
    return insert<FeedItem>(entityName(), context);
}

const kit::store::EntityDescription* _FeedItem::entityInManagedObjectContext(const kit::store::ObjectContext& context)
{
    return context.model().entity(entityName());
}

// Observers of a boolean view are notified when its stored attribute changes; every other key
// depends on nothing.
std::set<std::string> _FeedItem::keyPathsForValuesAffectingValueForKey(const std::string& key)
{
    if (key == "favoriteValue")
        return { "favorite" };
    if (key == "readValue")
        return { "read" };
    return {};
}

// A nullopt clears the attribute by storing an empty Value rather than an empty string. The same
// holds for dates and booleans.
void _FeedItem::setText(const char* key, std::optional<std::string> v)
{
    setValueForKey(key, v ? kit::store::Value(std::move(*v)) : kit::store::Value());
}

void _FeedItem::setDate(const char* key, std::optional<kit::Date> v)
{
    setValueForKey(key, v ? kit::store::Value(*v) : kit::store::Value());
}

void _FeedItem::setBool(const char* key, std::optional<bool> v)
{
    setValueForKey(key, v ? kit::store::Value(*v) : kit::store::Value());
}
