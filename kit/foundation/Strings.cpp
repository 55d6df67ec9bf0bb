/*
 * Replaces in place, resuming each search after the inserted text, so "a" to "aa" on "aa" gives
 * "aaaa" without looping.
 */
#include "kit/foundation/Strings.h"

namespace kit {

std::string replaceAll(std::string text, std::string_view from, std::string_view to)
{
    if (from.empty())
        return text;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace kit
