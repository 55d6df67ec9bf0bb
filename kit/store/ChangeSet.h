#pragma once

#include "kit/store/ObjectID.h"
#include "kit/store/Value.h"

#include <utility>
#include <vector>

namespace kit::store {

// What one save wrote, as the main context and its fetched-results
// controllers need it: new objects by ID, updated ones with their changed
// values (by attribute index of the object's entity), deleted ones by ID.
struct ChangeSet {
    struct Update {
        ObjectID id;
        std::vector<std::pair<size_t, Value>> values;
    };
    std::vector<ObjectID> inserted;
    std::vector<Update> updated;
    std::vector<ObjectID> deleted;

    bool empty() const { return inserted.empty() && updated.empty() && deleted.empty(); }
};

} // namespace kit::store
