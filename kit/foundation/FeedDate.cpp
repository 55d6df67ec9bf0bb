#include "kit/foundation/FeedDate.h"

#include "IcuSupport.h"

#include <unicode/smpdtfmt.h>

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
        format = std::make_unique<icu::SimpleDateFormat>(
            icu::UnicodeString(u"yyyy-MM-dd'T'HH:mm:ss'Z'"), icu::Locale("en_US_POSIX"), status);
        if (U_FAILURE(status)) {
            format.reset();
            return;
        }
        format->adoptTimeZone(icu::TimeZone::createTimeZone(u"UTC"));
        format->setLenient(false);
    }
};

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
    auto& shared = feedFormat();
    std::lock_guard lock(shared.mutex);
    if (!shared.format)
        return std::nullopt;
    auto input = icu_support::fromUtf8(text);
    icu::ParsePosition position(0);
    UDate parsed = shared.format->parse(input, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length())
        return std::nullopt;
    return icu_support::fromIcu(parsed);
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
