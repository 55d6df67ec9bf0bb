/*
 * Typed base class over the "MediaItem" sub-entity. It inherits every FeedItem accessor and adds
 * the destination attribute, plus entity lookup and a typed ID for the sub-entity.
 */
#pragma once

#include "app/model/MediaItemID.h"
#include "app/model/FeedItem.h"

#include <memory>
#include <string>

class MediaItem;

// Generated base of "MediaItem", a sub-entity of "FeedItem".
class _MediaItem : public FeedItem {
public:
    static std::string entityName() { return "MediaItem"; }
    static std::shared_ptr<MediaItem> insertInManagedObjectContext(kit::store::ObjectContext& context);
    static const kit::store::EntityDescription* entityInManagedObjectContext(const kit::store::ObjectContext& context)
    {
        return context.model().entity(entityName());
    }
    // Adds no dependencies of its own; the inherited boolean views still depend on favorite and
    // read.
    static std::set<std::string> keyPathsForValuesAffectingValueForKey(const std::string& key)
    {
        return _FeedItem::keyPathsForValuesAffectingValueForKey(key);
    }

    // Hides FeedItem's objectID with a MediaItemID wrapper over the same store identifier.
    MediaItemID objectID() const { return MediaItemID(ManagedObject::objectID()); }

    // Uses _FeedItem's protected text helpers, so a missing value reads as nullopt and a nullopt
    // clears it.
    std::optional<std::string> destination() const { return text("destination"); }
    void setDestination(std::optional<std::string> v) { setText("destination", std::move(v)); }

protected:
    _MediaItem() = default;
};
