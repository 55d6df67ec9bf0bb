/*
 * Looks up menu titles in a table indexed by menu item number; each entry pairs the normal title
 * with its vulgar one.
 */
#include "app/screenbase/ZFMenuItemType.h"

#include "app/screenbase/ZFVulgarMode.h"

#include <iterator>

namespace {

struct MenuTitle {
    const char* title;
    const char* vulgar;
};
constexpr MenuTitle kMenuTitles[] = {
    { "Dashboard", "Assboard" },    { "News", "Poos" }, { "Comics", "Cumics" }, { "Shorts", "Sharts" },
    { "About/Help", "Aboot/Help" },
};

} // namespace

std::optional<std::string> menuTitleForItem(ZFMenuItemType item, bool respondToVulgar)
{
    // Unsigned, so negative items fall outside the table too.
    if (static_cast<std::uint32_t>(item) >= std::size(kMenuTitles))
        return std::nullopt;
    const MenuTitle& t = kMenuTitles[item];
    // The vulgar title needs both the caller's request and vulgar mode; with either one off, the
    // normal title is returned.
    return std::string(respondToVulgar && ZFVulgarMode::vulgarityActive() ? t.vulgar : t.title);
}
