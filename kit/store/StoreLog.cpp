/*
 * Holds the store-logging switch in an atomic flag readable from any thread, and writes failures
 * as unquoted warnings in the store's log category.
 */
#include "kit/store/StoreLog.h"

#include "kit/foundation/Log.h"

#include <atomic>

namespace kit::store {

namespace {
std::atomic<bool> g_enabled { false };
}

void setStoreLoggingEnabled(bool enabled)
{
    g_enabled = enabled;
}
bool isStoreLoggingEnabled()
{
    return g_enabled;
}

void storeLog(std::string_view failure)
{
    qCWarning(logStore).noquote() << QString::fromUtf8(failure.data(), qsizetype(failure.size()));
}

} // namespace kit::store
