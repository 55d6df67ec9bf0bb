#include "kit/foundation/FeedDate.h"

#include "IcuSupport.h"

#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>

#include <limits>
#include <mutex>

namespace kit {

namespace {

constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:ddZ";

// ICU's numeric fields take more or fewer digits than the pattern shows
// and signs; the feed form allows exactly one shape, checked first.
bool hasFeedShape(std::string_view text)
{
    if (text.size() != kShape.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        bool ok = kShape[i] == 'd' ? (text[i] >= '0' && text[i] <= '9') : text[i] == kShape[i];
        if (!ok)
            return false;
    }
    return true;
}

// One formatter for the process; ICU formatters are not safe to share
// between threads without a lock.
struct FeedFormat {
    std::mutex mutex;
    std::unique_ptr<icu::SimpleDateFormat> format;

    FeedFormat()
    {
        UErrorCode status = U_ZERO_ERROR;
        format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(u"yyyy-MM-dd'T'HH:mm:ss'Z'"),
                                                         icu::Locale("en_US_POSIX"), status);
        if (U_FAILURE(status)) {
            format.reset();
            return;
        }
        format->adoptTimeZone(icu::TimeZone::createTimeZone(u"UTC"));
        // ICU's calendar turns Julian before October 1582, where a feed
        // date would then not read back as the text it was written as;
        // feed dates are Gregorian throughout.
        icu::GregorianCalendar* calendar = new icu::GregorianCalendar(icu::TimeZone::createTimeZone(u"UTC"), status);
        if (U_SUCCESS(status)) {
            calendar->setGregorianChange(-std::numeric_limits<double>::max(), status);
            format->adoptCalendar(calendar);
        } else {
            delete calendar;
        }
        format->setLenient(false);
    }
};

int digits(std::string_view text, size_t at, size_t count)
{
    int value = 0;
    for (size_t i = at; i < at + count; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

// Days from 1970-01-01 to the given proleptic Gregorian date.
long long daysFromCivil(int y, int m, int d)
{
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153LL * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Merges read tens of thousands of dates, and ICU's parser is by far the
// slowest step of a merge; a text of the one shape is worked out directly,
// in the same proleptic Gregorian calendar the formatter writes.
std::optional<Date> parseDirectly(std::string_view text)
{
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2), day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    static constexpr int kDaysInMonth[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    // Year 0 has no spelling in the form: the writer's years start at 1.
    if (year < 1 || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int monthDays = kDaysInMonth[month - 1] + (month == 2 && leap ? 1 : 0);
    if (day > monthDays)
        return std::optional<Date>();
    const long long seconds = daysFromCivil(year, month, day) * 86400LL + hour * 3600LL + minute * 60LL + second;
    return Date(static_cast<double>(seconds));
}

FeedFormat& feedFormat()
{
    static FeedFormat* shared = new FeedFormat; // used until exit, from any thread
    return *shared;
}

} // namespace

std::optional<Date> parseFeedDate(std::string_view text)
{
    if (!hasFeedShape(text))
        return std::nullopt;
    return parseDirectly(text);
}

std::string formatFeedDate(Date date)
{
    auto& shared = feedFormat();
    std::lock_guard lock(shared.mutex);
    if (!shared.format)
        return {};
    icu::UnicodeString text;
    shared.format->format(icu_support::toIcu(date), text);
    return icu_support::toUtf8(text);
}

} // namespace kit
