#include "kit/platform/Platform.h"

#include "kit/foundation/RunLoop.h"
#include "kit/platform/QtRunLoopPump.h"
#include "kit/platform/WindowPresenter.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace kit::platform {

LaunchSettings parseArguments(int argc, char** argv)
{
    LaunchSettings s;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--tablet") {
            s.tablet = true;
        } else if (arg == "--landscape") {
            s.landscape = true;
        } else if (arg == "--scale" && i + 1 < argc) {
            char* end = nullptr;
            double v = std::strtod(argv[++i], &end);
            if (end && *end == '\0' && v >= 1 && v <= 4)
                s.scale = v;
            else
                std::fprintf(stderr, "--scale takes a number from 1 to 4; keeping %g\n", s.scale);
        }
    }
    return s;
}

void configureScreen(const LaunchSettings& s)
{
    Screen::main().setIdiom(s.tablet ? UserInterfaceIdiom::Pad : UserInterfaceIdiom::Phone);
    Screen::main().setOrientation(s.landscape ? InterfaceOrientation::LandscapeLeft : InterfaceOrientation::Portrait);
    Screen::main().setScale(s.scale);
}

int run(int argc, char** argv, const std::function<std::shared_ptr<Application>()>& makeApplication,
        const std::function<std::shared_ptr<ApplicationDelegate>()>& makeDelegate)
{
    LaunchSettings settings = parseArguments(argc, argv);
    // Tests may have made the Qt application already.
    std::unique_ptr<QApplication> qt;
    if (!QCoreApplication::instance())
        qt = std::make_unique<QApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    RunLoop::main().setPump(std::make_unique<QtRunLoopPump>());
    configureScreen(settings);

    auto app = makeApplication ? makeApplication() : Application::make();
    Application::setShared(app);
    app->setDelegate(makeDelegate ? makeDelegate() : nullptr);
    app->launch({});

    auto window = app->keyWindow();
    if (!window) {
        std::fprintf(stderr, "the application made no key window\n");
        return 1;
    }
    WindowPresenter presenter(window);
    presenter.show();
    presenter.raise();
    presenter.activateWindow();
    // The platform makes a launched application active even before the
    // desktop gives the window focus.
    app->becomeActive();
    RunLoop::main().run();
    presenter.hide();
    RunLoop::main().setPump(nullptr);
    Application::setShared(nullptr);
    return 0;
}

} // namespace kit::platform
