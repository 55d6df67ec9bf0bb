#include "kit/platform/WebSurfaces.h"

#include "kit/platform/Platform.h"
#include "kit/platform/WebEnginePage.h"
#include "kit/platform/WebEngineSurface.h"
#include "kit/platform/WebEngineVideoSurface.h"
#include "kit/web/WebVideoView.h"
#include "kit/web/WebView.h"

#include <QtGlobal>

#include <unistd.h>

#include <utility>

// The browser engine is a prebuilt library whose sized deletes do not match
// its own allocations, which AddressSanitizer reports as a fault on the
// engine's first page. Programs that show web pages (this file is linked only
// into them) skip that one check; the environment's ASAN_OPTIONS still win.
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

namespace kit::platform {

void installWebSurfaces()
{
    // Chromium's sandbox refuses to start as root; everyone else keeps it.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The engine's start (its browser process, made with the first profile)
    // holds the main thread for about half a second, and Qt lets it happen
    // on that thread only: it comes after the window's first frame instead
    // of when the reader opens the first page.
    static bool warmUpAdded = false;
    if (!std::exchange(warmUpAdded, true))
        addWarmUp([] { WebEnginePage::sharedProfile(); });
    WebView::setSurfaceFactory([](WebView& view) { return std::make_unique<WebEngineSurface>(view); });
    WebVideoView::setSurfaceFactory([](WebVideoView& view) { return std::make_unique<WebEngineVideoSurface>(view); });
}

} // namespace kit::platform
