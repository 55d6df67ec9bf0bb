#pragma once

namespace kit::platform {

// Makes the process's QApplication when there is none yet (tests and the
// harness may call it repeatedly). Under QT_QPA_PLATFORM=offscreen it needs
// no display.
void ensureGuiApplication();

} // namespace kit::platform
