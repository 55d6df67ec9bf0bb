#include "app/shell/ZFAppDelegate.h"
#include "app/shell/ZFApplication.h"
#include "kit/foundation/Allocator.h"
#include "kit/foundation/Error.h"
#include "kit/platform/Platform.h"
#include "kit/platform/WebSurfaces.h"

int main(int argc, char** argv)
{
    // An uncaught named exception (a missing setting) ends the program with
    // its name and reason.
    kit::installTerminateHandler();
    kit::configureAllocator();
    kit::platform::installWebSurfaces();
    return kit::platform::run(
        argc, argv, [] { return ZFApplication::make(); }, [] { return std::make_shared<ZFAppDelegate>(); });
}
