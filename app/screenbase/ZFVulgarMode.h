#pragma once

#include <string>

// The user-defaults key of the vulgar-mode setting, and the notification
// posted when it changes.
inline constexpr const char* kVulgarMenuKey = "VULGAR_MENU_KEY";

// Vulgar mode: the cached flag, its reset after a change of the setting,
// the adjectives, and the rule that puts them into news texts. Main thread
// only.
class ZFVulgarMode {
public:
    // Reads the setting into the cache (off when it was never set).
    static void loadVulgarity();
    static void resetVulgarity();
    static bool vulgarityActive();
    static std::string vulgarAdjective();
    // After every " a " and " the " (case-sensitive, plain spaces), a fresh
    // lower-case adjective and a blank. Applied whatever the setting; the
    // callers ask vulgarityActive() first.
    static std::string vulgarizedText(const std::string& text);
    static const char* const kVulgarAdjectives[21];
};
