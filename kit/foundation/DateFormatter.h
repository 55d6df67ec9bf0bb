#pragma once

#include "Calendar.h"
#include "Date.h"
#include "Locale.h"
#include "TimeZone.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// Dates to text and back with ICU, by a pattern ("yyyy-MM-dd") or by date
// and time styles in the formatter's locale, calendar and time zone
// (current locale and local zone unless set). Setting a pattern replaces
// the styles and setting a style replaces the pattern. Like ICU's
// formatters, one object is not to be used from two threads at once.
class DateFormatter {
public:
    enum class Style { None, Short, Medium, Long, Full };

    DateFormatter();
    ~DateFormatter();
    DateFormatter(DateFormatter&&) noexcept;
    DateFormatter& operator=(DateFormatter&&) noexcept;

    void setDateFormat(std::string pattern);
    // The pattern in use (derived from the styles when they are set).
    std::string dateFormat() const;
    void setDateStyle(Style style);
    void setTimeStyle(Style style);
    Style dateStyle() const { return m_date_style; }
    Style timeStyle() const { return m_time_style; }
    // Words such as "Today" and "Yesterday" for near dates, where the
    // locale has them; only with a date style.
    void setDoesRelativeDateFormatting(bool relative);
    bool doesRelativeDateFormatting() const { return m_relative; }

    void setLocale(Locale locale);
    void setTimeZone(TimeZone time_zone);
    void setCalendar(Calendar calendar); // takes its calendar system and zone
    const Locale& locale() const { return m_locale; }
    const TimeZone& timeZone() const { return m_time_zone; }

    std::string stringFromDate(Date date) const;
    // Strict: the whole text must match the pattern; out-of-range fields
    // (month 13, hour 24) give nullopt.
    std::optional<Date> dateFromString(std::string_view text) const;

    // The full month names of the formatter's calendar and locale.
    std::vector<std::string> monthSymbols() const;

    // The locale's pattern for the fields of a skeleton ("MMMMd" -> "MMMM d"
    // in en_US, "d. MMMM" in de_DE).
    static std::string dateFormatFromTemplate(std::string_view skeleton, const Locale& locale);

private:
    struct Impl;
    Impl& impl() const;
    void invalidate();

    std::string m_pattern;
    bool m_uses_pattern { false };
    Style m_date_style { Style::None };
    Style m_time_style { Style::None };
    bool m_relative { false };
    Locale m_locale { Locale::current() };
    TimeZone m_time_zone { TimeZone::local() };
    std::optional<Calendar> m_calendar;
    mutable std::unique_ptr<Impl> m_impl;
};

} // namespace kit
