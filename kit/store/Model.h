#pragma once

#include "kit/store/EntityDescription.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kit::store {

// The entities of a store. Built once, then shared read-only by the store
// and its contexts.
class Model {
public:
    // Adds an entity below `parent` (which must exist already; empty for a
    // root). Names must be plain identifiers (a letter, then letters, digits
    // or '_'), since they become table and column names; an attribute may not
    // repeat one of the hierarchy with another type. Throws
    // std::invalid_argument on a bad model.
    EntityDescription& addEntity(std::string name, std::vector<AttributeDescription> attributes,
                                 std::string_view parent = {});

    const EntityDescription* entity(std::string_view name) const;
    // While the model is being built (to set factories).
    EntityDescription* entity(std::string_view name)
    {
        return const_cast<EntityDescription*>(static_cast<const Model*>(this)->entity(name));
    }
    const std::vector<std::unique_ptr<EntityDescription>>& entities() const { return m_entities; }
    std::vector<const EntityDescription*> rootEntities() const;

    static bool isValidName(std::string_view name);

private:
    std::vector<std::unique_ptr<EntityDescription>> m_entities;
};

} // namespace kit::store
