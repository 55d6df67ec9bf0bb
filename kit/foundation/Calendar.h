#pragma once

#include "Date.h"
#include "Locale.h"
#include "TimeZone.h"

#include <optional>
#include <string>

namespace kit {

struct DateComponents {
    int year { 0 };
    int month { 0 }; // 1-12
    int day { 0 };   // 1-31
    int hour { 0 };
    int minute { 0 };
    int second { 0 };
    int weekday { 0 }; // 1 = Sunday ... 7 = Saturday; ignored when making dates
    bool operator==(const DateComponents&) const = default;
};

// A calendar of a locale (its calendar system, e.g. Gregorian) in a time
// zone. A value: copies are independent; safe to use from any thread.
class Calendar {
public:
    Calendar(Locale locale, TimeZone time_zone) : m_locale(std::move(locale)), m_time_zone(std::move(time_zone)) { }
    // The current locale's calendar in the local time zone (both read from
    // the environment now).
    static Calendar current();

    DateComponents components(Date date) const;
    // nullopt when the components name no date (month 13, 31 April...).
    std::optional<Date> dateFromComponents(const DateComponents& components) const;

    // A number for the calendar day `date` falls on in this zone, counting
    // up by one a day (the Julian day number).
    int julianDay(Date date) const;
    // The same wall-clock time `days` calendar days later (or earlier).
    Date addingDays(Date date, int days) const;

    // "gregorian", "japanese", ...
    std::string identifier() const;
    const Locale& locale() const { return m_locale; }
    const TimeZone& timeZone() const { return m_time_zone; }
    void setTimeZone(TimeZone time_zone) { m_time_zone = std::move(time_zone); }
    void setLocale(Locale locale) { m_locale = std::move(locale); }

private:
    Locale m_locale;
    TimeZone m_time_zone;
};

} // namespace kit
