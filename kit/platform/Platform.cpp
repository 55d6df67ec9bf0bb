#include "kit/platform/Platform.h"

#include "kit/foundation/Bundle.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/platform/GuiSetup.h"
#include "kit/platform/InstanceGuard.h"
#include "kit/platform/QtRunLoopPump.h"
#include "kit/platform/WindowPresenter.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#ifndef ZORVANE_VERSION
#define ZORVANE_VERSION "0"
#endif

namespace kit::platform {

namespace {

constexpr const char* kApplicationName = "zorvane";
// The desktop entry's name (zorvane.desktop): the desktop matches the
// window with its entry and icon by it.
constexpr const char* kDesktopFileName = "zorvane";
// Beside the user defaults in the configuration folder.
constexpr const char* kWindowPlaceFile = "window.json";

// The write end of the pipe the stop signals are noted in; -1 when none is
// being watched.
std::atomic<int> g_stop_signal_pipe { -1 };
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

void noteStopSignal(int signal)
{
    // Only what is safe in a handler: one byte into the pipe. The main loop
    // does the rest.
    const int savedErrno = errno;
    const int fd = g_stop_signal_pipe.load();
    if (fd >= 0) {
        const char byte = char(signal);
        [[maybe_unused]] const auto written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

// Ends the run on a kill, a logout or Ctrl+C in the terminal (SIGTERM,
// SIGHUP, SIGINT) the way closing the window ends it, so what the end of a
// run does (saving marks still pending, closing the store, removing a
// temporary store) is done then too. The handler only writes to a pipe;
// the main loop reads it. While it lives the signals are noted from the
// moment it is made; the earlier handlers come back when it goes.
class StopSignalWatch {
public:
    StopSignalWatch()
    {
        if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            m_pipe[0] = m_pipe[1] = -1;
            return;
        }
        g_stop_signal_pipe.store(m_pipe[1]);
        struct sigaction action { };
        action.sa_handler = noteStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (size_t i = 0; i < std::size(kSignals); ++i) {
            // A signal ignored from the start stays ignored (a program
            // started with nohup outlives its terminal).
            if (::sigaction(kSignals[i], nullptr, &m_previous[i]) != 0 || m_previous[i].sa_handler == SIG_IGN)
                continue;
            m_installed[i] = ::sigaction(kSignals[i], &action, nullptr) == 0;
        }
    }
    ~StopSignalWatch()
    {
        m_notifier.reset();
        for (size_t i = 0; i < std::size(kSignals); ++i) {
            if (m_installed[i])
                ::sigaction(kSignals[i], &m_previous[i], nullptr);
        }
        g_stop_signal_pipe.store(-1);
        for (int fd : m_pipe) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    StopSignalWatch(const StopSignalWatch&) = delete;
    StopSignalWatch& operator=(const StopSignalWatch&) = delete;

    // Calls `stop` on the main loop once a stop signal came (also for one
    // that came before).
    void watch(std::function<void()> stop)
    {
        if (m_pipe[0] < 0)
            return;
        m_notifier = std::make_unique<QSocketNotifier>(m_pipe[0], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                         [fd = m_pipe[0], stop = std::move(stop)] {
                             char bytes[64];
                             while (::read(fd, bytes, sizeof bytes) > 0) {
                             }
                             stop();
                         });
    }
    void stopWatching() { m_notifier.reset(); }

private:
    static constexpr int kSignals[] = { SIGTERM, SIGINT, SIGHUP };
    int m_pipe[2] { -1, -1 };
    struct sigaction m_previous[std::size(kSignals)] {};
    bool m_installed[std::size(kSignals)] {};
    std::unique_ptr<QSocketNotifier> m_notifier;
};

std::vector<std::function<void()>>& warmUps()
{
    static std::vector<std::function<void()>> work;
    return work;
}

// Runs the warm-ups one per turn of the loop, so input and frames that came
// meanwhile go first.
void runNextWarmUp()
{
    auto& work = warmUps();
    if (work.empty())
        return;
    auto next = std::move(work.front());
    work.erase(work.begin());
    next();
    if (!work.empty())
        QTimer::singleShot(0, QCoreApplication::instance(), runNextWarmUp);
}

// Starts the warm-ups at the first turn of the loop after the watched
// window's first paint, and then lets the window go.
class FirstFrameWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, QCoreApplication::instance(), runNextWarmUp);
            deleteLater();
        }
        return false;
    }
};

QString helpText(const QCommandLineParser& parser)
{
    QString text = parser.helpText();
    // Without an application object (no display is needed for the help) Qt
    // does not know the program's name.
    text.replace(QStringLiteral("<executable_name>"), QString::fromLatin1(kApplicationName));
    text += QStringLiteral("\nKeys:\n"
                           "  F10, Menu                    open and close the side menu\n"
                           "  Up, Down                     select the row above or below in a list\n"
                           "  Left, Right                  select the comic before or after in the grid\n"
                           "  Enter                        open the selected row; press the focused\n"
                           "                               button; an alert's default button\n"
                           "  Tab, Shift+Tab               move the focus among buttons and lists\n"
                           "  Escape, Alt+Left, Backspace  back, Done, cancel; closes the menu\n"
                           "  Page Up/Down, Space,\n"
                           "  Home, End                    scroll lists; in the viewer, arrows too\n"
                           "                               turn comic pages\n"
                           "  Ctrl+Z                       shake the device (a random comic)\n"
                           "  Ctrl+Left, Ctrl+Right        rotate the device\n"
                           "  F11                          full screen\n"
                           "  Ctrl+Q, Ctrl+W               quit\n"
                           "\nEnvironment:\n"
                           "  ZORVANE_RESOURCES_DIR        where the resources are (default: beside the\n"
                           "                               program, or ../share/zorvane/resources)\n"
                           "  QT_LOGGING_RULES             log categories, e.g. \"zorvane.feeds.debug=true\"\n");
    return text;
}

// The icon the resources bring, for a program run from its build folder
// (installed, the icon theme has it).
QIcon bundledIcon()
{
    QIcon icon;
    if (auto path = Bundle::main().pathForResource("Icon-72", "png"))
        icon.addFile(QString::fromStdString(path->string()));
    return icon;
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Zorvane: a reader for one web comic, its shorts and its news."));
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({ QStringLiteral("h"), QStringLiteral("help") }, QStringLiteral("Shows this help."));
    const QCommandLineOption version({ QStringLiteral("v"), QStringLiteral("version") },
                                     QStringLiteral("Shows the version."));
    const QCommandLineOption tablet(QStringLiteral("tablet"),
                                    QStringLiteral("The tablet's screen (768 x 1024 points)."));
    const QCommandLineOption landscape(QStringLiteral("landscape"), QStringLiteral("Starts in landscape."));
    const QCommandLineOption scale(QStringLiteral("scale"),
                                   QStringLiteral("Pixels per point, from 1 to 4 (default: the window's own, so the "
                                                  "picture stays sharp at any size)."),
                                   QStringLiteral("N"));
    const QCommandLineOption verbose(QStringLiteral("verbose"),
                                     QStringLiteral("Logs every area, and lets the web engine and the sound driver "
                                                    "print their own messages."));
    parser.addOptions({ help, version, tablet, landscape, scale, verbose });

    QStringList args;
    for (const auto& a : arguments)
        args << QString::fromStdString(a);
    if (args.isEmpty())
        args << QString::fromLatin1(kApplicationName);

    CommandLine result;
    auto fail = [&](const QString& message) {
        result.exitStatus = 2;
        result.output = (args.first() + QStringLiteral(": ") + message
                         + QStringLiteral("\nTry '%1 --help' for the options.\n").arg(args.first()))
                            .toStdString();
        return result;
    };
    if (!parser.parse(args))
        return fail(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));
    if (parser.isSet(help)) {
        result.exitStatus = 0;
        result.output = helpText(parser).toStdString();
        return result;
    }
    if (parser.isSet(version)) {
        result.exitStatus = 0;
        result.output = std::string(kApplicationName) + " " + ZORVANE_VERSION + "\n";
        return result;
    }
    result.settings.tablet = parser.isSet(tablet);
    result.settings.landscape = parser.isSet(landscape);
    result.settings.verbose = parser.isSet(verbose);
    if (parser.isSet(scale)) {
        bool ok = false;
        const double v = parser.value(scale).toDouble(&ok);
        if (!ok || v < 1 || v > 4)
            return fail(QStringLiteral("--scale takes a number from 1 to 4, not '%1'").arg(parser.value(scale)));
        result.settings.scale = v;
    }
    return result;
}

void addWarmUp(std::function<void()> work)
{
    warmUps().push_back(std::move(work));
}

void warmUpAfterFirstFrame(QWidget& presenter)
{
    if (warmUps().empty())
        return;
    presenter.installEventFilter(new FirstFrameWatch(&presenter));
}

void configureScreen(const LaunchSettings& s, double defaultScale)
{
    Screen::main().setIdiom(s.tablet ? UserInterfaceIdiom::Pad : UserInterfaceIdiom::Phone);
    Screen::main().setOrientation(s.landscape ? InterfaceOrientation::LandscapeLeft : InterfaceOrientation::Portrait);
    Screen::main().setScale(s.scale.value_or(defaultScale));
}

int run(int argc, char** argv, const std::function<std::shared_ptr<Application>()>& makeApplication,
        const std::function<std::shared_ptr<ApplicationDelegate>()>& makeDelegate)
{
    std::vector<std::string> arguments(argv, argv + argc);
    // Read before any display is opened, so --help and mistakes need none.
    const CommandLine line = parseCommandLine(arguments);
    if (line.exitStatus) {
        std::fputs(line.output.c_str(), *line.exitStatus == 0 ? stdout : stderr);
        return *line.exitStatus;
    }
    const LaunchSettings& settings = line.settings;
    // One program per data folder: a second start shows the first one's
    // window and ends.
    const std::filesystem::path dataFolder = paths::appDataDir();
    auto instance = InstanceGuard::acquire(dataFolder);
    if (instance.outcome == InstanceGuard::Outcome::Shown) {
        std::fprintf(stderr, "%s: already running with the data folder %s; its window was brought to the front\n",
                     kApplicationName, dataFolder.c_str());
        return 0;
    }
    if (instance.outcome == InstanceGuard::Outcome::NotAnswering) {
        std::fprintf(stderr, "%s: already running with the data folder %s, but it does not answer; this start ends\n",
                     kApplicationName, dataFolder.c_str());
        return 1;
    }
    configureLogging(settings.verbose);
    // From here on a stop signal ends the run in order (once the window is
    // up; one that comes during the launch waits for it).
    StopSignalWatch stopSignals;

    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZORVANE_VERSION));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileName));
    // Tests may have made the Qt application already.
    std::unique_ptr<QApplication> qt;
    if (!QCoreApplication::instance())
        qt = std::make_unique<QApplication>(argc, argv);
    configureDrawingThreads();
    if (instance.guard && !instance.guard->listen())
        qCWarning(logStore) << "later starts with this data folder cannot reach this one";
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(QIcon::fromTheme(QString::fromLatin1(kApplicationName), bundledIcon()));
    RunLoop::main().setPump(std::make_unique<QtRunLoopPump>());
    const QScreen* desktop = QGuiApplication::primaryScreen();
    configureScreen(settings, desktop ? desktop->devicePixelRatio() : 1.0);

    auto app = makeApplication ? makeApplication() : Application::make();
    Application::setShared(app);
    app->setDelegate(makeDelegate ? makeDelegate() : nullptr);
    app->launch({});

    auto window = app->keyWindow();
    if (!window) {
        std::fprintf(stderr, "the application made no key window\n");
        if (instance.guard)
            instance.guard->stopListening();
        return 1;
    }
    {
        WindowPresenter presenter(window, !settings.scale);
        // Where the reader left it last time, if that is still on a screen.
        const auto place = paths::appConfigDir() / kWindowPlaceFile;
        presenter.restorePlace(place);
        if (instance.guard)
            instance.guard->setShowHandler([&presenter] {
                if (presenter.isMinimized())
                    presenter.showNormal();
                presenter.raise();
                presenter.activateWindow();
            });
        warmUpAfterFirstFrame(presenter);
        presenter.show();
        presenter.raise();
        presenter.activateWindow();
        // The platform makes a launched application active even before the
        // desktop gives the window focus.
        app->becomeActive();
        // Asked to stop from outside: as when the reader quits.
        stopSignals.watch([&presenter] { presenter.close(); });
        RunLoop::main().run();
        stopSignals.stopWatching();
        if (!presenter.savePlace(place))
            qWarning().noquote() << "the window's size and place could not be kept in"
                                 << QString::fromStdString(place.string());
        if (instance.guard)
            instance.guard->stopListening();
        presenter.hide();
    }
    RunLoop::main().setPump(nullptr);
    Application::setShared(nullptr);
    return 0;
}

} // namespace kit::platform
