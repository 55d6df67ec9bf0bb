#pragma once

#include "kit/ui/Orientation.h"

#include <string>

namespace kit {

// The device the application runs on, as the screens ask about it.
class Device {
public:
    static Device& current();

    UserInterfaceIdiom userInterfaceIdiom() const;
    InterfaceOrientation orientation() const;
    // The application's name, from the bundle's settings.
    std::string systemName() const;
    std::string model() const;

private:
    Device() = default;
};

} // namespace kit
