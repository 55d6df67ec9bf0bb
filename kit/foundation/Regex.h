#pragma once

#include "Error.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// A span of UTF-8 bytes of the searched text. A capture group that took no
// part in a match has location npos.
struct RegexRange {
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    std::size_t location { npos };
    std::size_t length { 0 };
    bool found() const { return location != npos; }
    bool operator==(const RegexRange&) const = default;
};

struct RegexMatch {
    RegexRange range;
    std::vector<RegexRange> groups; // capture groups 1..n, in order
};

// A regular expression with ICU's syntax and semantics, case-sensitive
// unless asked otherwise. A pattern that does not compile is reported by
// isValid()/error() and matches nothing. Safe to share between threads.
class Regex {
public:
    explicit Regex(std::string_view pattern, bool case_insensitive = false);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    bool isValid() const { return m_pattern != nullptr; }
    const std::optional<Error>& error() const { return m_error; }
    std::size_t captureGroupCount() const;

    // Every match, left to right, without overlap.
    std::vector<RegexMatch> matches(std::string_view utf8) const;
    std::optional<RegexMatch> firstMatch(std::string_view utf8) const;
    bool search(std::string_view utf8) const;
    // Replaces every match by `replacement`, in which "$n" is capture group
    // n and "\" escapes the next character.
    std::string replaceAll(std::string_view utf8, std::string_view replacement) const;

private:
    struct Pattern;
    std::unique_ptr<Pattern> m_pattern;
    std::optional<Error> m_error;
};

inline constexpr const char* kRegexErrorDomain = "kit.regex";

} // namespace kit
