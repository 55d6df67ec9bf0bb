/*
 * Reads JSON text into nlohmann values after a cheap nesting-depth prescan, reports failures as
 * Error values with kJSONErrorDomain codes, and writes values back as compact text.
 */
#include "kit/foundation/JSON.h"

namespace kit {

namespace {

// Deeper documents are refused before parsing: writing and comparing
// values recurse, and outside input must not be able to exhaust the stack.
constexpr int kMaxDepth = 512;

// Counts bracket depth outside strings only; a backslash skips the next byte so an escaped quote
// does not end a string. The scan guards depth alone, and malformed nesting is left to the parser.
bool withinDepth(std::string_view bytes)
{
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // The 513th open bracket fails the check, so 512 levels is the most accepted.
            if (++depth > kMaxDepth)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

Error jsonError(long code, std::string text)
{
    return Error { kJSONErrorDomain, code, std::move(text) };
}

} // namespace

JSONResult readJSON(std::string_view bytes)
{
    JSONResult result;
    if (!withinDepth(bytes)) {
        result.error = jsonError(kJSONErrorSyntax, "The data couldn't be read: too deeply nested.");
        return result;
    }
    try {
        // This parse throws on bad or empty input, which the catch below reports as a syntax
        // error.
        auto value = nlohmann::json::parse(bytes.begin(), bytes.end());
        // A scalar at the top, such as 42 or "x", is valid JSON but gets code 3841 and no value.
        if (!value.is_array() && !value.is_object()) {
            result.error = jsonError(kJSONErrorTopLevel, "JSON text did not start with array or object.");
            return result;
        }
        result.value = std::move(value);
    } catch (const nlohmann::json::exception& e) {
        result.error = jsonError(kJSONErrorSyntax, std::string("The data couldn't be read: ") + e.what());
    }
    return result;
}

std::string writeJSON(const nlohmann::json& value)
{
    // Indent -1 gives one line with no added whitespace, and ensure_ascii false keeps UTF-8 as is.
    // The replace handler turns invalid UTF-8 into U+FFFD instead of throwing.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace kit
