#pragma once

#include <string_view>

namespace kit::store {

// The store layer's own log on standard error, off unless switched on.
void setStoreLoggingEnabled(bool enabled);
bool isStoreLoggingEnabled();
void storeLog(std::string_view message);

} // namespace kit::store
