// libFuzzer target: whatever a client sends is read as a request head and,
// when it is one, answered from the demo data folder.
#include "tools/contentserver/DemoSite.h"
#include "tools/contentserver/HttpRequestParser.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static const zorvane::DemoSite site(zorvane::demoDataDir());
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    zorvane::HttpRequestParser parser;
    if (parser.parse(input) == zorvane::HttpRequestParser::Status::Complete) {
        site.answer(parser.request(), "127.0.0.1:1");
        // The same bytes as a feed, filtered as "?since=" does.
        zorvane::DemoSite::filterFeedSince(std::string(input.substr(parser.headLength())), 1700000000);
    }
    return 0;
}
