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

// Hands the heap's free memory back to the system, in every arena: after a
// feed merge has dropped its document, its objects and its change set, the
// pages they took would otherwise stay with the process (the feed queue's
// arena is used again only by the next merge). Costs a walk of the free
// blocks, a few milliseconds; for a thread that may wait. Without glibc it
// does nothing.
void releaseFreeMemory();

} // namespace kit
