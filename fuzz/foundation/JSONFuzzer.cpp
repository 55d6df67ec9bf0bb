// libFuzzer target: whatever the content server sends as its notice list is
// read as JSON and walked the way the notice code walks it.
#include "fuzz/foundation/FuzzCheck.h"
#include "kit/foundation/JSON.h"
#include "kit/foundation/URL.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// The notice's fields are expected to be strings, but the document is the
// server's: a field of another type, or a first element that is no object,
// must be looked at without assuming anything.
void readNotice(const nlohmann::json& notice)
{
    if (!notice.is_object())
        return;
    for (const char* key : { "id", "subject", "content", "url" }) {
        auto field = notice.find(key);
        if (field == notice.end() || !field->is_string())
            continue;
        const auto& text = field->get_ref<const std::string&>();
        // "Read More" turns the url text into a URL.
        if (std::string_view(key) == "url")
            (void)kit::URL::parse(kit::addPercentEscapes(text));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    kit::JSONResult result = kit::readJSON(bytes);
    FUZZ_CHECK(result.value.has_value() != result.error.has_value(), "exactly one of value and error");
    if (!result.value)
        return 0;
    const nlohmann::json& value = *result.value;
    FUZZ_CHECK(value.is_array() || value.is_object(), "only an array or an object at the top level");

    if (value.is_array() && !value.empty())
        readNotice(value.front());

    // An accepted notice is written to the user defaults: what is written
    // must read back as the same value.
    kit::JSONResult reread = kit::readJSON(kit::writeJSON(value));
    FUZZ_CHECK(reread.value.has_value(), "written JSON reads back");
    FUZZ_CHECK(*reread.value == value, "written JSON reads back unchanged");
    return 0;
}
