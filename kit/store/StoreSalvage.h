#pragma once

#include "kit/store/EntityDescription.h"
#include "kit/store/Value.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kit::store {

// One object whose row could still be read from a damaged store file.
struct SalvagedObject {
    std::string entity;                  // the name of the row's entity
    std::map<std::string, Value> values; // by attribute, for the columns the file has
};

// Reads what can still be read of the table of `root` (a root entity) in
// the store file `file`, a row at a time: rows on pages that cannot be read
// are skipped, and reading goes on after them. The file is only read, never
// changed. Nothing is returned when the file opens as no database at all.
std::vector<SalvagedObject> salvageObjects(const std::filesystem::path& file, const EntityDescription& root);

} // namespace kit::store
