#include "app/shell/ZFAppDelegate.h"
#include "app/shell/ZFApplication.h"
#include "kit/platform/Platform.h"

int main(int argc, char** argv)
{
    return kit::platform::run(
        argc, argv, [] { return ZFApplication::make(); },
        [] { return std::make_shared<ZFAppDelegate>(); });
}
