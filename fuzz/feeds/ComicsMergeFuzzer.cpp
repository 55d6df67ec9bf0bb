/*
 * Entry point handing each libFuzzer input to fuzzComicsMerge.
 */
#include "fuzz/feeds/ComicsMergeEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzComicsMerge(data, size);
}
