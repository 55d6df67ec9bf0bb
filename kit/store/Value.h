#pragma once

#include "kit/foundation/Date.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace kit::store {

// One stored attribute value. std::monostate is "no value" (NULL), which is
// not the same as the empty text.
using Value = std::variant<std::monostate, std::string, kit::Date, bool, int64_t, double>;

inline bool isNull(const Value& v)
{
    return std::holds_alternative<std::monostate>(v);
}

// The value of an attribute's type, or nullopt when it has none or another type.
inline std::optional<std::string> asString(const Value& v)
{
    if (auto* s = std::get_if<std::string>(&v))
        return *s;
    return std::nullopt;
}

inline std::optional<kit::Date> asDate(const Value& v)
{
    if (auto* d = std::get_if<kit::Date>(&v))
        return *d;
    return std::nullopt;
}

// Boolean attributes are numbers underneath, so any number answers.
inline std::optional<bool> asBool(const Value& v)
{
    if (auto* b = std::get_if<bool>(&v))
        return *b;
    if (auto* i = std::get_if<int64_t>(&v))
        return *i != 0;
    if (auto* d = std::get_if<double>(&v))
        return *d != 0;
    return std::nullopt;
}

// Optional values of callers, NULL when absent: valueOf(entry.title()).
template<class T>
Value valueOf(const std::optional<T>& v)
{
    if (!v)
        return {};
    return Value(*v);
}

} // namespace kit::store
