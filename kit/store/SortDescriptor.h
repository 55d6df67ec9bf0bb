/*
 * One key to order fetched objects by, with its direction; ascending by default.
 */
#pragma once

#include <string>

namespace kit::store {

struct SortDescriptor {
    std::string key;
    bool ascending { true };
};

} // namespace kit::store
