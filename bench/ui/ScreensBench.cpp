// Frames of ordinary screens at scale 2 with 10,000 items in the store:
// the comic grid while it scrolls (its pictures served by the demo server
// on loopback), the menu's slideshow, and a news post opening and then
// scrolling; then, in a second process of its own, the comic grid again
// with 100,000 items. A frame is what the desktop window asks for on a
// refresh: the window's layout and composite. Each screen prints its
// median and worst frame against the 16.7-ms budget of one refresh
// (targets: median at most 8 ms, worst at most 16.7 ms), with the
// machine's load.

#include "../effects/SceneRun.h"

#include "bench/support/DemoPictures.h"
#include "bench/support/SeedItems.h"

#include "app/comics/ZFComicsViewController.h"
#include "app/news/ZFNewsDetailViewController.h"
#include "app/news/ZFNewsViewController.h"
#include "app/screenbase/ZFNavigationController.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/richtext/RichTextView.h"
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

void report(const std::string& name, const std::vector<double>& frames)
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
    std::vector<double> frames;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 240; ++i) {
            const double step = pass == 0 ? 12 : -12;
            grid->setContentOffset({ 0, std::max(0.0, grid->contentOffset().y + step) });
            pump(run, 0.004);
            frames.push_back(frameMs(run));
        }
    }
    report(name, frames);
    return true;
}

// Lets the launch's feeds and pictures arrive, then says how busy the
// machine is.
void settle(bench::App& run)
{
    pump(run, 2.0);
    std::printf("machine load (1-min average): %.1f on %ld cores\n", bench::loadAverage(),
                sysconf(_SC_NPROCESSORS_ONLN));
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
        run.delegate->sideMenuViewController()->presentLeftMenuViewController();
        std::vector<double> opening;
        const double menuOpenEnd = bench::now() + 1;
        while (bench::now() < menuOpenEnd) {
            pump(run, 0.012);
            opening.push_back(frameMs(run));
        }
        report("menu opening", opening);

        // The menu open over its slideshow, for 12 s (a slide cross-fade).
        std::vector<double> frames;
        const double slideshowEnd = bench::now() + 12;
        while (bench::now() < slideshowEnd) {
            pump(run, 0.012);
            frames.push_back(frameMs(run));
        }
        report("menu slideshow", frames);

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
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < 300; ++i) {
                const double step = pass == 0 ? 12 : -12;
                post->setContentOffset(post->clampedOffset({ 0, post->contentOffset().y + step }));
                pump(run, 0.004);
                frames.push_back(frameMs(run));
            }
        }
        report("news post scrolling", frames);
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
