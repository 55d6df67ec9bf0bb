// The whole space scene on the real clock, offscreen at scale 2, from the
// shake to the end of its restore, in one run of the real application.
// Measures, each against its target:
//   - wall time divided by the scene's nominal 33 s (target 0.95 to 1.05);
//   - frames drawn per second while it runs (at least 55);
//   - the main thread's work per 0.01-s tick: CPU time over the scene per
//     tick, and the median and worst busy stretch between two waits of the
//     run loop (median at most 5 ms, worst at most 16 ms);
//   - the worst main-thread stall from the shake on, the shake included
//     (at most 100 ms).

#include "SceneRun.h"

#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Application.h"

int main(int argc, char** argv)
{
    bench::App run(argc, argv, "zorvane-bench-space");
    // The reader turns the dramatic setting on in Settings, which has the
    // particle renderer made ahead.
    kit::UserDefaults::standard().setBool("DRAMATIC_RANDOM_COMIC", true);
    run.delegate->prepareSpaceScene();
    // The launch settles (and the particle renderer is made).
    run.runUntil([] { return false; }, 3.0);

    const double loadBefore = bench::loadAverage();
    run.pump->record(true);
    const long framesBefore = run.frames();
    const double cpuBefore = bench::threadCpu();
    const double start = bench::now();
    kit::Application::shared()->shake();
    if (!run.delegate->galacticModeActive()) {
        std::printf("space scene: the shake started no scene\n");
        return 1;
    }
    double restoreStarted = 0;
    const bool ended = run.runUntil(
        [&] {
            if (!restoreStarted && !run.delegate->galacticModeActive())
                restoreStarted = bench::now();
            return !run.delegate->galacticModeActive() && !run.delegate->eaglView();
        },
        120);
    const double wall = bench::now() - start;
    const double cpu = bench::threadCpu() - cpuBefore;
    const long frames = run.frames() - framesBefore;
    run.pump->record(false);
    if (!ended) {
        std::printf("space scene: did not end within 120 s\n");
        return 1;
    }
    const double ticks = (restoreStarted - start) / 0.01;
    const auto& busy = run.pump->busy;
    const double medianMs = bench::percentile(busy, 0.5) * 1000;
    const double worstMs = bench::percentile(busy, 1.0) * 1000;
    // The first stretch holds the shake itself; the rest are the ticks.
    const std::vector<double> ticksOnly(busy.begin() + std::min<std::ptrdiff_t>(1, std::ptrdiff_t(busy.size())),
                                        busy.end());
    const double worstTickMs = bench::percentile(ticksOnly, 1.0) * 1000;
    std::printf("machine load (1-min average) before/after: %.1f / %.1f on %ld cores\n", loadBefore,
                bench::loadAverage(), sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("space scene wall time: %.2f s against the nominal 33 s: ratio %.3f (target 0.95-1.05)\n", wall,
                wall / 33.0);
    std::printf("space scene frames drawn: %.1f per second: ratio %.3f to the 55 target (at least 1)\n",
                double(frames) / wall, double(frames) / wall / 55.0);
    std::printf("space scene main-thread CPU per 0.01-s tick: %.2f ms: ratio %.3f to the 5 ms target\n",
                cpu / ticks * 1000, cpu / ticks * 1000 / 5.0);
    std::printf("space scene main-thread busy stretch median: %.2f ms: ratio %.3f to the 5 ms target\n", medianMs,
                medianMs / 5.0);
    std::printf("space scene worst main-thread busy stretch after the shake: %.1f ms: ratio %.3f to the 16 ms target\n",
                worstTickMs, worstTickMs / 16.0);
    std::printf("space scene worst main-thread stall, the shake included: %.1f ms: ratio %.3f to the 100 ms limit\n",
                worstMs, worstMs / 100.0);
    std::fflush(stdout);
    return 0;
}
