#include "kit/store/StoreLog.h"

#include <atomic>
#include <cstdio>

namespace kit::store {

namespace {
std::atomic<bool> g_enabled { false };
}

void setStoreLoggingEnabled(bool enabled) { g_enabled = enabled; }
bool isStoreLoggingEnabled() { return g_enabled; }

void storeLog(std::string_view message)
{
    if (g_enabled)
        std::fprintf(stderr, "[store] %.*s\n", int(message.size()), message.data());
}

} // namespace kit::store
