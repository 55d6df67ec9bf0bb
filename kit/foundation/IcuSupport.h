/*
 * Inline conversions between the foundation's Locale, TimeZone, Date and UTF-8 strings and their
 * ICU counterparts, each building a fresh value of the other side.
 */
#pragma once

// Conversions between our values and ICU's, for the foundation's own
// sources only.

#include "kit/foundation/Date.h"
#include "kit/foundation/Locale.h"
#include "kit/foundation/TimeZone.h"

#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>
#include <string_view>

namespace kit::icu_support {

inline icu::Locale toIcu(const Locale& locale)
{
    return icu::Locale(locale.identifier().c_str());
}

inline std::unique_ptr<icu::TimeZone> toIcu(const TimeZone& zone)
{
    // The caller owns the returned zone; ICU returns its unknown zone, which behaves as GMT, for
    // an identifier it does not recognise, rather than null.
    return std::unique_ptr<icu::TimeZone>(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.identifier())));
}

inline UDate toIcu(Date date)
{
    // UDate counts milliseconds since 1970 and Date counts seconds, so 1.5 s becomes 1500.0 and
    // fromIcu divides it back.
    return date.timeIntervalSince1970() * 1000.0;
}
inline Date fromIcu(UDate date)
{
    return Date(date / 1000.0);
}

inline std::string toUtf8(const icu::UnicodeString& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

inline icu::UnicodeString fromUtf8(std::string_view text)
{
    // Passing the length explicitly means the view needs no terminating zero.
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

} // namespace kit::icu_support
