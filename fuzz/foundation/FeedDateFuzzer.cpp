// libFuzzer target: every date of a feed entry goes through parseFeedDate.
#include "fuzz/foundation/FuzzCheck.h"
#include "kit/foundation/FeedDate.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto date = kit::parseFeedDate(text)) {
        // The form has one spelling per moment, so a date read from it is
        // written back as the very same text.
        FUZZ_CHECK(std::isfinite(date->timeIntervalSince1970()), "a finite date");
        FUZZ_CHECK(kit::formatFeedDate(*date) == text, "a parsed date formats back to its text");
    }

    // The other way round: whole seconds written in the form read back as
    // the same moment. Eight input bytes make the moment, kept to years
    // 1..9999, the only ones the four-digit year can spell.
    if (size >= sizeof(int64_t)) {
        int64_t raw;
        std::memcpy(&raw, data, sizeof raw);
        constexpr int64_t first = -62135596800; // 0001-01-01T00:00:00Z
        constexpr int64_t last = 253402300799;  // 9999-12-31T23:59:59Z
        const int64_t span = last - first + 1;
        const int64_t seconds = first + ((raw % span) + span) % span;
        const kit::Date moment(static_cast<double>(seconds));
        const std::string written = kit::formatFeedDate(moment);
        auto reread = kit::parseFeedDate(written);
        FUZZ_CHECK(reread.has_value(), "a formatted date parses");
        FUZZ_CHECK(*reread == moment, "a formatted date reads back as the same moment");
    }
    return 0;
}
