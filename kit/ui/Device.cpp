/*
 * A single Device, made on the first call to current, answers by asking the main screen for idiom
 * and orientation and the main bundle for its name; model reports "Tablet" only for the Pad idiom.
 */
#include "kit/ui/Device.h"

#include "kit/foundation/Bundle.h"
#include "kit/ui/Screen.h"

namespace kit {

Device& Device::current()
{
    static Device device;
    return device;
}

UserInterfaceIdiom Device::userInterfaceIdiom() const
{
    return Screen::main().idiom();
}

InterfaceOrientation Device::orientation() const
{
    return Screen::main().orientation();
}

std::string Device::systemName() const
{
    return Bundle::main().name();
}

std::string Device::model() const
{
    return userInterfaceIdiom() == UserInterfaceIdiom::Pad ? "Tablet" : "Phone";
}

} // namespace kit
