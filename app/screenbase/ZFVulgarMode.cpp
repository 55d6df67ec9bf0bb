/*
 * Caches the vulgar-mode setting from user defaults and inserts random adjectives after articles.
 * loadVulgarity always fills the cache and treats an unset key as off. vulgarityActive fills the
 * cache only when the key exists, so an unset key is looked up again on each call. A reset of the
 * cache or of the process state empties it.
 */
#include "app/screenbase/ZFVulgarMode.h"

#include "kit/foundation/ProcessState.h"
#include "kit/foundation/Random.h"
#include "kit/foundation/Regex.h"
#include "kit/foundation/UserDefaults.h"

#include <cctype>
#include <iterator>
#include <optional>

namespace {

// The cached vulgar-mode flag: the stored value, or nothing until it is
// read again. Main thread only.
std::optional<bool> g_vulgar_cache;

const kit::ProcessStateReset g_reset_vulgar_cache { kit::ResetOrder::Services, [] { g_vulgar_cache.reset(); } };

} // namespace

const char* const ZFVulgarMode::kVulgarAdjectives[21] = {
    "Fucking",     "Goddamn",      "Shitty",       "Cocksucking", "Dick Bending", "Dickshitting", "Queefariffic",
    "Jizztastic",  "Pantshitting", "Nutbusting",   "Horny",       "Musky",        "Queefy",       "Sticky",
    "Cumguzzling", "Assmunching",  "Shitsniffing", "Assbleeding", "Turd-raking",  "Fragrant",     "Silky",
};

void ZFVulgarMode::loadVulgarity()
{
    auto& defaults = kit::UserDefaults::standard();
    g_vulgar_cache = defaults.hasKey(kVulgarMenuKey) ? defaults.boolForKey(kVulgarMenuKey) : false;
}

void ZFVulgarMode::resetVulgarity()
{
    g_vulgar_cache.reset();
}

bool ZFVulgarMode::vulgarityActive()
{
    if (!g_vulgar_cache) {
        auto& defaults = kit::UserDefaults::standard();
        if (defaults.hasKey(kVulgarMenuKey))
            g_vulgar_cache = defaults.boolForKey(kVulgarMenuKey);
    }
    return g_vulgar_cache.value_or(false);
}

std::string ZFVulgarMode::vulgarAdjective()
{
    // random32() % 21 gives an index from 0 to 20, so any entry can be drawn.
    return kVulgarAdjectives[kit::random32() % std::size(kVulgarAdjectives)];
}

std::string ZFVulgarMode::vulgarizedText(const std::string& text)
{
    static const kit::Regex articles(" (a|the) ");
    const auto matches = articles.matches(text);
    std::string out = text;
    // Last to first, so the earlier matches' positions stay valid.
    for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
        // Each match draws its own adjective. Multi-word and hyphenated entries keep their form
        // apart from case.
        std::string adjective = vulgarAdjective();
        for (char& c : adjective)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        const std::string matched = text.substr(it->range.location, it->range.length);
        out.replace(it->range.location, it->range.length, matched + adjective + " ");
    }
    return out;
}
