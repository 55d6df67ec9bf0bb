#pragma once

#include "Date.h"

#include <optional>
#include <string>
#include <string_view>

namespace kit {

// The one date form of the feeds, "yyyy-MM-dd'T'HH:mm:ss'Z'", always UTC,
// read and written with the fixed POSIX locale so the user's locale,
// calendar and 12/24-hour setting never change it. Anything else
// (fractional seconds, numeric offsets, a missing "Z", leading or trailing
// text, out-of-range fields) gives nullopt. Thread-safe.
std::optional<Date> parseFeedDate(std::string_view text);
std::string formatFeedDate(Date date);

} // namespace kit
