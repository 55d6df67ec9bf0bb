#include "app/shell/ZFAppDelegate.h"
#include "app/shell/ZFApplication.h"
#include "kit/foundation/Allocator.h"
#include "kit/platform/Platform.h"
#include "kit/platform/WebSurfaces.h"

int main(int argc, char** argv)
{
    kit::configureAllocator();
    kit::platform::installWebSurfaces();
    return kit::platform::run(
        argc, argv, [] { return ZFApplication::make(); },
        [] { return std::make_shared<ZFAppDelegate>(); });
}
