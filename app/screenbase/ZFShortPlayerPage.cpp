#include "app/screenbase/ZFShortPlayerPage.h"

#include "kit/foundation/URL.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

// Halves away from zero, as a signed 32-bit number.
int32_t wholePoints(double v)
{
    return static_cast<int32_t>(std::lround(v));
}

// The player's address is outside content put into an attribute of a page
// that runs scripts: it must neither end the attribute nor be a script.
// Only a web address plays; the browser reads the scheme past tabs, line
// breaks and leading controls, and so does the rule.
std::string playerSource(const std::string& destination)
{
    if (!kit::isWebLink(destination))
        return {};
    std::string out;
    out.reserve(destination.size());
    for (char c : destination) {
        if (c == '"')
            out += "&quot;";
        else if (c == '&')
            out += "&amp;";
        else
            out += c;
    }
    return out;
}

} // namespace

std::string ZFShortPlayerPage::playerPageHTML(const kit::Size& viewSize, const std::string& destination)
{
    const std::string source = playerSource(destination);
    std::string page;
    page.resize(128 + source.size());
    const int n = std::snprintf(page.data(), page.size() + 1,
                                "<body style=\"margin:0; background: #000;\"> <iframe width=\"%d\" height=\"%d\" "
                                "src=\"%s\" frameborder=\"0\"/></iframe></body> ",
                                wholePoints(viewSize.width), wholePoints(viewSize.height), source.c_str());
    page.resize(size_t(std::max(n, 0)));
    return page;
}
