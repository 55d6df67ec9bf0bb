/*
 * Inserts a new NewsItem into the given object context under entityName().
 */
#include "app/model/_NewsItem.h"

#include "app/model/NewsItem.h"

std::shared_ptr<NewsItem> _NewsItem::insertInManagedObjectContext(kit::store::ObjectContext& context)
{
    return insert<NewsItem>(entityName(), context);
}
