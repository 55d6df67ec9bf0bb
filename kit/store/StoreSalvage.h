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
// the store file `file`, in key order. SQLite reads the table row after row
// (also when the file was cut short and its schema names pages past the
// end) until a page fails; when it does, every page of the file is read by
// hand as well, and the rows of each table leaf page that is still whole are
// decoded, which finds the rows that SQLite cannot reach because the pages
// above them are gone. Rows on damaged leaf pages themselves are lost. The
// file is only read, never changed.
std::vector<SalvagedObject> salvageObjects(const std::filesystem::path& file, const EntityDescription& root);

} // namespace kit::store
