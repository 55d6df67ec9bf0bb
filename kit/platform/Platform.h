#pragma once

#include "kit/ui/Application.h"
#include "kit/ui/ApplicationDelegate.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace kit::platform {

// What the command line asks of the simulated device:
//   --tablet      the tablet idiom (768 x 1024 points)
//   --landscape   start in landscape
//   --scale N     pixels per point, fixed (without it the window's own
//                 pixels per point, following its size and the desktop)
//   --verbose     every log category, and the web engine's and sound
//                 driver's own messages
struct LaunchSettings {
    bool tablet { false };
    bool landscape { false };
    std::optional<double> scale;
    bool verbose { false };
};

// The outcome of reading the command line: the settings, or a text to print
// and a status to end with (--help, --version, a mistake).
struct CommandLine {
    LaunchSettings settings;
    std::optional<int> exitStatus;
    std::string output; // for standard output when the status is 0, else standard error
};

// Reads the arguments (the program's name first). Needs no display.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);
// Sets the screen up for `settings`; without a scale of its own, the
// screen takes `defaultScale` until the window knows its pixels per point.
void configureScreen(const LaunchSettings& settings, double defaultScale = 2);

// Work that makes a later first use quick but would hold the window still
// for longer than a frame wherever it came (the browser engine's start):
// registered before the launch, it is run once, one piece per turn of the
// main loop, after the window's first frame, so neither the launch nor the
// screen that first needs it waits for it.
void addWarmUp(std::function<void()> work);
// Runs the warm-ups registered so far once `presenter` has drawn its first
// frame. run() calls it for the application's window.
void warmUpAfterFirstFrame(QWidget& presenter);

// The application's main: reads the command line (printing help, the
// version or a mistake and returning without a display for those), makes
// the Qt application and the run-loop pump, installs the application object
// and its delegate, launches, shows the key window in a desktop window,
// makes the application active and runs the main run loop until the window
// is closed or destroyed. Returns the exit status.
int run(int argc, char** argv, const std::function<std::shared_ptr<Application>()>& makeApplication,
        const std::function<std::shared_ptr<ApplicationDelegate>()>& makeDelegate);

} // namespace kit::platform
