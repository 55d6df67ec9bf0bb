#pragma once

namespace kit {

// Sets the process's heap up for how this application uses it: a feed merge
// builds and drops hundreds of thousands of small blocks at once (the parsed
// document, one object and its texts per entry). glibc keeps freed small
// blocks in "fast bins" without merging them, and pays for all of it later
// in one long consolidation pass inside an unrelated allocation; with fast
// bins off, blocks are merged as they are freed and the per-thread caches
// still serve the common small allocations. Call once, first thing in main;
// later calls change nothing. Without glibc it does nothing.
void configureAllocator();

} // namespace kit
