#pragma once

#include "kit/store/EntityDescription.h"

#include <cstdint>
#include <functional>
#include <string>

namespace kit::store {

// Names one stored object across contexts and threads. An object inserted
// and not yet saved has a temporary ID; the save gives it its permanent one,
// which stays for good.
class ObjectID {
public:
    ObjectID() = default;
    ObjectID(const EntityDescription* entity, int64_t key, bool temporary)
        : m_entity(entity)
        , m_key(key)
        , m_temporary(temporary)
    {
    }

    const EntityDescription* entity() const { return m_entity; }
    int64_t primaryKey() const { return m_key; }
    bool isTemporaryID() const { return m_temporary; }
    bool isNull() const { return m_entity == nullptr; }

    // "x-zorvane://<root entity>/<key>" ("t<key>" while temporary).
    std::string uriRepresentation() const;

    // One row, whichever entity of its hierarchy an ID was made for.
    bool operator==(const ObjectID& other) const
    {
        return m_key == other.m_key && m_temporary == other.m_temporary
            && (m_entity == other.m_entity
                || (m_entity && other.m_entity && &m_entity->rootEntity() == &other.m_entity->rootEntity()));
    }

    struct Hash {
        size_t operator()(const ObjectID& id) const
        {
            return std::hash<int64_t> {}(id.m_key) ^ (id.m_temporary ? 0x9e3779b97f4a7c15ull : 0)
                ^ std::hash<const void*> {}(id.m_entity ? &id.m_entity->rootEntity() : nullptr);
        }
    };

private:
    const EntityDescription* m_entity { nullptr };
    int64_t m_key { 0 };
    bool m_temporary { false };
};

} // namespace kit::store
