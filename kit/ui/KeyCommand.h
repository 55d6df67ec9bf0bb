#pragma once

namespace kit {

// What a desktop key asks of the interface, in place of a gesture. The
// presenter turns keys into these; the window offers each to what is in
// front (an alert or sheet, a presented screen, the open menu, the top of a
// navigation stack) and on towards the back until one takes it.
enum class KeyCommand {
    Cancel,        // Escape, Alt+Left, Backspace, the mouse's back button: back, Done, cancel, close
    Accept,        // Enter: the default button, the focused button, the selected row
    LineUp,        // Up: the row above in a list, else scroll
    LineDown,      // Down: the row below in a list, else scroll
    LineLeft,      // Left: the item before in a grid, else scroll
    LineRight,     // Right: the item after in a grid, else scroll
    NextFocus,     // Tab: the next button or list of what is in front
    PreviousFocus, // Shift+Tab: the one before
    Menu,          // F10, the menu key: opens or closes the side menu
    PageUp,        // Page Up, Shift+Space
    PageDown,      // Page Down, Space
    Home,          // Home
    End,           // End
};

} // namespace kit
