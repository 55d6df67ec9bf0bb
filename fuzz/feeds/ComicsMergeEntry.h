#pragma once

#include <cstddef>
#include <cstdint>

// Merges arbitrary bytes as a comics document into a store of its own
// (made on the first call), then checks what must hold whatever the input:
// no identifier is stored twice. Aborts when it does not.
int fuzzComicsMerge(const uint8_t* data, size_t size);
