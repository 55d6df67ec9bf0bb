/*
 * Inserts a new "MediaItem" and returns it as the MediaItem class.
 */
#include "app/model/_MediaItem.h"

#include "app/model/MediaItem.h"

std::shared_ptr<MediaItem> _MediaItem::insertInManagedObjectContext(kit::store::ObjectContext& context)
{
    return insert<MediaItem>(entityName(), context);
}
