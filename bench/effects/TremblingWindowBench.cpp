// The trembling window for 10 s on the real clock, offscreen at scale 2:
// the process's CPU time as a share of one core, against the 15% target,
// and the same 10 s with the window still as the floor.

#include "SceneRun.h"

int main(int argc, char** argv)
{
    bench::App run(argc, argv, "zorvane-bench-tremble");
    run.runUntil([] { return false; }, 3.0);
    const double seconds = 10;

    const double loadBefore = bench::loadAverage();
    double cpu = bench::processCpu();
    double wall = bench::now();
    run.runUntil([] { return false; }, seconds);
    const double stillShare = (bench::processCpu() - cpu) / (bench::now() - wall);

    run.delegate->enableSeizureMode();
    const long framesBefore = run.frames();
    cpu = bench::processCpu();
    wall = bench::now();
    run.runUntil([] { return false; }, seconds);
    const double elapsed = bench::now() - wall;
    const double share = (bench::processCpu() - cpu) / elapsed;
    const long frames = run.frames() - framesBefore;
    run.delegate->disableSeizureMode();

    std::printf("machine load (1-min average) before/after: %.1f / %.1f on %ld cores\n", loadBefore,
                bench::loadAverage(), sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("still window: %.1f%% of one core (floor)\n", stillShare * 100);
    std::printf("trembling window: %.1f%% of one core, %.1f frames a second: ratio %.3f to the 15%% target\n",
                share * 100, double(frames) / elapsed, share / 0.15);
    std::fflush(stdout);
    return 0;
}
