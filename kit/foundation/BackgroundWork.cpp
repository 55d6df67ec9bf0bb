#include "kit/foundation/BackgroundWork.h"

#include <atomic>

namespace kit {

namespace {
std::atomic<long> g_unfinished { 0 };
}

void beginBackgroundWork()
{
    g_unfinished.fetch_add(1);
}
void endBackgroundWork()
{
    g_unfinished.fetch_sub(1);
}
long unfinishedBackgroundWork()
{
    return g_unfinished.load();
}

} // namespace kit
