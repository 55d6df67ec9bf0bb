#pragma once

namespace kit {

// What a desktop key asks of the interface, in place of a gesture. The
// presenter turns keys into these; the window offers each to what is in
// front (an alert or sheet, a presented screen, the open menu, the top of a
// navigation stack) and on towards the back until one takes it.
enum class KeyCommand {
    Cancel,    // Escape, Alt+Left, Backspace, the mouse's back button: back, Done, cancel, close
    Accept,    // Enter: the default button
    LineUp,    // Up
    LineDown,  // Down
    LineLeft,  // Left
    LineRight, // Right
    PageUp,    // Page Up, Shift+Space
    PageDown,  // Page Down, Space
    Home,      // Home
    End,       // End
};

} // namespace kit
