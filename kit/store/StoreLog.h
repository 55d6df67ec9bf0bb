#pragma once

#include <string_view>

namespace kit::store {

// The store layer's log: failures, always logged with their reason in the
// zorvane.store category (QT_LOGGING_RULES or --verbose show more). The
// switch records what callers ask of the store's own chatter, which stays
// off; it never silences a failure.
void setStoreLoggingEnabled(bool enabled);
bool isStoreLoggingEnabled();
void storeLog(std::string_view failure);

} // namespace kit::store
