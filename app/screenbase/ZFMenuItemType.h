#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The five content screens, as the menu numbers its rows.
using ZFMenuItemType = std::int32_t;

inline constexpr ZFMenuItemType ZFMenuItemDashboard = 0;
inline constexpr ZFMenuItemType ZFMenuItemNews = 1;
inline constexpr ZFMenuItemType ZFMenuItemComics = 2;
inline constexpr ZFMenuItemType ZFMenuItemShorts = 3;
inline constexpr ZFMenuItemType ZFMenuItemAbout = 4;

// The title of a content screen in the menu and in its own title bar; the
// vulgar one when asked for and vulgar mode is on. Nothing for a number
// outside the five.
std::optional<std::string> menuTitleForItem(ZFMenuItemType item, bool respondToVulgar);
