#pragma once

#include "kit/store/EntityDescription.h"
#include "kit/store/ObjectID.h"
#include "kit/store/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit::store {

class ObjectContext;

// One stored object as one context sees it. Made only by a context (through
// its entity's factory), one per row and context. Application classes derive
// from it and add typed accessors over valueForKey/setValueForKey.
class ManagedObject : public std::enable_shared_from_this<ManagedObject> {
public:
    virtual ~ManagedObject() = default;
    ManagedObject(const ManagedObject&) = delete;
    ManagedObject& operator=(const ManagedObject&) = delete;

    const EntityDescription& entity() const { return *m_entity; }
    const ObjectID& objectID() const { return m_id; }
    std::shared_ptr<ObjectContext> managedObjectContext() const { return m_context.lock(); }

    // An unknown key throws kit::NamedException "NSUnknownKeyException"; a
    // value of another type than the attribute's throws
    // "NSInvalidArgumentException" (a boolean attribute also takes 0 and 1).
    const Value& valueForKey(std::string_view key) const;
    void setValueForKey(std::string_view key, Value value);

    std::optional<std::string> stringForKey(std::string_view key) const { return asString(valueForKey(key)); }
    std::optional<kit::Date> dateForKey(std::string_view key) const { return asDate(valueForKey(key)); }
    std::optional<bool> boolForKey(std::string_view key) const { return asBool(valueForKey(key)); }

    bool isInserted() const { return m_inserted; }
    bool isUpdated() const { return m_updated; }
    bool isDeleted() const { return m_deleted; }
    bool hasChanges() const { return m_inserted || m_updated || m_deleted; }
    std::vector<std::string> changedKeys() const;

protected:
    ManagedObject() = default;

private:
    friend class ObjectContext;
    size_t indexForKey(std::string_view key) const;

    const EntityDescription* m_entity { nullptr };
    std::weak_ptr<ObjectContext> m_context;
    ObjectID m_id;
    std::vector<Value> m_values;
    std::vector<bool> m_changed;
    bool m_inserted { false };
    bool m_updated { false };
    bool m_deleted { false };
};

} // namespace kit::store
