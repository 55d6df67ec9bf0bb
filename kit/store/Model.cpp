/*
 * Builds an entity model and answers lookups in it. addEntity checks names, copies the parent's
 * attributes and column mapping, then gives each new attribute a column of the root entity's
 * table. It reuses a column of the same name and type, so a whole hierarchy shares one table.
 * Entity lookups walk the list of entities; attribute lookups scan small entities and use the hash
 * index above 32 attributes. Entities are held by unique_ptr, so pointers to parents, children and
 * roots stay valid as entities are added.
 */
#include "kit/store/Model.h"

#include <stdexcept>

namespace kit::store {

const char* attributeTypeName(AttributeType type)
{
    switch (type) {
    case AttributeType::Text: return "text";
    case AttributeType::Date: return "date";
    case AttributeType::Boolean: return "boolean";
    case AttributeType::Integer: return "integer";
    case AttributeType::Double: return "double";
    }
    // Reached only for a value outside the enumeration.
    return "?";
}

std::optional<size_t> EntityDescription::attributeIndex(std::string_view name) const
{
    // Asked for on every attribute read and write: for an entity of a few
    // dozen attributes, comparing lengths first and then the one or two
    // names of that length is quicker than hashing the name.
    if (m_attributes.size() <= 32) {
        for (size_t i = 0; i < m_attributes.size(); ++i) {
            const std::string& candidate = m_attributes[i].name;
            if (candidate.size() == name.size()
                && std::char_traits<char>::compare(candidate.data(), name.data(), name.size()) == 0)
                return i;
        }
        return std::nullopt;
    }
    // Above 32 attributes, the map filled at the end of addEntity answers.
    auto it = m_index.find(name);
    if (it == m_index.end())
        return std::nullopt;
    return it->second;
}

const AttributeDescription* EntityDescription::attribute(std::string_view name) const
{
    auto i = attributeIndex(name);
    return i ? &m_attributes[*i] : nullptr;
}

bool EntityDescription::isKindOf(const EntityDescription& other) const
{
    // Walks up the parent chain, so an entity is a kind of itself and of each ancestor.
    for (auto* e = this; e; e = e->m_parent)
        if (e == &other)
            return true;
    return false;
}

std::vector<const EntityDescription*> EntityDescription::selfAndDescendants() const
{
    std::vector<const EntityDescription*> out { this };
    // Breadth first: out grows while it is walked, so it is indexed rather than iterated; the
    // entity comes first, then its children level by level.
    for (size_t i = 0; i < out.size(); ++i)
        out.insert(out.end(), out[i]->m_children.begin(), out[i]->m_children.end());
    return out;
}

bool Model::isValidName(std::string_view name)
{
    // ASCII only, 1 to 64 characters: "1abc" fails on its first character, "a-b" on the dash.
    if (name.empty() || name.size() > 64)
        return false;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!letter(name[0]))
        return false;
    for (char c : name)
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '_')
            return false;
    // Our own tables and SQLite's are kept apart by prefix.
    return name.substr(0, 7) != "sqlite_";
}

EntityDescription& Model::addEntity(std::string name, std::vector<AttributeDescription> attributes,
                                    std::string_view parent)
{
    if (!isValidName(name))
        throw std::invalid_argument("bad entity name: " + name);
    // Names are unique across the whole model, not only among siblings.
    for (auto& e : m_entities)
        if (e->m_name == name)
            throw std::invalid_argument("entity defined twice: " + name);

    auto entity = std::unique_ptr<EntityDescription>(new EntityDescription);
    entity->m_name = std::move(name);
    if (!parent.empty()) {
        // The parent must have been added earlier.
        auto* p = this->entity(parent);
        if (!p)
            throw std::invalid_argument("unknown parent entity: " + std::string(parent));
        entity->m_parent = p;
        // The child starts with the parent's attributes and columns, so an inherited attribute
        // keeps the parent's index.
        entity->m_attributes = p->m_attributes;
        entity->m_column_of_attribute = p->m_column_of_attribute;
    }
    EntityDescription* root = entity.get();
    while (root->m_parent)
        root = root->m_parent;

    for (auto& a : attributes) {
        if (!isValidName(a.name))
            throw std::invalid_argument("bad attribute name: " + a.name);
        // Inherited attributes are included, so a child cannot redeclare a parent's attribute.
        for (auto& existing : entity->m_attributes)
            if (existing.name == a.name)
                throw std::invalid_argument("attribute defined twice: " + a.name);
        // Sibling entities share the root's table: a name already used there
        // must keep its type so one column serves both.
        size_t column = root->m_table_columns.size();
        for (size_t c = 0; c < root->m_table_columns.size(); ++c) {
            if (root->m_table_columns[c].name == a.name) {
                if (root->m_table_columns[c].type != a.type)
                    throw std::invalid_argument("attribute with two types in one hierarchy: " + a.name);
                column = c;
            }
        }
        // Siblings B and C under A both declaring a text "title": B adds the column, C reuses it
        // and may mark it indexed; a date "title" in C throws.
        if (column == root->m_table_columns.size())
            root->m_table_columns.push_back(a);
        else if (a.indexed)
            root->m_table_columns[column].indexed = true;
        entity->m_attributes.push_back(a);
        entity->m_column_of_attribute.push_back(column);
    }
    // Built once all attributes, inherited ones too, are in place.
    for (size_t i = 0; i < entity->m_attributes.size(); ++i)
        entity->m_index.emplace(entity->m_attributes[i].name, i);

    // selfAndDescendants follows these child links.
    if (entity->m_parent)
        entity->m_parent->m_children.push_back(entity.get());
    m_entities.push_back(std::move(entity));
    return *m_entities.back();
}

const EntityDescription* Model::entity(std::string_view name) const
{
    for (auto& e : m_entities)
        if (e->m_name == name)
            return e.get();
    return nullptr;
}

std::vector<const EntityDescription*> Model::rootEntities() const
{
    std::vector<const EntityDescription*> out;
    for (auto& e : m_entities)
        if (!e->m_parent)
            out.push_back(e.get());
    return out;
}

} // namespace kit::store
