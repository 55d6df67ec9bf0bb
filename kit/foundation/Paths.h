#pragma once

#include <filesystem>

namespace kit::paths {

// The user's XDG base directories. The variables are read on every call so
// a test can point them at a temporary home; unset or relative values fall
// back to the standard places under $HOME.
std::filesystem::path dataHome();   // XDG_DATA_HOME   or $HOME/.local/share
std::filesystem::path configHome(); // XDG_CONFIG_HOME or $HOME/.config
std::filesystem::path cacheHome();  // XDG_CACHE_HOME  or $HOME/.cache

// The application's own folders inside those ("<base>/zorvane"), created
// (with parents) when asked for.
std::filesystem::path appDataDir();
std::filesystem::path appConfigDir();
std::filesystem::path appCacheDir();

} // namespace kit::paths
