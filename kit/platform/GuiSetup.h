#pragma once

namespace kit::platform {

// Makes the process's QApplication when there is none yet (tests and the
// harness may call it repeatedly). Under QT_QPA_PLATFORM=offscreen it needs
// no display.
void ensureGuiApplication();

// Qt's raster engine splits a large fill (a picture drawn scaled or
// transformed, a wide gradient) into bands of 64 lines, hands each band to
// Qt's global thread pool and waits for all of them. Waking and waiting for
// a pool thread per band costs more than drawing the band itself, most of
// all on a busy machine, where the waits stretch a frame to many times its
// own work. One pool thread keeps the hand-off to a single wake per fill.
// Called with the application; nothing of ours uses the global pool.
void configureDrawingThreads();

} // namespace kit::platform
