#pragma once

#include <cstddef>

namespace kit::store {

// A row within a section of a fetched-results controller.
struct IndexPath {
    size_t section { 0 };
    size_t row { 0 };

    bool operator==(const IndexPath&) const = default;
};

} // namespace kit::store
