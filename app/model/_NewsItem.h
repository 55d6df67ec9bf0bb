/*
 * Declares the base of the NewsItem entity. Its static helpers insert, look up and describe the
 * entity by its name in an object context, and it gives the object's ID as a NewsItemID. Inserting
 * yields the NewsItem subclass. Key-path dependencies come from _FeedItem unchanged.
 */
#pragma once

#include "app/model/NewsItemID.h"
#include "app/model/FeedItem.h"

#include <memory>
#include <string>

class NewsItem;

// Generated base of "NewsItem", a sub-entity of "FeedItem".
class _NewsItem : public FeedItem {
public:
    static std::string entityName() { return "NewsItem"; }
    static std::shared_ptr<NewsItem> insertInManagedObjectContext(kit::store::ObjectContext& context);
    static const kit::store::EntityDescription* entityInManagedObjectContext(const kit::store::ObjectContext& context)
    {
        return context.model().entity(entityName());
    }
    static std::set<std::string> keyPathsForValuesAffectingValueForKey(const std::string& key)
    {
        return _FeedItem::keyPathsForValuesAffectingValueForKey(key);
    }

    // Wraps the untyped ID from ManagedObject in NewsItemID, so callers get the entity-specific ID
    // type.
    NewsItemID objectID() const { return NewsItemID(ManagedObject::objectID()); }

protected:
    _NewsItem() = default;
};
