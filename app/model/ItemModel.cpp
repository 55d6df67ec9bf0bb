/*
 * Builds the store's schema in code. One abstract parent entity holds every shared attribute, and
 * two concrete kinds inherit them. Each entity has a factory, so objects the store inserts or
 * loads come back as the application's own classes.
 */
#include "app/model/ItemModel.h"

#include "app/model/MediaItem.h"
#include "app/model/NewsItem.h"

std::shared_ptr<const kit::store::Model> makeItemModel()
{
    using kit::store::AttributeType;
    auto model = std::make_shared<kit::store::Model>();
    // Every attribute here is optional and is inherited by both sub-entities; only itemID and
    // created are indexed. The names must match the keys used by _FeedItem's accessors.
    auto& feedItem = model->addEntity(
        "FeedItem",
        {
            { .name = "itemID", .type = AttributeType::Text, .optional = true, .indexed = true },
            { .name = "title", .type = AttributeType::Text, .optional = true, .indexed = false },
            { .name = "content", .type = AttributeType::Text, .optional = true, .indexed = false },
            { .name = "authorName", .type = AttributeType::Text, .optional = true, .indexed = false },
            { .name = "category", .type = AttributeType::Text, .optional = true, .indexed = false },
            { .name = "thumb", .type = AttributeType::Text, .optional = true, .indexed = false },
            { .name = "created", .type = AttributeType::Date, .optional = true, .indexed = true },
            { .name = "updated", .type = AttributeType::Date, .optional = true, .indexed = false },
            { .name = "deletedDate", .type = AttributeType::Date, .optional = true, .indexed = false },
            { .name = "sectionTitle", .type = AttributeType::Text, .optional = true, .indexed = false },
            { .name = "favorite", .type = AttributeType::Boolean, .optional = true, .indexed = false },
            { .name = "read", .type = AttributeType::Boolean, .optional = true, .indexed = false },
            { .name = "summary", .type = AttributeType::Text, .optional = true, .indexed = false },
        });
    // The store refuses to insert this entity itself, and carryItemMarks skips abstract entities
    // when it recreates rows. The factory still makes the base FeedItem class.
    feedItem.setAbstract(true);
    feedItem.setFactory([] { return std::make_shared<FeedItem>(); });
    // The third argument makes "MediaItem" a sub-entity of "FeedItem", so it carries all of the
    // parent's attributes plus destination.
    model
        ->addEntity("MediaItem",
                    {
                        { .name = "destination", .type = AttributeType::Text, .optional = true, .indexed = false },
                    },
                    "FeedItem")
        .setFactory([] { return std::make_shared<MediaItem>(); });
    // NewsItem adds no attributes of its own; only its factory and class differ.
    model->addEntity("NewsItem", {}, "FeedItem").setFactory([] { return std::make_shared<NewsItem>(); });
    // The schema is handed out as const, so it cannot be changed once it is built.
    return model;
}
