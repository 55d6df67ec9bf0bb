/*
 * Formats and parses dates through ICU formatters that are built lazily. Setters only record
 * settings and drop the cached Impl. impl() then rebuilds a plain formatter and, for relative
 * formatting, a second one with day names, both given the configured calendar, zone and strict
 * parsing. stringFromDate uses the relative formatter only for dates within two days of the
 * application's today. It shifts them so that ICU's idea of today lines up with kit::clock().
 */
#include "kit/foundation/DateFormatter.h"

#include "IcuSupport.h"
#include "kit/foundation/Clock.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>

namespace kit {

// Either formatter may be null: pattern mode builds no relative one, and neither exists without a
// style or with a bad pattern.
struct DateFormatter::Impl {
    std::unique_ptr<icu::DateFormat> format;
    std::unique_ptr<icu::DateFormat> relative; // with day names, when asked for
};

namespace {

icu::DateFormat::EStyle toIcu(DateFormatter::Style style)
{
    switch (style) {
    case DateFormatter::Style::None: return icu::DateFormat::kNone;
    case DateFormatter::Style::Short: return icu::DateFormat::kShort;
    case DateFormatter::Style::Medium: return icu::DateFormat::kMedium;
    case DateFormatter::Style::Long: return icu::DateFormat::kLong;
    case DateFormatter::Style::Full: return icu::DateFormat::kFull;
    }
    // Reached only for values outside the enum.
    return icu::DateFormat::kNone;
}

// The farthest days that locales have names for ("the day after
// tomorrow").
constexpr int kNamedDaysAround = 2;

} // namespace

DateFormatter::DateFormatter() = default;
DateFormatter::~DateFormatter() = default;
DateFormatter::DateFormatter(DateFormatter&&) noexcept = default;
DateFormatter& DateFormatter::operator=(DateFormatter&&) noexcept = default;

void DateFormatter::invalidate()
{
    // Dropping the cache is enough; the next impl() call rebuilds from the current settings.
    m_impl.reset();
}

void DateFormatter::setDateFormat(std::string pattern)
{
    m_pattern = std::move(pattern);
    m_uses_pattern = true;
    invalidate();
}

void DateFormatter::setDateStyle(Style style)
{
    m_date_style = style;
    m_uses_pattern = false;
    invalidate();
}

void DateFormatter::setTimeStyle(Style style)
{
    m_time_style = style;
    m_uses_pattern = false;
    invalidate();
}

void DateFormatter::setDoesRelativeDateFormatting(bool relative)
{
    m_relative = relative;
    invalidate();
}

void DateFormatter::setLocale(Locale locale)
{
    m_locale = std::move(locale);
    invalidate();
}

void DateFormatter::setTimeZone(TimeZone time_zone)
{
    m_time_zone = std::move(time_zone);
    invalidate();
}

void DateFormatter::setCalendar(Calendar calendar)
{
    // The calendar's zone replaces any zone set earlier; a later setTimeZone replaces it in turn.
    m_time_zone = calendar.timeZone();
    m_calendar = std::move(calendar);
    invalidate();
}

DateFormatter::Impl& DateFormatter::impl() const
{
    if (m_impl)
        return *m_impl;
    m_impl = std::make_unique<Impl>();
    const auto locale = icu_support::toIcu(m_locale);
    auto finish = [&](std::unique_ptr<icu::DateFormat>& format) {
        if (!format)
            return;
        // With a calendar set, its locale chooses the calendar system (e.g. japanese), while the
        // formatter's own locale still chooses the words and the zone stays the formatter's.
        if (m_calendar) {
            UErrorCode status = U_ZERO_ERROR;
            std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(
                icu_support::toIcu(m_time_zone).release(), icu_support::toIcu(m_calendar->locale()), status));
            if (U_SUCCESS(status))
                format->adoptCalendar(calendar.release());
        }
        format->adoptTimeZone(icu_support::toIcu(m_time_zone).release());
        // Strict mode is what makes dateFromString reject month 13 or hour 24.
        format->setLenient(false);
    };
    if (m_uses_pattern) {
        UErrorCode status = U_ZERO_ERROR;
        m_impl->format = std::make_unique<icu::SimpleDateFormat>(icu_support::fromUtf8(m_pattern), locale, status);
        // An invalid pattern leaves no formatter, so stringFromDate returns empty text and
        // dateFromString returns nullopt.
        if (U_FAILURE(status))
            m_impl->format.reset();
    } else if (m_date_style != Style::None || m_time_style != Style::None) {
        m_impl->format.reset(icu::DateFormat::createDateTimeInstance(toIcu(m_date_style), toIcu(m_time_style), locale));
        // Relative day names exist only for the date part.
        if (m_relative && m_date_style != Style::None) {
            // kRelative is a flag or-ed onto the date style; ICU then uses day names such as
            // Yesterday where the locale has them.
            m_impl->relative.reset(icu::DateFormat::createDateTimeInstance(
                static_cast<icu::DateFormat::EStyle>(toIcu(m_date_style) | icu::DateFormat::kRelative),
                toIcu(m_time_style), locale));
            // The day name stands alone ("Today", not "today").
            UErrorCode status = U_ZERO_ERROR;
            if (m_impl->relative)
                m_impl->relative->setContext(UDISPCTX_CAPITALIZATION_FOR_BEGINNING_OF_SENTENCE, status);
        }
    }
    finish(m_impl->format);
    finish(m_impl->relative);
    return *m_impl;
}

std::string DateFormatter::dateFormat() const
{
    if (m_uses_pattern)
        return m_pattern;
    auto* format = impl().format.get();
    // Style-built formatters are normally SimpleDateFormat; any other kind has no pattern to
    // report and gives empty text.
    if (auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format)) {
        icu::UnicodeString pattern;
        simple->toPattern(pattern);
        return icu_support::toUtf8(pattern);
    }
    return {};
}

std::string DateFormatter::stringFromDate(Date date) const
{
    auto& formats = impl();
    if (!formats.format)
        return {};
    icu::UnicodeString text;
    if (formats.relative) {
        // ICU names days relative to the machine's real time, the
        // application's "now" is kit::clock() (virtual in tests). A date
        // near enough to the application's today to have a name is moved
        // by the whole days between the two todays, so ICU names it as the
        // application would; dates farther away get the plain form, which
        // is what ICU gives them anyway.
        const Calendar calendar = m_calendar ? *m_calendar : Calendar(m_locale, m_time_zone);
        // Only the calendar's locale is kept. The day numbers use the formatter's zone, so days
        // split where the text will show them.
        Calendar zoned(calendar.locale(), m_time_zone);
        const int appToday = zoned.julianDay(Date::now());
        const int realToday = zoned.julianDay(Date(SystemClock().now()));
        const int offset = zoned.julianDay(date) - appToday;
        if (offset >= -kNamedDaysAround && offset <= kNamedDaysAround) {
            // Example: the application's today is day 100, the machine's is day 250, and the date
            // falls on day 99 (offset -1). It moves by +150 to day 249, which ICU, seeing today as
            // 250, also calls yesterday.
            Date shifted = zoned.addingDays(date, realToday - appToday);
            formats.relative->format(icu_support::toIcu(shifted), text);
            return icu_support::toUtf8(text);
        }
    }
    formats.format->format(icu_support::toIcu(date), text);
    return icu_support::toUtf8(text);
}

std::optional<Date> DateFormatter::dateFromString(std::string_view text) const
{
    auto* format = impl().format.get();
    if (!format)
        return std::nullopt;
    auto input = icu_support::fromUtf8(text);
    icu::ParsePosition position(0);
    UDate parsed = format->parse(input, position);
    // The parse must use up all the text with no error index, so trailing characters such as
    // "2024-01-02x" give nullopt.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length())
        return std::nullopt;
    return icu_support::fromIcu(parsed);
}

std::vector<std::string> DateFormatter::monthSymbols() const
{
    std::vector<std::string> names;
    UErrorCode status = U_ZERO_ERROR;
    const Locale& calendarLocale = m_calendar ? m_calendar->locale() : m_locale;
    // The calendar locale chooses which calendar's month list is read; the names come in the
    // formatter's locale's language.
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(icu_support::toIcu(calendarLocale), status));
    if (U_FAILURE(status))
        return names;
    icu::DateFormatSymbols symbols(icu_support::toIcu(m_locale), calendar->getType(), status);
    if (U_FAILURE(status))
        return names;
    int32_t count = 0;
    const icu::UnicodeString* months = symbols.getMonths(count, icu::DateFormatSymbols::FORMAT,
                                                         icu::DateFormatSymbols::WIDE);
    for (int32_t i = 0; i < count; ++i)
        names.push_back(icu_support::toUtf8(months[i]));
    return names;
}

std::string DateFormatter::dateFormatFromTemplate(std::string_view skeleton, const Locale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icu_support::toIcu(locale), status));
    if (U_FAILURE(status))
        return {};
    // The generator maps a skeleton to the locale's preferred field order and separators; any
    // failure gives empty text.
    auto pattern = generator->getBestPattern(icu_support::fromUtf8(skeleton), status);
    if (U_FAILURE(status))
        return {};
    return icu_support::toUtf8(pattern);
}

} // namespace kit
