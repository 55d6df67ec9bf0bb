#pragma once

#include "kit/store/AttributeDescription.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kit::store {

class ManagedObject;
class Model;

// One entity of a Model. An entity lists its parent's attributes first, then
// its own. A whole hierarchy shares the table of its root entity, whose
// columns are the attributes of every entity of the hierarchy.
class EntityDescription {
public:
    using Factory = std::function<std::shared_ptr<ManagedObject>()>;

    const std::string& name() const { return m_name; }
    const EntityDescription* superentity() const { return m_parent; }
    const EntityDescription& rootEntity() const { return m_parent ? m_parent->rootEntity() : *this; }
    const std::vector<const EntityDescription*>& subentities() const { return m_children; }
    bool isAbstract() const { return m_abstract; }

    const std::vector<AttributeDescription>& attributes() const { return m_attributes; }
    std::optional<size_t> attributeIndex(std::string_view name) const;
    const AttributeDescription* attribute(std::string_view name) const;

    // True for this entity and every entity below it.
    bool isKindOf(const EntityDescription& other) const;
    // This entity and all entities below it, this one first.
    std::vector<const EntityDescription*> selfAndDescendants() const;

    // The table columns of the root entity (the whole hierarchy's attributes).
    const std::vector<AttributeDescription>& tableColumns() const { return rootEntity().m_table_columns; }
    // For attribute i of this entity, its column in tableColumns().
    size_t columnOfAttribute(size_t i) const { return m_column_of_attribute[i]; }

    // Objects of this entity are made by the factory, so application classes
    // can add their own accessors; without one a plain ManagedObject is made.
    void setFactory(Factory factory) { m_factory = std::move(factory); }
    const Factory& factory() const { return m_factory; }
    void setAbstract(bool abstract) { m_abstract = abstract; }

private:
    friend class Model;
    EntityDescription() = default;

    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view> {}(s); }
    };

    std::string m_name;
    EntityDescription* m_parent { nullptr };
    std::vector<const EntityDescription*> m_children;
    bool m_abstract { false };
    std::vector<AttributeDescription> m_attributes;
    std::unordered_map<std::string, size_t, NameHash, std::equal_to<>> m_index;
    std::vector<size_t> m_column_of_attribute;
    std::vector<AttributeDescription> m_table_columns; // root entity only
    Factory m_factory;
};

} // namespace kit::store
