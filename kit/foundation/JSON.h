#pragma once

#include "Error.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace kit {

// Either a value or the reader's error (domain kJSONErrorDomain).
struct JSONResult {
    std::optional<nlohmann::json> value;
    std::optional<Error> error;
};

// Error codes of kJSONErrorDomain.
enum JSONErrorCode : long {
    kJSONErrorSyntax = 3840,  // not JSON at all, or damaged
    kJSONErrorTopLevel = 3841 // valid JSON, but neither an array nor an object
};

// Reads UTF-8 JSON text. Only an array or an object is accepted at the top
// level, as the platform's reader does without options.
JSONResult readJSON(std::string_view bytes);
// Compact UTF-8 text of `value`.
std::string writeJSON(const nlohmann::json& value);

} // namespace kit
