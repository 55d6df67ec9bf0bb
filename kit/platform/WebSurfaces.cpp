#include "kit/platform/WebSurfaces.h"

#include "kit/platform/WebEngineSurface.h"
#include "kit/platform/WebEngineVideoSurface.h"
#include "kit/web/WebVideoView.h"
#include "kit/web/WebView.h"

#include <QtGlobal>

#include <unistd.h>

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
    WebView::setSurfaceFactory([](WebView& view) { return std::make_unique<WebEngineSurface>(view); });
    WebVideoView::setSurfaceFactory([](WebVideoView& view) { return std::make_unique<WebEngineVideoSurface>(view); });
}

} // namespace kit::platform
