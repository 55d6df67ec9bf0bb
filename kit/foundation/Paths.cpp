/*
 * Resolves the user's XDG data, config and cache bases from the environment on each call, falling
 * back to folders under HOME, and derives the application's folders from them. The app*Dir
 * functions append one fixed folder name and try to create it with its parents, ignoring errors,
 * so callers get a path even when creation failed.
 */
#include "kit/foundation/Paths.h"

#include <cstdlib>
#include <system_error>

namespace kit::paths {

namespace {

std::filesystem::path home()
{
    const char* value = std::getenv("HOME");
    // An unset or empty HOME uses the system temporary directory instead, so a fallback is never
    // just the bare relative folder name.
    return (value && *value) ? std::filesystem::path(value) : std::filesystem::temp_directory_path();
}

// XDG base directories must be absolute; relative values are ignored.
std::filesystem::path xdg(const char* variable, const char* fallback)
{
    const char* value = std::getenv(variable);
    if (value && *value && std::filesystem::path(value).is_absolute())
        return value;
    return home() / fallback;
}

std::filesystem::path ensured(std::filesystem::path dir)
{
    std::error_code ignored; // the caller's open of a file inside reports the failure
    std::filesystem::create_directories(dir, ignored);
    return dir;
}

constexpr const char* kAppFolder = "zorvane";

} // namespace

std::filesystem::path dataHome()
{
    return xdg("XDG_DATA_HOME", ".local/share");
}
std::filesystem::path configHome()
{
    return xdg("XDG_CONFIG_HOME", ".config");
}
std::filesystem::path cacheHome()
{
    return xdg("XDG_CACHE_HOME", ".cache");
}

std::filesystem::path appDataDir()
{
    return ensured(dataHome() / kAppFolder);
}
std::filesystem::path appConfigDir()
{
    return ensured(configHome() / kAppFolder);
}
std::filesystem::path appCacheDir()
{
    return ensured(cacheHome() / kAppFolder);
}

} // namespace kit::paths
