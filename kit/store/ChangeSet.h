#pragma once

#include "kit/store/ObjectID.h"
#include "kit/store/Value.h"

#include <cstdint>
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
    // Which of this process's commits to the store wrote it (they count up
    // from 1 per store); 0 when unknown.
    uint64_t commit { 0 };

    bool empty() const { return inserted.empty() && updated.empty() && deleted.empty(); }
};

} // namespace kit::store
