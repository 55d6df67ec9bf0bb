// The worst main-thread stall of every screen a reader walks through: the
// real application on the real clock, offscreen at scale 2 in its desktop
// window, with 10,000 items in the store, its web views shown by the
// browser engine and its feeds, pictures and notices served by the demo
// server on loopback. A stall is the longest stretch the main thread spends
// without going back to its event loop: a piece of the run loop's own work
// between two waits, or one Qt event handled (a paint, a web engine task, a
// network reply). Each step prints its worst stall against the 100-ms
// limit, with the machine's load.

#include "../effects/SceneRun.h"

#include "bench/support/DemoPictures.h"
#include "bench/support/SeedItems.h"

#include "app/about/ZFAboutViewController.h"
#include "app/comics/ZFComicsViewController.h"
#include "app/comics/ZFPhotoBrowser.h"
#include "app/model/FeedItem.h"
#include "app/news/ZFNewsViewController.h"
#include "app/screenbase/ZFNavigationController.h"
#include "app/shell/ZFMenuViewController.h"
#include "app/shorts/ZFShortsViewController.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/platform/Platform.h"
#include "kit/platform/WebSurfaces.h"
#include "kit/supportdesk/SupportDeskClient.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Button.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/SideMenuViewController.h"
#include "kit/ui/TableView.h"
#include "tools/contentserver/ContentServer.h"

#include <QAbstractEventDispatcher>
#include <QThread>

#include <ctime>

namespace {

constexpr int kItems = 10'000;
constexpr double kLimitMs = 100;

// Times the main thread's stretches between two returns to its event loop.
// A stretch ends where the thread is about to sleep, where the run loop
// hands over to Qt's dispatcher or takes over from it, and where a Qt event
// begins or ends being handled at the top level; it starts again when the
// thread wakes or goes on working.
class StallMeter {
public:
    void wake()
    {
        if (m_since < 0) {
            m_since = bench::now();
            m_cpu_since = bench::threadCpu();
        }
    }
    void sleep() { lap(false); }
    void boundary() { lap(true); }
    // What the stretch now ending was: a Qt event's handling or the run
    // loop's own work.
    void setKind(std::string kind) { m_kind = std::move(kind); }

    void startStep()
    {
        m_kind = "run loop";
        m_worst = 0;
        m_worst_kind.clear();
        m_worst_cpu = 0;
        m_since = m_since < 0 ? -1 : bench::now();
        m_cpu_since = bench::threadCpu();
    }
    double worstMs() const { return m_worst * 1000; }
    // The main thread's own CPU time in the worst stretch: far below the
    // stretch on a busy machine, or where the stretch waits on another thread.
    double worstCpuMs() const { return m_worst_cpu * 1000; }
    const std::string& worstKind() const { return m_worst_kind; }

    int depth { 0 };

private:
    void lap(bool goingOn)
    {
        const double t = bench::now();
        const double cpu = bench::threadCpu();
        if (m_since >= 0 && t - m_since > m_worst) {
            m_worst = t - m_since;
            m_worst_cpu = cpu - m_cpu_since;
            m_worst_kind = m_kind;
        }
        m_since = goingOn ? t : -1;
        m_cpu_since = cpu;
    }

    double m_since { -1 };
    double m_worst { 0 };
    double m_cpu_since { 0 };
    double m_worst_cpu { 0 };
    std::string m_kind;
    std::string m_worst_kind;
};

StallMeter g_meter;

class MeteredApplication final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        if (g_meter.depth++ == 0) {
            g_meter.boundary();
            g_meter.setKind(std::string("Qt event ") + std::to_string(int(event->type())) + " to "
                            + receiver->metaObject()->className());
        }
        const bool handled = QApplication::notify(receiver, event);
        if (--g_meter.depth == 0) {
            g_meter.boundary();
            g_meter.setKind("run loop");
        }
        return handled;
    }
};

class MeteredPump final : public kit::RunLoopPump {
public:
    void waitUntil(std::optional<double> deadline) override
    {
        g_meter.boundary();
        g_meter.setKind("Qt dispatcher");
        // A wait inside a Qt event's handling is a nested loop: its own
        // events are stretches of their own.
        const int depth = std::exchange(g_meter.depth, 0);
        m_inner.waitUntil(deadline);
        g_meter.depth = depth;
        g_meter.wake();
        g_meter.boundary();
        g_meter.setKind("run loop");
    }
    void wake() override { m_inner.wake(); }

private:
    kit::platform::QtRunLoopPump m_inner;
};

void seedStore(const std::string& server)
{
    const std::vector<std::string> pictures = bench::demoComicPictures();
    // The seeded items are older than the demo content, so the lists open
    // on what the demo server's feeds bring (shorts with their player
    // pages, the post with an embedded video).
    bench::seedItems(kItems, 3600.0, [&](FeedItem& item, int i, std::time_t created) {
        const std::time_t older = created - std::time_t(60) * 24 * 3600;
        item.setCreated(kit::Date(double(older)));
        item.setUpdated(kit::Date(double(older)));
        if (i % 10 == 9)
            item.setContent("<p>News " + std::to_string(i)
                            + ": a post of a few paragraphs.</p>"
                              "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit.</p>");
        else
            item.setContent("<p>Item " + std::to_string(i) + "</p>");
        item.setThumb("http://" + server + "/images/comics/" + pictures[size_t(i) % pictures.size()]);
        std::tm month {};
        gmtime_r(&older, &month);
        item.setSectionTitle(std::to_string((month.tm_year + 1900) * 100 + month.tm_mon + 1));
    });
}

struct Walk {
    std::shared_ptr<ZFAppDelegate> delegate;
    std::shared_ptr<kit::Window> window;
    std::vector<std::pair<std::string, double>> steps;

    void run(double seconds)
    {
        kit::RunLoop::main().runUntil([] { return false; }, seconds);
    }
    bool runUntil(const std::function<bool()>& done, double seconds)
    {
        return kit::RunLoop::main().runUntil(done, seconds);
    }

    // A finger on a view's centre, lifted after 60 ms.
    bool tap(const std::shared_ptr<kit::View>& view)
    {
        if (!view || view->window() != window)
            return false;
        const kit::Rect r = view->convertRectTo(view->bounds(), nullptr).intersection(window->bounds());
        if (r.isEmpty())
            return false;
        window->mousePressed(r.center());
        run(0.06);
        window->mouseReleased(r.center());
        return true;
    }

    // Runs `act`, lets the screen settle for `seconds`, and notes the worst
    // stall from the start of `act` on.
    void step(const std::string& name, const std::function<void()>& act, double seconds = 1.5,
              const std::function<bool()>& until = {})
    {
        g_meter.startStep();
        act();
        if (until)
            runUntil(until, seconds);
        else
            run(seconds);
        steps.emplace_back(name, g_meter.worstMs());
        std::printf("%-44s worst stall %7.1f ms: ratio %.3f to the 100-ms limit (%.1f ms of its CPU; %s)\n",
                    name.c_str(), g_meter.worstMs(), g_meter.worstMs() / kLimitMs, g_meter.worstCpuMs(),
                    g_meter.worstKind().c_str());
        std::fflush(stdout);
    }

    template<typename T>
    std::shared_ptr<T> top(const std::shared_ptr<ZFNavigationController>& stack)
    {
        return stack ? std::dynamic_pointer_cast<T>(stack->topViewController()) : nullptr;
    }

    void menuRow(long section, long row)
    {
        auto menu = delegate->menuController();
        menu->didSelectRowAtIndexPath(*menu->tableView(), kit::IndexPath(section, row));
    }
};

} // namespace

int main(int argc, char** argv)
{
    bench::Home home("zorvane-bench-stalls");
    zorvane::ContentServer server(zorvane::demoDataDir());
    if (!server.start())
        return 1;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    kit::platform::installWebSurfaces();
    MeteredApplication qt(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    auto* dispatcher = QAbstractEventDispatcher::instance(qt.thread());
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [] { g_meter.sleep(); });
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [] { g_meter.wake(); });
    kit::RunLoop::main().setPump(std::make_unique<MeteredPump>());

    seedStore(server.hostAndPort());
    kit::Bundle::setMainForTesting(ZORVANE_RESOURCES_DIR,
                                   kit::InfoDictionary(
                                       { { "ZFRootHostname", server.hostAndPort() }, { "ZFRootHostIsHTTPS", false } }));
    bench::printMachine("at the start");

    Walk walk;
    std::unique_ptr<kit::platform::WindowPresenter> presenter;
    {
        // The launch: everything before the window's first frame is one
        // stretch the reader waits through.
        g_meter.startStep();
        g_meter.wake();
        const double start = bench::now();
        kit::platform::configureScreen({ .scale = 2 });
        auto app = ZFApplication::make();
        kit::Application::setShared(app);
        walk.delegate = std::make_shared<ZFAppDelegate>();
        app->setDelegate(walk.delegate);
        app->launch({});
        walk.window = app->keyWindow();
        presenter = std::make_unique<kit::platform::WindowPresenter>(walk.window);
        const kit::Size points = walk.window->bounds().size;
        presenter->resize(int(points.width), int(points.height));
        kit::platform::warmUpAfterFirstFrame(*presenter);
        presenter->show();
        app->becomeActive();
        std::printf("launch: the window shown %.1f ms after the launch began\n", (bench::now() - start) * 1000);
        walk.step(
            "launch, to the dashboard's feeds", [] {}, 4.0);
    }
    auto& d = *walk.delegate;

    walk.step("dashboard", [&] { d.switchToControllerForItem(ZFMenuItemDashboard, true); });
    walk.step(
        "menu", [&] { d.sideMenuViewController()->presentLeftMenuViewController(); }, 2.0);
    walk.step(
        "comics grid", [&] { walk.menuRow(0, ZFMenuItemComics); }, 2.0);

    auto comics = walk.top<ZFComicsViewController>(d.comicsController());
    if (!comics || !comics->collectionView())
        return 1;
    walk.step("comics grid scrolled", [&] {
        auto grid = comics->collectionView();
        for (int i = 0; i < 60; ++i) {
            grid->setContentOffset({ 0, grid->contentOffset().y + 20 });
            walk.run(0.016);
        }
    });
    comics->collectionView()->setContentOffset({ 0, 0 });
    walk.step("a month", [&] { comics->didSelectItemAtIndexPath(*comics->collectionView(), kit::IndexPath(1, 0)); });
    auto month = walk.top<ZFComicsViewController>(d.comicsController());
    if (!month || month == comics)
        return 1;
    walk.step("comic viewer", [&] {
        month->collectionView()->layoutIfNeeded();
        month->didSelectItemAtIndexPath(*month->collectionView(), kit::IndexPath(0, 0));
    });
    auto viewer = walk.top<ZFPhotoBrowser>(d.comicsController());
    if (!viewer)
        return 1;
    walk.step("comic viewer, previous", [&] { walk.tap(viewer->previousButtonItem()->customView()); });
    walk.step("comic viewer, next", [&] { walk.tap(viewer->nextButtonItem()->customView()); });
    walk.step("comic viewer, random", [&] { walk.tap(viewer->randomButton()); });
    walk.step("comic viewer, favourite", [&] { walk.tap(viewer->favoriteButton()); });
    walk.step("comic viewer, done", [&] { walk.tap(viewer->doneButton()); });

    walk.step("shorts list", [&] {
        d.sideMenuViewController()->presentLeftMenuViewController();
        walk.run(0.8);
        walk.menuRow(0, ZFMenuItemShorts);
    });
    auto shorts = walk.top<ZFShortsViewController>(d.shortsController());
    if (!shorts)
        return 1;
    walk.step(
        "a short's player page (the first web view)",
        [&] { shorts->didSelectRowAtIndexPath(*shorts->tableView(), kit::IndexPath(0, 0)); }, 8.0);
    walk.step("back to the shorts list", [&] { d.shortsController()->popViewController(true); });

    walk.step("news list", [&] {
        d.sideMenuViewController()->presentLeftMenuViewController();
        walk.run(0.8);
        walk.menuRow(0, ZFMenuItemNews);
    });
    auto news = walk.top<ZFNewsViewController>(d.newsController());
    if (!news)
        return 1;
    kit::IndexPath videoPost(0, 0);
    {
        auto list = news->fetchedResultsController();
        for (size_t s = 0; list && s < std::min<size_t>(list->sections().size(), 6); ++s)
            for (size_t r = 0; r < list->sections()[s].numberOfObjects(); ++r) {
                auto item = std::dynamic_pointer_cast<FeedItem>(
                    list->objectAtIndexPath(kit::store::IndexPath { s, r }));
                if (item && item->content().value_or("").find("<iframe") != std::string::npos) {
                    videoPost = kit::IndexPath(long(s), long(r));
                    s = list->sections().size();
                    break;
                }
            }
    }
    walk.step(
        "a news post with a video", [&] { news->didSelectRowAtIndexPath(*news->tableView(), videoPost); }, 5.0);
    walk.step("back to the news list", [&] { d.newsController()->popViewController(true); });

    walk.step("settings", [&] {
        d.sideMenuViewController()->presentLeftMenuViewController();
        walk.run(0.8);
        walk.menuRow(1, 0);
    });
    walk.step("settings, done", [&] { d.menuController()->dismissViewController(true); });

    walk.step(
        "about", [&] { walk.menuRow(0, ZFMenuItemAbout); }, 2.0);
    auto about = walk.top<ZFAboutViewController>(d.aboutController());
    if (!about)
        return 1;
    walk.step(
        "the support portal", [&] { kit::SupportDeskClient::shared()->presentSupportPortal(about); }, 3.0);
    walk.step("the support portal, closed", [&] { about->dismissViewController(true); });

    walk.step(
        "a server notice",
        [&] {
            kit::UserDefaults::standard().setString(kLastRespondedNoticeKey, "");
            d.setCurrentQMBNotification(std::nullopt);
            d.updateCurrentQMBNotificationWithCompletion(
                [&d](bool, std::optional<kit::Error>) { d.displayNewQMBNotificationIfNeeded(); });
        },
        3.0);
    walk.step("the notice answered", [&] {
        if (auto alert = d.currentQMBNotificationAlertView())
            alert->dismissWithClickedButtonIndex(0, true);
    });

    walk.step("dashboard again", [&] {
        d.sideMenuViewController()->presentLeftMenuViewController();
        walk.run(0.8);
        walk.menuRow(0, ZFMenuItemDashboard);
    });
    walk.step(
        "a random comic on shake", [&] { kit::Application::shared()->shake(); }, 2.0);
    walk.step("the random comic closed", [&] {
        if (auto shown = walk.top<ZFPhotoBrowser>(d.comicsController()))
            shown->doneButtonPressed();
        d.switchToControllerForItem(ZFMenuItemDashboard, true);
    });

    // The reader turns the dramatic setting on, which has the particle
    // renderer made ahead, as the settings screen does.
    walk.step(
        "the dramatic setting on",
        [&] {
            kit::UserDefaults::standard().setBool("DRAMATIC_RANDOM_COMIC", true);
            d.prepareSpaceScene();
        },
        3.0);
    walk.step(
        "the space scene", [&] { kit::Application::shared()->shake(); }, 90.0,
        [&] { return !d.galacticModeActive() && !d.eaglView(); });
    walk.step("after the space scene", [&] {
        if (auto shown = walk.top<ZFPhotoBrowser>(d.comicsController()))
            shown->doneButtonPressed();
        d.switchToControllerForItem(ZFMenuItemDashboard, true);
    });

    walk.step(
        "trembling mode", [&] { d.enableSeizureMode(); }, 3.0);
    walk.step("trembling mode off", [&] { d.disableSeizureMode(); });
    walk.step("back to the dashboard", [&] { d.switchToControllerForItem(ZFMenuItemDashboard, true); });

    double worst = 0;
    std::string worstStep;
    for (const auto& [name, ms] : walk.steps)
        if (ms > worst) {
            worst = ms;
            worstStep = name;
        }
    bench::printMachine("at the end");
    std::printf("worst of every step (%s): %.1f ms: ratio %.3f to the 100-ms limit\n", worstStep.c_str(), worst,
                worst / kLimitMs);
    std::fflush(stdout);

    presenter.reset();
    kit::RunLoop::main().setPump(nullptr);
    kit::Application::setShared(nullptr);
    // The web engine's processes and threads end with the process.
    std::_Exit(0);
}
