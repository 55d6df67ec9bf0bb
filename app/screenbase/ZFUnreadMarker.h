#pragma once

#include <string>

// Shown after the menu's About title and after the About page's support
// link while the support desk has unread replies.
inline constexpr const char* kUnreadMarker = " \U0001F195";

// The marker when the support-desk client's kept unread-reply count is 1
// or more, else the empty text. Read when a title is drawn; nothing redraws
// when the count changes.
std::string unreadMarker();
