/*
 * Creates the application object and sends each ended motion, whatever its subtype, to the
 * delegate's random comic.
 */
#include "app/shell/ZFApplication.h"

#include "app/shell/ZFAppDelegate.h"

std::shared_ptr<ZFApplication> ZFApplication::make()
{
    return std::shared_ptr<ZFApplication>(new ZFApplication());
}

void ZFApplication::motionEnded(kit::EventSubtype, const kit::Event&)
{
    if (auto appDelegate = std::dynamic_pointer_cast<ZFAppDelegate>(delegate()))
        appDelegate->chooseRandom();
}
