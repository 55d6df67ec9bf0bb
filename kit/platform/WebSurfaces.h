#pragma once

namespace kit::platform {

// Shows web views, web-video views and movie players with QtWebEngine:
// installs the engine's surfaces as the factories of kit::WebView and
// kit::WebVideoView. Call once on the main thread, before the first web
// view reaches a window (the application's main calls it before run()).
// The engine itself starts after the window's first frame (see addWarmUp),
// not when the reader opens the first page.
// As root (tests, CI) Chromium's sandbox cannot start, so it is turned off
// for root only; a normal user keeps it.
void installWebSurfaces();

} // namespace kit::platform
