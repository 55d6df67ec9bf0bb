#pragma once

#include "kit/ui/Application.h"
#include "kit/ui/ApplicationDelegate.h"

#include <functional>
#include <memory>

namespace kit::platform {

// What the command line asks of the simulated device:
//   --tablet      the tablet idiom (768 x 1024 points)
//   --landscape   start in landscape
//   --scale N     pixels per point (default 2)
struct LaunchSettings {
    bool tablet { false };
    bool landscape { false };
    double scale { 2 };
};

LaunchSettings parseArguments(int argc, char** argv);
// Sets the screen up for `settings`.
void configureScreen(const LaunchSettings& settings);

// The application's main: makes the Qt application and the run-loop pump,
// installs the application object and its delegate, launches, shows the
// key window in a desktop window, makes the application active and runs
// the main run loop until the window is closed. Returns the exit status.
int run(int argc, char** argv, const std::function<std::shared_ptr<Application>()>& makeApplication,
        const std::function<std::shared_ptr<ApplicationDelegate>()>& makeDelegate);

} // namespace kit::platform
