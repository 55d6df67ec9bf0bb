/*
 * Wraps an ICU RegexPattern compiled once from UTF-8 and creates a fresh RegexMatcher for every
 * query, so the shared pattern is only read. matches() and firstMatch() run ICU over a UTF-8
 * UText, which makes the reported ranges byte offsets, while replaceAll() round-trips through
 * UTF-16. A failed compilation leaves m_pattern null, and every query then returns empty results
 * or the input unchanged.
 */
#include "kit/foundation/Regex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

namespace kit {

// Keeps the ICU type behind a pointer, so Regex.h needs no ICU headers.
struct Regex::Pattern {
    std::unique_ptr<icu::RegexPattern> compiled;
};

namespace {

struct UTextCloser {
    void operator()(UText* text) const { utext_close(text); }
};
using UTextPtr = std::unique_ptr<UText, UTextCloser>;

// Turns a group's start and end into location and length, for example start 4 and end 9 into
// location 4 and length 5. A group that took no part starts at -1, and any ICU error also yields
// the default npos range.
RegexRange rangeOf(icu::RegexMatcher& matcher, int32_t group)
{
    UErrorCode status = U_ZERO_ERROR;
    int64_t start = matcher.start64(group, status);
    int64_t end = matcher.end64(group, status);
    if (U_FAILURE(status) || start < 0)
        return {};
    return { static_cast<std::size_t>(start), static_cast<std::size_t>(end - start) };
}

} // namespace

Regex::Regex(std::string_view pattern, bool case_insensitive)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError {};
    auto source = icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size())));
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(source, case_insensitive ? UREGEX_CASE_INSENSITIVE : 0, parseError, status));
    // The error carries ICU's status code and the parse offset, and m_pattern stays null, which
    // isValid() reports.
    if (U_FAILURE(status) || !compiled) {
        m_error = Error { kRegexErrorDomain, static_cast<long>(status),
                          std::string("Invalid regular expression (") + u_errorName(status) + ") at offset "
                              + std::to_string(parseError.offset) };
        return;
    }
    m_pattern = std::make_unique<Pattern>();
    m_pattern->compiled = std::move(compiled);
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

std::size_t Regex::captureGroupCount() const
{
    if (!m_pattern)
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    // The group count is read from a throwaway matcher; a matcher failure reports 0 groups.
    std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->compiled->matcher(status));
    return U_SUCCESS(status) ? static_cast<std::size_t>(matcher->groupCount()) : 0;
}

std::vector<RegexMatch> Regex::matches(std::string_view utf8) const
{
    std::vector<RegexMatch> found;
    if (!m_pattern)
        return found;
    UErrorCode status = U_ZERO_ERROR;
    // Matching on the UTF-8 text itself makes ICU's native indexes byte
    // offsets into it.
    UTextPtr text(utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status));
    // text is declared before matcher, so the UText is closed only after the matcher that reads it
    // is destroyed.
    std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->compiled->matcher(status));
    if (U_FAILURE(status))
        return found;
    matcher->reset(text.get());
    const int32_t groups = matcher->groupCount();
    // A failing find ends the loop and returns the matches found so far.
    while (matcher->find(status) && U_SUCCESS(status)) {
        RegexMatch match;
        match.range = rangeOf(*matcher, 0);
        // Every match lists every group, with npos ranges for groups that did not take part, so
        // groups.size() equals groupCount().
        for (int32_t g = 1; g <= groups; ++g)
            match.groups.push_back(rangeOf(*matcher, g));
        found.push_back(std::move(match));
    }
    return found;
}

std::optional<RegexMatch> Regex::firstMatch(std::string_view utf8) const
{
    if (!m_pattern)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    UTextPtr text(utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status));
    std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->compiled->matcher(status));
    if (U_FAILURE(status))
        return std::nullopt;
    matcher->reset(text.get());
    if (!matcher->find(status) || U_FAILURE(status))
        return std::nullopt;
    RegexMatch match;
    match.range = rangeOf(*matcher, 0);
    for (int32_t g = 1; g <= matcher->groupCount(); ++g)
        match.groups.push_back(rangeOf(*matcher, g));
    return match;
}

bool Regex::search(std::string_view utf8) const
{
    return firstMatch(utf8).has_value();
}

std::string Regex::replaceAll(std::string_view utf8, std::string_view replacement) const
{
    if (!m_pattern)
        return std::string(utf8);
    UErrorCode status = U_ZERO_ERROR;
    auto input = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    auto with = icu::UnicodeString::fromUTF8(
        icu::StringPiece(replacement.data(), static_cast<int32_t>(replacement.size())));
    std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->compiled->matcher(input, status));
    // Any ICU failure here or in replaceAll returns the input unchanged rather than a partial
    // result.
    if (U_FAILURE(status))
        return std::string(utf8);
    icu::UnicodeString replaced = matcher->replaceAll(with, status);
    if (U_FAILURE(status))
        return std::string(utf8);
    std::string out;
    replaced.toUTF8String(out);
    return out;
}

} // namespace kit
