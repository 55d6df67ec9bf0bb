/*
 * Answers calendar questions by building a fresh ICU calendar for the stored locale and zone on
 * every call, so a Calendar holds no ICU state between calls. Each query sets or reads fields on
 * that temporary calendar. Any ICU failure becomes an empty, zero or unchanged result.
 */
#include "kit/foundation/Calendar.h"

#include "IcuSupport.h"

#include <unicode/calendar.h>

namespace kit {

namespace {

std::unique_ptr<icu::Calendar> makeCalendar(const Locale& locale, const TimeZone& zone)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(
        icu::Calendar::createInstance(icu_support::toIcu(zone).release(), icu_support::toIcu(locale), status));
    if (U_FAILURE(status))
        return nullptr;
    return calendar;
}

} // namespace

Calendar Calendar::current()
{
    return Calendar(Locale::current(), TimeZone::local());
}

DateComponents Calendar::components(Date date) const
{
    DateComponents parts;
    auto calendar = makeCalendar(m_locale, m_time_zone);
    if (!calendar)
        return parts;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(icu_support::toIcu(date), status);
    parts.year = calendar->get(UCAL_YEAR, status);
    // ICU counts months from 0, so January's 0 becomes 1 here; dateFromComponents subtracts it
    // back.
    parts.month = calendar->get(UCAL_MONTH, status) + 1;
    parts.day = calendar->get(UCAL_DATE, status);
    parts.hour = calendar->get(UCAL_HOUR_OF_DAY, status);
    parts.minute = calendar->get(UCAL_MINUTE, status);
    parts.second = calendar->get(UCAL_SECOND, status);
    parts.weekday = calendar->get(UCAL_DAY_OF_WEEK, status);
    // status accumulates across all the gets, so one failing field discards every component.
    return U_SUCCESS(status) ? parts : DateComponents {};
}

std::optional<Date> Calendar::dateFromComponents(const DateComponents& parts) const
{
    auto calendar = makeCalendar(m_locale, m_time_zone);
    if (!calendar)
        return std::nullopt;
    // clear() drops the current time, so fields not set here, such as milliseconds, are zero
    // rather than taken from now.
    calendar->clear();
    // Non-lenient mode makes getTime fail on out-of-range fields instead of rolling them over,
    // e.g. 31 April does not become 1 May.
    calendar->setLenient(false);
    calendar->set(UCAL_YEAR, parts.year);
    calendar->set(UCAL_MONTH, parts.month - 1);
    calendar->set(UCAL_DATE, parts.day);
    calendar->set(UCAL_HOUR_OF_DAY, parts.hour);
    calendar->set(UCAL_MINUTE, parts.minute);
    calendar->set(UCAL_SECOND, parts.second);
    UErrorCode status = U_ZERO_ERROR;
    UDate time = calendar->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return icu_support::fromIcu(time);
}

int Calendar::julianDay(Date date) const
{
    auto calendar = makeCalendar(m_locale, m_time_zone);
    if (!calendar)
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(icu_support::toIcu(date), status);
    int day = calendar->get(UCAL_JULIAN_DAY, status);
    return U_SUCCESS(status) ? day : 0;
}

Date Calendar::addingDays(Date date, int days) const
{
    auto calendar = makeCalendar(m_locale, m_time_zone);
    // A zero step returns the date untouched without asking ICU.
    if (!calendar || days == 0)
        return date;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(icu_support::toIcu(date), status);
    calendar->add(UCAL_DATE, days, status);
    UDate moved = calendar->getTime(status);
    return U_SUCCESS(status) ? icu_support::fromIcu(moved) : date;
}

std::string Calendar::identifier() const
{
    auto calendar = makeCalendar(m_locale, m_time_zone);
    return calendar ? calendar->getType() : "gregorian";
}

} // namespace kit
