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
    // The serial of the store it was written to (0: unknown).
    uint64_t store { 0 };
    // The context now reads another store, which stands in for a damaged
    // one: whatever was read before is gone, and results are read again.
    bool storeReplaced { false };

    bool empty() const { return inserted.empty() && updated.empty() && deleted.empty(); }
};

} // namespace kit::store
