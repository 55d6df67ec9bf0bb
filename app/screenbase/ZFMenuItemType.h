#pragma once

#include <cstdint>

// The five content screens, as the menu numbers its rows.
using ZFMenuItemType = std::int32_t;

inline constexpr ZFMenuItemType ZFMenuItemDashboard = 0;
inline constexpr ZFMenuItemType ZFMenuItemNews = 1;
inline constexpr ZFMenuItemType ZFMenuItemComics = 2;
inline constexpr ZFMenuItemType ZFMenuItemShorts = 3;
inline constexpr ZFMenuItemType ZFMenuItemAbout = 4;
