/*
 * Keeps two process-wide atomic counters. Begin raises the outstanding count; end lowers it and
 * raises the lifetime total.
 */
#include "kit/foundation/BackgroundWork.h"

#include <atomic>

namespace kit {

namespace {
std::atomic<long> g_unfinished { 0 };
std::atomic<long> g_finished { 0 };
} // namespace

void beginBackgroundWork()
{
    g_unfinished.fetch_add(1);
}
void endBackgroundWork()
{
    g_unfinished.fetch_sub(1);
    g_finished.fetch_add(1);
}
long unfinishedBackgroundWork()
{
    return g_unfinished.load();
}
long finishedBackgroundWork()
{
    return g_finished.load();
}

} // namespace kit
