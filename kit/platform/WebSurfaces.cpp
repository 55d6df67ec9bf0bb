#include "kit/platform/WebSurfaces.h"

#include "kit/components/WebVideoView.h"
#include "kit/components/WebView.h"
#include "kit/platform/WebEngineSurface.h"
#include "kit/platform/WebEngineVideoSurface.h"

#include <QtGlobal>

#include <unistd.h>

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
