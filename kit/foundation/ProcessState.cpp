/*
 * Keeps a process-wide list of reset callbacks, added by each ProcessStateReset as it is
 * constructed, and runs them on request. The list is copied under its mutex before any callback
 * runs, so a callback may take that mutex itself without deadlocking.
 */
#include "kit/foundation/ProcessState.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace kit {

namespace {

struct Entry {
    ResetOrder order;
    std::function<void()> reset;
};

struct Registry {
    std::mutex mutex;
    std::vector<Entry> entries;
};

// Filled by static objects of other files before main; never destroyed.
Registry& registry()
{
    static Registry* r = new Registry;
    return *r;
}

} // namespace

ProcessStateReset::ProcessStateReset(ResetOrder order, std::function<void()> reset)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.entries.push_back({ order, std::move(reset) });
}

void resetProcessStateForTesting()
{
    std::vector<Entry> entries;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        entries = r.entries;
    }
    // Equal orders keep their registration order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });
    for (const auto& entry : entries)
        entry.reset();
}

} // namespace kit
