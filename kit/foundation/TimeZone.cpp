/*
 * Builds TimeZone values from ICU identifiers: the local zone from TZ or the host setting, named
 * zones checked against ICU, and fixed offsets named as GMT±hh:mm. A TZ value that is not a zone
 * name is parsed as a POSIX string for its standard offset only, and anything unrecognised falls
 * back to UTC.
 */
#include "kit/foundation/TimeZone.h"

#include "IcuSupport.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace kit {

namespace {

bool known(const icu::TimeZone& zone)
{
    icu::UnicodeString id;
    zone.getID(id);
    // ICU hands back a zone with this ID, instead of failing, when it does not recognise an
    // identifier.
    return id != icu::UnicodeString(u"Etc/Unknown");
}

std::string offsetIdentifier(int seconds)
{
    int magnitude = seconds < 0 ? -seconds : seconds;
    char text[32];
    std::snprintf(text, sizeof text, "GMT%c%02d:%02d", seconds < 0 ? '-' : '+', magnitude / 3600,
                  (magnitude / 60) % 60);
    return text;
}

// "EET-2", "<+0530>-5:30": a POSIX zone name and its offset *west* of UTC.
// Daylight-saving rules after it are not followed.
std::optional<int> posixOffsetEast(std::string_view tz)
{
    size_t i = 0;
    if (i < tz.size() && tz[i] == '<') {
        i = tz.find('>');
        if (i == std::string_view::npos)
            return std::nullopt;
        ++i;
    } else {
        while (i < tz.size() && std::isalpha(static_cast<unsigned char>(tz[i])))
            ++i;
        if (i < 3)
            return std::nullopt;
    }
    int sign = 1;
    if (i < tz.size() && (tz[i] == '+' || tz[i] == '-'))
        sign = tz[i++] == '-' ? -1 : 1;
    int parts[3] = { 0, 0, 0 };
    int count = 0;
    while (count < 3 && i < tz.size() && std::isdigit(static_cast<unsigned char>(tz[i]))) {
        int value = 0;
        int digits = 0;
        // Each field takes at most three digits, and up to three colon-separated fields are read
        // as hours, minutes and seconds.
        while (i < tz.size() && std::isdigit(static_cast<unsigned char>(tz[i])) && digits < 3) {
            value = value * 10 + (tz[i++] - '0');
            ++digits;
        }
        parts[count++] = value;
        if (i < tz.size() && tz[i] == ':')
            ++i;
        else
            break;
    }
    if (count == 0 || parts[0] > 24 || parts[1] > 59 || parts[2] > 59)
        return std::nullopt;
    // POSIX counts west as positive, so the sign flips: "EET-2" gives +7200 and "<+0530>-5:30"
    // gives 19800.
    return -sign * (parts[0] * 3600 + parts[1] * 60 + parts[2]);
}

} // namespace

TimeZone TimeZone::local()
{
    const char* tz = std::getenv("TZ");
    if (!tz) {
        std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
        if (host && known(*host)) {
            icu::UnicodeString id;
            host->getID(id);
            return TimeZone(icu_support::toUtf8(id));
        }
        return utc();
    }
    std::string_view value(tz);
    // A leading ':' is stripped, and the rest is tried as an ICU zone name before it is tried as a
    // POSIX offset.
    if (value.starts_with(':'))
        value.remove_prefix(1);
    if (value.empty())
        return utc();
    if (auto zone = named(value))
        return *zone;
    if (auto east = posixOffsetEast(value))
        return forSecondsFromGMT(*east);
    return utc();
}

std::optional<TimeZone> TimeZone::named(std::string_view identifier)
{
    if (identifier.empty())
        return std::nullopt;
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu_support::fromUtf8(identifier)));
    if (!zone || !known(*zone))
        return std::nullopt;
    // The identifier is kept as given, not replaced by ICU's form of it.
    return TimeZone(std::string(identifier));
}

TimeZone TimeZone::forSecondsFromGMT(int seconds)
{
    if (seconds == 0)
        return TimeZone("GMT");
    return TimeZone(offsetIdentifier(seconds));
}

int TimeZone::secondsFromGMT(Date date) const
{
    auto zone = icu_support::toIcu(*this);
    int32_t raw = 0;
    int32_t dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone->getOffset(icu_support::toIcu(date), false, raw, dst, status);
    if (U_FAILURE(status))
        return 0;
    // ICU reports milliseconds, and the daylight part is added in; an ICU failure reports 0.
    return (raw + dst) / 1000;
}

} // namespace kit
