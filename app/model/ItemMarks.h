#pragma once

#include "kit/store/StoreSalvage.h"

#include <cstddef>
#include <filesystem>
#include <vector>

namespace kit::store {
class ObjectContext;
}

// What was carried over from a damaged store.
struct CarriedItemMarks {
    bool anyRowRead { false }; // false: nothing at all could be read from the file
    size_t favorites { 0 };
    size_t read { 0 };
};

// Carries the reader's own marks (favourite and read) from the rows of the
// damaged store file `damagedFile` that can still be read into `context`,
// and saves it. A marked item comes over whole, as far as its row reads, so
// it shows at once; feed merges later find it by its identifier and bring
// it up to date. Meant for the new, empty store that replaced the file.
// `newer` are rows whose values stand over the file's for the same item
// (marks the reader set that were not written yet).
CarriedItemMarks carryItemMarks(const std::filesystem::path& damagedFile, kit::store::ObjectContext& context,
                                const std::vector<kit::store::SalvagedObject>& newer = {});
