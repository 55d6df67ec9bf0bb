/*
 * Typed base class over the store's "FeedItem" entity. Each attribute has a getter and setter that
 * pass the attribute's name to ManagedObject's key-value calls, through protected helpers that
 * subclasses such as _MediaItem reuse. Booleans also get non-optional views that read a missing
 * value as false. Inserting goes through a template that casts the store's new object to the class
 * its entity's factory makes.
 */
#pragma once

#include "app/model/FeedItemID.h"
#include "kit/foundation/Date.h"
#include "kit/store/ManagedObject.h"
#include "kit/store/ObjectContext.h"

#include <memory>
#include <optional>
#include <set>
#include <string>

// Only declared here: FeedItem.h includes this header and defines the class on top of it.
class FeedItem;

// Generated base of "FeedItem": typed accessors over the stored attributes.
// Every attribute may lack a value; boolean views read a missing value as
// false.
class _FeedItem : public kit::store::ManagedObject {
public:
    static std::string entityName() { return "FeedItem"; }
    // "FeedItem" is abstract in the model: the store refuses to insert one.
    static std::shared_ptr<FeedItem> insertInManagedObjectContext(kit::store::ObjectContext& context);
    static const kit::store::EntityDescription* entityInManagedObjectContext(const kit::store::ObjectContext& context);
    static std::set<std::string> keyPathsForValuesAffectingValueForKey(const std::string& key);

    // Wraps the same store identifier in FeedItemID, so it cannot be passed where another kind's
    // ID is expected.
    FeedItemID objectID() const { return FeedItemID(ManagedObject::objectID()); }

    // The key strings must match the attribute names in makeItemModel.
    std::optional<std::string> itemID() const { return text("itemID"); }
    void setItemID(std::optional<std::string> v) { setText("itemID", std::move(v)); }
    std::optional<std::string> title() const { return text("title"); }
    void setTitle(std::optional<std::string> v) { setText("title", std::move(v)); }
    std::optional<std::string> content() const { return text("content"); }
    void setContent(std::optional<std::string> v) { setText("content", std::move(v)); }
    std::optional<std::string> authorName() const { return text("authorName"); }
    void setAuthorName(std::optional<std::string> v) { setText("authorName", std::move(v)); }
    std::optional<std::string> category() const { return text("category"); }
    void setCategory(std::optional<std::string> v) { setText("category", std::move(v)); }
    std::optional<std::string> thumb() const { return text("thumb"); }
    void setThumb(std::optional<std::string> v) { setText("thumb", std::move(v)); }
    std::optional<std::string> sectionTitle() const { return text("sectionTitle"); }
    void setSectionTitle(std::optional<std::string> v) { setText("sectionTitle", std::move(v)); }
    std::optional<std::string> summary() const { return text("summary"); }
    void setSummary(std::optional<std::string> v) { setText("summary", std::move(v)); }

    // Dates follow the same pattern: passing nullopt clears the stored value.
    std::optional<kit::Date> created() const { return dateForKey("created"); }
    void setCreated(std::optional<kit::Date> v) { setDate("created", v); }
    std::optional<kit::Date> updated() const { return dateForKey("updated"); }
    void setUpdated(std::optional<kit::Date> v) { setDate("updated", v); }
    std::optional<kit::Date> deletedDate() const { return dateForKey("deletedDate"); }
    void setDeletedDate(std::optional<kit::Date> v) { setDate("deletedDate", v); }

    std::optional<bool> favorite() const { return boolForKey("favorite"); }
    void setFavorite(std::optional<bool> v) { setBool("favorite", v); }
    std::optional<bool> read() const { return boolForKey("read"); }
    void setRead(std::optional<bool> v) { setBool("read", v); }

    // The setter always writes true or false; only setFavorite(nullopt) clears the value back to
    // missing.
    bool favoriteValue() const { return favorite().value_or(false); }
    void setFavoriteValue(bool v) { setFavorite(v); }
    bool readValue() const { return read().value_or(false); }
    void setReadValue(bool v) { setRead(v); }
    // The store keeps no observers apart from its change sets, so the
    // primitive forms read and write the same values.
    bool primitiveFavoriteValue() const { return favoriteValue(); }
    void setPrimitiveFavoriteValue(bool v) { setFavoriteValue(v); }
    bool primitiveReadValue() const { return readValue(); }
    void setPrimitiveReadValue(bool v) { setReadValue(v); }

protected:
    // Protected, so objects come from the entity factories of the derived classes.
    _FeedItem() = default;

    // Inserts a new object of `entity` and casts it to the class its
    // factory makes.
    template<typename T>
    static std::shared_ptr<T> insert(const std::string& entity, kit::store::ObjectContext& context)
    {
        // The result is null both when the store inserts nothing and when the object is of another
        // class.
        return std::dynamic_pointer_cast<T>(context.insertNewObject(entity));
    }

    // Returns nullopt when the attribute has no value.
    std::optional<std::string> text(const char* key) const { return stringForKey(key); }
    void setText(const char* key, std::optional<std::string> v);
    void setDate(const char* key, std::optional<kit::Date> v);
    void setBool(const char* key, std::optional<bool> v);
};
