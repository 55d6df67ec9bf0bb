/*
 * Implements attribute reads and writes on a managed object. A key becomes an attribute index
 * through the entity, and an unknown key throws. A written value is checked against the
 * attribute's type and normalised. Only the first change of a clean object marks it updated and
 * reports it to its context. It also builds the URI form of an object ID.
 */
#include "kit/store/ManagedObject.h"

#include "kit/foundation/Error.h"
#include "kit/store/ObjectContext.h"

namespace kit::store {

std::string ObjectID::uriRepresentation() const
{
    // An ID without an entity gives an empty string; otherwise the URI names the root entity, so
    // IDs across a hierarchy share one form, and a temporary key gets a "t" before its number.
    if (!m_entity)
        return {};
    return "x-zorvane://" + m_entity->rootEntity().name() + "/" + (m_temporary ? "t" : "") + std::to_string(m_key);
}

namespace {

bool fits(const Value& v, AttributeType type)
{
    switch (type) {
    case AttributeType::Text: return std::holds_alternative<std::string>(v);
    case AttributeType::Date: return std::holds_alternative<kit::Date>(v);
    case AttributeType::Boolean:
        // An integer passes for a boolean only as 0 or 1, so 2 is refused.
        return std::holds_alternative<bool>(v)
            || (std::holds_alternative<int64_t>(v) && (std::get<int64_t>(v) == 0 || std::get<int64_t>(v) == 1));
    case AttributeType::Integer: return std::holds_alternative<int64_t>(v) || std::holds_alternative<bool>(v);
    // Integers pass for a double, and bools for an integer; normalised then converts them.
    case AttributeType::Double: return std::holds_alternative<double>(v) || std::holds_alternative<int64_t>(v);
    }
    return false;
}

// Values are kept in the attribute's own type, so equal values compare equal.
Value normalised(Value v, AttributeType type)
{
    if (type == AttributeType::Boolean && std::holds_alternative<int64_t>(v))
        return std::get<int64_t>(v) != 0;
    if (type == AttributeType::Integer && std::holds_alternative<bool>(v))
        return int64_t(std::get<bool>(v));
    if (type == AttributeType::Double && std::holds_alternative<int64_t>(v))
        return double(std::get<int64_t>(v));
    return v;
}

} // namespace

size_t ManagedObject::indexForKey(std::string_view key) const
{
    auto i = m_entity->attributeIndex(key);
    if (!i)
        throw kit::NamedException("NSUnknownKeyException",
                                  "the entity " + m_entity->name() + " has no attribute named " + std::string(key));
    return *i;
}

const Value& ManagedObject::valueForKey(std::string_view key) const
{
    return m_values[indexForKey(key)];
}

void ManagedObject::setValueForKey(std::string_view key, Value value)
{
    size_t i = indexForKey(key);
    const auto& attribute = m_entity->attributes()[i];
    // A null value passes for every type; required attributes are only checked at save.
    if (!isNull(value) && !fits(value, attribute.type))
        throw kit::NamedException("NSInvalidArgumentException",
                                  "a value of the wrong type for " + m_entity->name() + "." + attribute.name + " ("
                                      + attributeTypeName(attribute.type) + ")");
    value = normalised(std::move(value), attribute.type);
    // Compared after normalising, so writing 1 to a boolean that holds true changes nothing and
    // leaves the object clean.
    if (m_values[i] == value)
        return;
    m_values[i] = std::move(value);
    m_changed[i] = true;
    // Only a clean object is reported, so each object enters the context's updated list once per
    // save; inserted or deleted objects keep their own state and are not added.
    if (!m_inserted && !m_updated && !m_deleted) {
        m_updated = true;
        if (auto context = m_context.lock())
            context->objectDidChange(shared_from_this());
    }
}

std::vector<std::string> ManagedObject::changedKeys() const
{
    std::vector<std::string> keys;
    // Names come in attribute order, inherited attributes first.
    for (size_t i = 0; i < m_changed.size(); ++i)
        if (m_changed[i])
            keys.push_back(m_entity->attributes()[i].name);
    return keys;
}

} // namespace kit::store
