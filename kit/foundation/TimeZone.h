#pragma once

#include "Date.h"

#include <optional>
#include <string>
#include <string_view>

namespace kit {

// A time zone by its identifier ("UTC", "Europe/Berlin", "Etc/GMT-2").
class TimeZone {
public:
    // From TZ at the time of the call (an Olson name, optionally after ":",
    // or a POSIX fixed offset such as "EET-2"); the machine's zone when TZ
    // is unset; UTC when it names nothing known.
    static TimeZone local();
    static TimeZone utc() { return TimeZone("UTC"); }
    // nullopt for an unknown identifier.
    static std::optional<TimeZone> named(std::string_view identifier);
    // A fixed offset east of UTC.
    static TimeZone forSecondsFromGMT(int seconds);

    const std::string& identifier() const { return m_identifier; }
    // Offset from UTC at `date`, daylight saving included.
    int secondsFromGMT(Date date) const;
    int secondsFromGMT() const { return secondsFromGMT(Date::now()); }

    bool operator==(const TimeZone&) const = default;

private:
    explicit TimeZone(std::string identifier) : m_identifier(std::move(identifier)) { }
    std::string m_identifier;
};

} // namespace kit
