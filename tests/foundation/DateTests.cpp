/*
 * Checks date reading and writing: the single strict feed timestamp form, the device calendar's
 * split of an instant into components, and DateFormatter with styles, patterns, relative day
 * names, templates and month names. ScopedEnvironment sets LANG, TZ or LC_* for one scope, so each
 * check runs under a fixed user setting. The virtual clock fixes the application's now. The
 * instant kLastOfMayLate sits half an hour before midnight UTC, so zones east of UTC already see 1
 * June, which several tests rely on.
 */
#include "kit/foundation/Calendar.h"
#include "kit/foundation/DateFormatter.h"
#include "kit/foundation/FeedDate.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

using kit::Calendar;
using kit::Date;
using kit::DateFormatter;
using kit::Locale;
using kit::TimeZone;
using kit::testing::ScopedEnvironment;

namespace {

// 2024-05-31 23:30:00 UTC
constexpr double kLastOfMayLate = 1717198200;

} // namespace

TEST(FeedDate, AcceptsExactlyTheOneForm)
{
    // Only YYYY-MM-DDTHH:MM:SS with an uppercase Z is accepted: no fraction, offset, space,
    // single-digit field or surrounding text, and the date must exist, so 2023-02-29, month 13,
    // hour 24, minute 60 and year 0000 are all refused.
    const std::pair<const char*, std::optional<double>> cases[] = {
        { "2024-05-31T23:30:00Z", kLastOfMayLate },    { "1970-01-01T00:00:00Z", 0 },
        { "2024-02-29T12:00:59Z", 1709208059 },        { "2024-05-31T23:30:00.000Z", std::nullopt },
        { "2024-05-31T23:30:00+02:00", std::nullopt }, { "2024-05-31T23:30:00+0000", std::nullopt },
        { "2024-05-31T23:30:00", std::nullopt },       { "2024-05-31 23:30:00Z", std::nullopt },
        { "2024-5-31T23:30:00Z", std::nullopt },       { " 2024-05-31T23:30:00Z", std::nullopt },
        { "2024-05-31T23:30:00Zjunk", std::nullopt },  { "2024-05-31T23:30:00z", std::nullopt },
        { "2024-13-01T00:00:00Z", std::nullopt },      { "2023-02-29T00:00:00Z", std::nullopt },
        { "2024-05-31T24:00:00Z", std::nullopt },      { "2024-05-31T11:60:00Z", std::nullopt },
        { "0000-01-01T00:00:00Z", std::nullopt },      { "", std::nullopt },
    };
    // The user's settings must not change the reading.
    ScopedEnvironment lang("LANG", "ar_EG.UTF-8");
    // Tokyo is nine hours ahead, so a reading that used local time would be off by 32400 seconds.
    ScopedEnvironment tz("TZ", "Asia/Tokyo");
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        auto parsed = kit::parseFeedDate(text);
        // An acceptance mismatch ends the test, so the dereference below only runs when both sides
        // have a value.
        ASSERT_EQ(parsed.has_value(), expected.has_value());
        if (expected) {
            EXPECT_EQ(parsed->timeIntervalSince1970(), *expected);
        }
    }
    // Writing gives back the same form in UTC.
    EXPECT_EQ(kit::formatFeedDate(Date(kLastOfMayLate)), "2024-05-31T23:30:00Z");
}

// The reader works dates out without ICU; it must agree with ICU's strict
// reading of the same pattern, leap days and month ends included, and read
// back what the writer writes in every year, also before the calendar
// reform.
TEST(FeedDate, AgreesWithTheStrictFormatterOnEveryDayOfLeapAndCommonYears)
{
    // The ICU-backed formatter, fixed to POSIX, UTC and the same quoted literal pattern, serves as
    // the reference reading.
    DateFormatter strict;
    strict.setLocale(Locale::posix());
    strict.setTimeZone(TimeZone::utc());
    strict.setDateFormat("yyyy-MM-dd'T'HH:mm:ss'Z'");
    char text[32];
    for (int year : { 1, 1582, 1600, 1899, 1900, 1970, 1999, 2000, 2023, 2024, 2100, 9999 }) {
        // Months 0 and 13 and days 0 and 32 fall outside the calendar, so each year also tests
        // refusals; in the list 2024 and 2000 keep 29 February while 2023, 1900 and 2100 must
        // refuse it.
        for (int month = 0; month <= 13; ++month) {
            for (int day = 0; day <= 32; ++day) {
                // For year 9999 the text is 20 characters plus the terminator, which fits the
                // 32-byte buffer.
                std::snprintf(text, sizeof text, "%04d-%02d-%02dT23:59:59Z", year, month, day);
                SCOPED_TRACE(text);
                auto ours = kit::parseFeedDate(text);
                if (ours) {
                    // Any text that is accepted must format back to exactly itself.
                    EXPECT_EQ(kit::formatFeedDate(*ours), text);
                }
                // A general formatter follows the Julian calendar before
                // the reform; there only the round trip above applies.
                if (year < 1600)
                    continue;
                auto icu = strict.dateFromString(text);
                // Both readers must accept or refuse the same text, and the first disagreement
                // stops the test.
                ASSERT_EQ(ours.has_value(), icu.has_value());
                if (ours) {
                    EXPECT_EQ(ours->timeIntervalSince1970(), icu->timeIntervalSince1970());
                }
            }
        }
    }
}

TEST(Calendar, YearAndMonthFollowTheDevicesTimeZone)
{
    Date created(kLastOfMayLate);
    {
        ScopedEnvironment tz("TZ", "UTC");
        auto c = Calendar::current().components(created);
        // Year times 1000 plus month packs both into one number: 2024 and 5 give 2024005.
        EXPECT_EQ(c.year * 1000 + c.month, 2024005);
    }
    // East of UTC, in the forms a TZ may take (Athens keeps summer time).
    const std::pair<const char*, int> zones[] = {
        { "Etc/GMT-2", 2 }, { "EET-2", 2 }, { ":Africa/Cairo", 2 }, { "Europe/Athens", 3 }
    };
    // Each zone is ahead of UTC on this date, so 23:30 UTC becomes 01:30 or 02:30 on 1 June,
    // giving 2024006 and day 1.
    for (const auto& [east, hours] : zones) {
        SCOPED_TRACE(east);
        ScopedEnvironment tz("TZ", east);
        EXPECT_EQ(TimeZone::local().secondsFromGMT(created), hours * 3600);
        auto c = Calendar::current().components(created);
        EXPECT_EQ(c.year * 1000 + c.month, 2024006);
        EXPECT_EQ(c.day, 1);
    }
}

TEST(Calendar, ComponentsRoundTripAndImpossibleDatesGiveNothing)
{
    // named returns an optional, empty for an unknown zone as the last check shows.
    Calendar calendar(Locale("en_US"), *TimeZone::named("America/New_York"));
    auto parts = calendar.components(Date(kLastOfMayLate));
    // New York is four hours behind UTC on this date, so 23:30 UTC reads as 19:30 on 31 May.
    EXPECT_EQ(parts, (kit::DateComponents { 2024, 5, 31, 19, 30, 0, 6 }));
    EXPECT_EQ(calendar.dateFromComponents(parts), Date(kLastOfMayLate));
    // April has 30 days, so 31 April gives nothing rather than rolling over into May.
    EXPECT_EQ(calendar.dateFromComponents({ 2024, 4, 31 }), std::nullopt);
    EXPECT_EQ(calendar.dateFromComponents({ 2024, 13, 1 }), std::nullopt);
    EXPECT_EQ(calendar.identifier(), "gregorian");
    EXPECT_EQ(TimeZone::named("Not/AZone"), std::nullopt);
}

TEST(DateFormatter, StylesAndPatternsInTheGivenLocaleAndZone)
{
    DateFormatter formatter;
    formatter.setLocale(Locale("en_US"));
    formatter.setTimeZone(TimeZone::utc());
    Date date(kLastOfMayLate);

    struct Case {
        DateFormatter::Style date;
        DateFormatter::Style time;
        const char* text;
    };
    using S = DateFormatter::Style;
    // In en_US the medium and long date styles give the same text, and with both styles None the
    // result is empty.
    for (const auto& c : { Case { S::Medium, S::None, "May 31, 2024" }, Case { S::Long, S::None, "May 31, 2024" },
                           Case { S::Short, S::None, "5/31/24" }, Case { S::None, S::None, "" } }) {
        formatter.setDateStyle(c.date);
        formatter.setTimeStyle(c.time);
        EXPECT_EQ(formatter.stringFromDate(date), c.text);
    }
    formatter.setDateStyle(S::Medium);
    formatter.setTimeStyle(S::Short);
    // Only the hour and minute are checked, and on failure the full text is printed.
    EXPECT_NE(formatter.stringFromDate(date).find("11:30"), std::string::npos) << formatter.stringFromDate(date);

    formatter.setLocale(Locale("de_DE"));
    formatter.setDateStyle(S::Long);
    formatter.setTimeStyle(S::None);
    EXPECT_EQ(formatter.stringFromDate(date), "31. Mai 2024");
    formatter.setTimeZone(*TimeZone::named("Europe/Berlin"));
    // Berlin is two hours ahead in summer, so the same instant falls at 01:30 on 1 June.
    EXPECT_EQ(formatter.stringFromDate(date), "1. Juni 2024");
}

TEST(DateFormatter, ReadsStrictlyTheWholeText)
{
    DateFormatter formatter;
    formatter.setLocale(Locale::posix());
    formatter.setTimeZone(TimeZone::utc());
    formatter.setDateFormat("yyyy-MM-dd HH:mm");
    EXPECT_EQ(formatter.dateFormat(), "yyyy-MM-dd HH:mm");
    EXPECT_EQ(formatter.dateFromString("2024-05-31 23:30"), Date(kLastOfMayLate));
    // Trailing text, day 32, a missing time part and empty text are all refused.
    for (const char* bad : { "2024-05-31 23:30 extra", "2024-05-32 10:00", "2024-05-31", "" })
        EXPECT_EQ(formatter.dateFromString(bad), std::nullopt) << bad;
    EXPECT_EQ(formatter.stringFromDate(Date(kLastOfMayLate)), "2024-05-31 23:30");
}

TEST(DateFormatter, RelativeFormattingNamesDaysNearTheApplicationsToday)
{
    // The application's today is the virtual clock's, not the machine's.
    auto clock = kit::testing::useVirtualClock(kLastOfMayLate - 3600 * 10); // 31 May, 13:30 UTC
    DateFormatter formatter;
    formatter.setLocale(Locale("en_US"));
    formatter.setTimeZone(TimeZone::utc());
    formatter.setDateStyle(DateFormatter::Style::Medium);
    formatter.setDoesRelativeDateFormatting(true);
    const Date now = Date::now();
    EXPECT_EQ(formatter.stringFromDate(now), "Today");
    EXPECT_EQ(formatter.stringFromDate(Date(kLastOfMayLate)), "Today");
    EXPECT_EQ(formatter.stringFromDate(now.addingTimeInterval(-86400)), "Yesterday");
    // Five days back is beyond the named days, so the plain medium date is written.
    EXPECT_EQ(formatter.stringFromDate(now.addingTimeInterval(-86400 * 5)), "May 26, 2024");
    formatter.setTimeStyle(DateFormatter::Style::Short);
    EXPECT_NE(formatter.stringFromDate(now.addingTimeInterval(-86400)).find("Yesterday"), std::string::npos);
    // A day before 13:30 UTC with a short time style still carries the time, 1:30, next to the day
    // name.
    EXPECT_NE(formatter.stringFromDate(now.addingTimeInterval(-86400)).find("1:30"), std::string::npos);

    formatter.setLocale(Locale("de_DE"));
    formatter.setTimeStyle(DateFormatter::Style::None);
    EXPECT_EQ(formatter.stringFromDate(now), "Heute");
    // In a zone where it is already 1 June, 31 May is yesterday.
    formatter.setTimeZone(*TimeZone::named("Asia/Tokyo"));
    // The clock moves to 23:30 UTC, which is 08:30 on 1 June in Tokyo, while 13:30 UTC on 31 May
    // is 22:30 on 31 May there, so that date is yesterday.
    clock->advanceBy(3600 * 10);
    EXPECT_EQ(formatter.stringFromDate(Date(kLastOfMayLate - 3600 * 10)), "Gestern");
}

TEST(DateFormatter, TemplatesAndMonthNamesFollowTheLocale)
{
    // The same template yields a pattern in each locale's own order and punctuation.
    EXPECT_EQ(DateFormatter::dateFormatFromTemplate("MMMMd", Locale("en_US")), "MMMM d");
    EXPECT_EQ(DateFormatter::dateFormatFromTemplate("MMMMd", Locale("de_DE")), "d. MMMM");

    ScopedEnvironment lang("LANG", "fr_FR.UTF-8");
    // LC_ALL and LC_TIME are cleared so that LANG alone decides the current locale.
    ScopedEnvironment lcAll("LC_ALL", std::nullopt);
    ScopedEnvironment lcTime("LC_TIME", std::nullopt);
    EXPECT_EQ(Locale::current().identifier(), "fr_FR");
    DateFormatter formatter;
    formatter.setCalendar(Calendar::current());
    auto months = formatter.monthSymbols();
    ASSERT_EQ(months.size(), 12u);
    // Month names are zero-based, so index 5 is June, and French writes them in lowercase.
    EXPECT_EQ(months[0], "janvier");
    EXPECT_EQ(months[5], "juin");

    // LC_ALL set to C wins over LANG, so the current locale becomes POSIX.
    ScopedEnvironment c("LC_ALL", "C");
    EXPECT_EQ(Locale::current(), Locale::posix());
    DateFormatter english;
    // A formatter made without a locale after that change gives English month names.
    EXPECT_EQ(english.monthSymbols().at(5), "June");
}
