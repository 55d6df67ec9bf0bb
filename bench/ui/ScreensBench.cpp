// Frames of ordinary screens at scale 2 with 10,000 items in the store:
// the comic grid while it scrolls (its pictures served by the demo server
// on loopback), the menu's opening and slideshow, and a news post opening
// and then scrolling; then, in a second process of its own, the comic grid
// again with 100,000 items. A frame is what the desktop window asks for on
// a refresh: the window's layout and composite. Each screen prints its
// median and worst frame against the 16.7-ms budget of one refresh
// (targets: median at most 8 ms, worst at most 16.7 ms), and, where a
// frame changes a known set of pixels, against a floor measured frame by
// frame in the same run (bench/support/FrameFloors.h): the raw QPainter
// cost of those pixels on this machine, with `ratio` = frame / floor
// (target at most 1.5). The machine and its load come first.

#include "../effects/SceneRun.h"

#include "bench/support/DemoPictures.h"
#include "bench/support/FrameFloors.h"
#include "bench/support/Machine.h"
#include "bench/support/SeedItems.h"

#include "app/comics/ZFComicsViewController.h"
#include "app/news/ZFNewsDetailViewController.h"
#include "app/news/ZFNewsViewController.h"
#include "app/shell/ZFMenuViewController.h"
#include "app/screenbase/ZFNavigationController.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/richtext/RichTextView.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/SideMenuViewController.h"
#include "kit/ui/TableView.h"
#include "tools/contentserver/ContentServer.h"

#include <cstring>
#include <ctime>

#include <sys/wait.h>

namespace {

constexpr int kItems = 10'000;
constexpr int kManyItems = 100'000;
// Given to the second process: the grid alone, with this many items.
constexpr const char* kGridOnlyFlag = "--grid-only-items";
constexpr double kBudgetMs = 1000.0 / 60.0;
constexpr double kScale = 2;
constexpr double kFloorTarget = 1.5;

// The newest news post, the one the benchmark opens: as a post of the
// site is made (two authors with their pictures, a picture from the server,
// links), but long enough to scroll through several screens.
void setLongPost(FeedItem& item, const std::string& server)
{
    item.setTitle("A Long Post With Pictures");
    item.setAuthorName("Mira Quell" + std::string(FeedItem::kAuthorSeparator) + "Tobin Ash");
    std::string body = "<p>The first paragraph, before the picture.</p><img src=\"http://" + server
        + "/images/news/news-01.png\" width=\"480\" height=\"270\"/>";
    for (int p = 0; p < 30; ++p) {
        body += "<p>Paragraph " + std::to_string(p)
            + ": Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut "
              "labore et dolore magna aliqua. Read <a href=\"https://zorvane.example/comics\">the archive</a> "
              "or <a href=\"#notes\">the notes</a>.</p>";
        if (p % 10 == 9)
            body += "<div><br></div><img src=\"http://" + server + "/images/news/news-0" + std::to_string(4 + p / 10)
                + ".png\" width=\"480\" height=\"270\"/>";
    }
    body += "<p><a name=\"notes\"></a>Notes: the end of the post.</p>";
    item.setContent(body);
}

void seedStore(const std::string& server, int items)
{
    const std::vector<std::string> pictures = bench::demoComicPictures();
    bench::seedItems(items, 3600.0, [&](FeedItem& item, int i, std::time_t created) {
        if (i == items - 1)
            setLongPost(item, server);
        else if (i % 10 == 9)
            item.setContent("<p>News " + std::to_string(i)
                            + ": a post of a few paragraphs.</p>"
                              "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor.</p>"
                              "<p>Ut enim ad minim veniam, quis nostrud exercitation ullamco laboris.</p>");
        else
            item.setContent("<p>Item " + std::to_string(i) + "</p>");
        item.setThumb("http://" + server + "/images/comics/" + pictures[size_t(i) % pictures.size()]);
        std::tm month {};
        gmtime_r(&created, &month);
        item.setSectionTitle(std::to_string((month.tm_year + 1900) * 100 + month.tm_mon + 1));
    });
    kit::UserDefaults::standard().setString("LAST_RESPONDED_QMB_NOTIFICATION", "zorvane-notice-2");
    kit::UserDefaults::standard().synchronize();
}

// One frame as the desktop window asks for it, timed.
double frameMs(bench::App& run)
{
    run.window->setNeedsRedraw();
    const double start = bench::now();
    run.window->render();
    return (bench::now() - start) * 1000;
}

// Prints a screen's frames against the refresh's budget and, when given,
// against the floors of the same frames (`floors[i]` belongs to
// `frames[i]`).
void report(const std::string& name, const std::vector<double>& frames, const std::vector<double>& floors = {})
{
    const char* screen = name.c_str();
    const double median = bench::percentile(frames, 0.5);
    const double worst = bench::percentile(frames, 1.0);
    long over = 0;
    for (double f : frames)
        over += f > kBudgetMs;
    std::printf("%s: %zu frames, median %.2f ms: ratio %.3f to the 16.7-ms budget (target at most 0.48)\n", screen,
                frames.size(), median, median / kBudgetMs);
    std::printf("%s: worst %.2f ms: ratio %.3f to the 16.7-ms budget (target at most 1); %ld frames over it\n", screen,
                worst, worst / kBudgetMs, over);
    if (floors.size() != frames.size() || floors.empty())
        return;
    const double floorMedian = bench::percentile(floors, 0.5);
    const double floorWorst = bench::percentile(floors, 1.0);
    std::printf("%s: floor median %.2f ms, worst %.2f ms; ratio %.2f median to median, %.2f worst to worst (target at "
                "most %.1f)%s\n",
                screen, floorMedian, floorWorst, median / floorMedian, worst / floorWorst, kFloorTarget,
                floorMedian > kBudgetMs / 2 ? "; the floor itself is over the 8-ms median" : "");
}

// A copy of the window's last frame, for a floor to work on.
QImage lastFrame(bench::App& run)
{
    return run.window->render().copy();
}

// The floor of the frame just drawn when `scrolled` moved its content up
// by `dy` points since the frame before, `before` a copy of that frame:
// its pixels moved in place and the new strip copied in from the frame.
double scrollFloor(bench::App& run, QImage& before, const kit::View& scrolled, double dy)
{
    const QRect area = bench::deviceRect(scrolled, kScale) & before.rect();
    const QImage content = run.window->render().copy(area);
    const double ms = bench::scrollFloorMs(before, area, int(std::lround(dy * kScale)), content);
    before = run.window->render().copy();
    return ms;
}

// Lets the run loop turn for `seconds` of real time (timers, animations,
// pictures arriving).
void pump(bench::App& run, double seconds)
{
    run.runUntil([] { return false; }, seconds);
}

// The comic grid, scrolled down by a finger's pace a frame and back.
bool scrollGrid(bench::App& run, const std::string& name)
{
    run.delegate->switchToControllerForItem(ZFMenuItemComics, false);
    pump(run, 1.0);
    auto comics = std::dynamic_pointer_cast<ZFComicsViewController>(
        run.delegate->comicsController()->viewControllers().front());
    auto grid = comics ? comics->collectionView() : nullptr;
    if (!grid)
        return false;
    std::vector<double> frames, floors;
    frameMs(run);
    QImage before = lastFrame(run);
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 240; ++i) {
            const double step = pass == 0 ? 12 : -12;
            const double from = grid->contentOffset().y;
            grid->setContentOffset({ 0, std::max(0.0, from + step) });
            pump(run, 0.004);
            frames.push_back(frameMs(run));
            floors.push_back(scrollFloor(run, before, *grid, grid->contentOffset().y - from));
        }
    }
    report(name, frames, floors);
    return true;
}

// Lets the launch's feeds and pictures arrive, then says how busy the
// machine is.
void settle(bench::App& run)
{
    pump(run, 2.0);
    bench::printMachine("after the launch settled");
}

// The grid alone with `items` in the store, in this process.
int gridOnly(int argc, char** argv, int items)
{
    zorvane::ContentServer server(zorvane::demoDataDir());
    if (!server.start())
        return 1;
    bench::App run(
        argc, argv, "zorvane-bench-screens-many", [&] { seedStore(server.hostAndPort(), items); }, false);
    settle(run);
    const bool ok = scrollGrid(run, "comic grid scrolling, " + std::to_string(items) + " items");
    std::fflush(stdout);
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], kGridOnlyFlag) == 0)
        return gridOnly(1, argv, std::atoi(argv[2]));
    int status = 0;
    {
        zorvane::ContentServer server(zorvane::demoDataDir());
        if (!server.start())
            return 1;
        bench::App run(
            argc, argv, "zorvane-bench-screens", [&] { seedStore(server.hostAndPort(), kItems); }, false);
        settle(run);

        if (!scrollGrid(run, "comic grid scrolling"))
            return 1;

        // The menu opening, drawn frame by frame as the window does: its
        // first frames draw the menu's rows and slides for the first time.
        // Its floor: the content's picture (the window as it was) and the
        // menu's, each drawn with its transform and opacity of the frame.
        auto side = run.delegate->sideMenuViewController();
        auto content = side->contentContainerView();
        auto menuView = side->menuContainerView();
        frameMs(run);
        const QImage contentPicture = run.window->render().copy(bench::deviceRect(*content, kScale));
        side->presentLeftMenuViewController();
        const QImage menuPicture = bench::pictureOf(*menuView, kScale);
        QImage canvas = lastFrame(run);
        auto layer = [](const QImage& picture, const kit::View& view) {
            return bench::Layer { &picture,
                                  view.presentationBounds().toQRectF(),
                                  bench::deviceTransform(view, kScale),
                                  bench::drawnOpacity(view),
                                  {} };
        };
        std::vector<double> opening, openingFloors;
        const double menuOpenEnd = bench::now() + 1;
        while (bench::now() < menuOpenEnd) {
            pump(run, 0.012);
            opening.push_back(frameMs(run));
            openingFloors.push_back(
                bench::layersFloorMs(canvas, { layer(contentPicture, *content), layer(menuPicture, *menuView) }));
        }
        report("menu opening", opening, openingFloors);

        // The menu open over its slideshow, for 12 s (a slide cross-fade).
        // Its floor: the slides shown, each drawn scaled and faded as in
        // the frame over a window-sized image.
        auto menu = std::dynamic_pointer_cast<ZFMenuViewController>(side->leftMenuViewController());
        if (!menu || !menu->slideshowView())
            return 1;
        std::vector<double> frames, floors;
        const double slideshowEnd = bench::now() + 12;
        while (bench::now() < slideshowEnd) {
            pump(run, 0.012);
            frames.push_back(frameMs(run));
            const QRect clip = bench::deviceRect(*menu->slideshowView(), kScale);
            std::vector<bench::Layer> slides;
            for (const auto& sub : menu->slideshowView()->subviews()) {
                auto slide = std::dynamic_pointer_cast<kit::ImageView>(sub);
                if (!slide || slide->isHidden() || !slide->image())
                    continue;
                slides.push_back({ &slide->image()->qimage(),
                                   slide->imageRectForBounds(slide->presentationBounds()).toQRectF(),
                                   bench::deviceTransform(*slide, kScale), bench::drawnOpacity(*slide), clip });
            }
            floors.push_back(bench::layersFloorMs(canvas, slides));
        }
        report("menu slideshow", frames, floors);

        // A news post: the row tapped, the post pushed, then scrolled.
        // The news list is on screen, drawn as the window does, before the
        // reader taps its first row.
        run.delegate->switchToControllerForItem(ZFMenuItemNews, false);
        const double listEnd = bench::now() + 1.0;
        while (bench::now() < listEnd) {
            pump(run, 0.012);
            frameMs(run);
        }
        auto news = std::dynamic_pointer_cast<ZFNewsViewController>(
            run.delegate->newsController()->viewControllers().front());
        if (!news)
            return 1;
        frames.clear();
        // The tap's own work (the post's page made and pushed) and the first
        // frame after it are one stretch of the main thread for the reader.
        const double tapped = bench::now();
        news->didSelectRowAtIndexPath(*news->tableView(), kit::IndexPath(0, 0));
        const double tapMs = (bench::now() - tapped) * 1000;
        pump(run, 0.0);
        const double firstFrameMs = frameMs(run);
        std::printf("news post opening: tap %.2f ms, then first frame %.2f ms: ratio %.3f to the 100-ms limit of a "
                    "main-thread stall (target at most 1)\n",
                    tapMs, firstFrameMs, (tapMs + firstFrameMs) / 100.0);
        frames.push_back(firstFrameMs);
        const double openEnd = bench::now() + 1.0;
        while (bench::now() < openEnd) {
            pump(run, 0.012);
            frames.push_back(frameMs(run));
        }
        report("news post opening", frames);

        // The post scrolled down by a finger's pace a frame to its end and
        // back to the top: each link and picture comes into sight once.
        auto page = std::dynamic_pointer_cast<ZFNewsDetailViewController>(
            run.delegate->newsController()->viewControllers().back());
        auto post = page ? page->contentView() : nullptr;
        if (!post)
            return 1;
        frames.clear();
        floors.clear();
        frameMs(run);
        QImage before = lastFrame(run);
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < 300; ++i) {
                const double step = pass == 0 ? 12 : -12;
                const double from = post->contentOffset().y;
                post->setContentOffset(post->clampedOffset({ 0, from + step }));
                pump(run, 0.004);
                frames.push_back(frameMs(run));
                floors.push_back(scrollFloor(run, before, *post, post->contentOffset().y - from));
            }
        }
        report("news post scrolling", frames, floors);
        std::fflush(stdout);
    }

    // The grid with 100,000 items, in a fresh process (one application per
    // process).
    const pid_t child = fork();
    if (child == 0) {
        const std::string count = std::to_string(kManyItems);
        execl("/proc/self/exe", argv[0], kGridOnlyFlag, count.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return 1;
    return WEXITSTATUS(status);
}
