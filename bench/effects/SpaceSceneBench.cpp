// The whole space scene on the real clock, offscreen at scale 2, from the
// shake to the end of its restore, in one run of the real application.
// Measures, each against its target:
//   - wall time divided by the scene's nominal 33 s (target 0.95 to 1.05);
//   - frames drawn per second while it runs and in its first 6 s (at
//     least 55);
//   - the desktop window's frames (the window's composite and the
//     presenter's drawing of it) against a floor measured in the same run:
//     the raw QPainter cost of the pixels a frame of the scene changes, the
//     particle renderer's picture and the turning shield (the screen's
//     picture) drawn into a window-sized image as the frame draws them, and
//     that image drawn into the desktop window's (target: ratio at most
//     1.5);
//   - the main thread's work per 0.01-s tick: CPU time over the scene per
//     tick, and the median and worst busy stretch between two waits of the
//     run loop (median at most 5 ms, worst at most 16 ms);
//   - the worst main-thread stall from the shake on, the shake included
//     (at most 100 ms).

#include "SceneRun.h"

#include "bench/support/FrameFloors.h"

#include "app/effects/EAGLView.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Application.h"

#include <QPainter>

namespace {

// The floor of one frame of the scene: its layers (the sky, the shield)
// drawn into a window-sized image, then that image drawn into the desktop
// window's as the presenter draws it. Milliseconds.
double sceneFloorMs(const std::vector<bench::Layer>& layers, QImage& frame, QImage& widget,
                    const kit::platform::WindowPresenter& presenter, const kit::Size& points)
{
    const double start = bench::now();
    bench::layersFloorMs(frame, layers);
    {
        QPainter p(&widget);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.fillRect(widget.rect(), Qt::black);
        p.translate(presenter.origin());
        p.scale(presenter.zoom(), presenter.zoom());
        p.drawImage(QRectF(0, 0, points.width, points.height), frame);
    }
    return (bench::now() - start) * 1000;
}

} // namespace

int main(int argc, char** argv)
{
    bench::App run(argc, argv, "zorvane-bench-space");
    // The reader turns the dramatic setting on in Settings, which has the
    // particle renderer made ahead.
    kit::UserDefaults::standard().setBool("DRAMATIC_RANDOM_COMIC", true);
    run.delegate->prepareSpaceScene();
    // The launch settles (and the particle renderer is made).
    run.runUntil([] { return false; }, 3.0);

    bench::printMachine("before the scene");
    const double loadBefore = bench::loadAverage();
    run.pump->record(true);
    run.qt->recording = true;
    // The sky and the shield as one frame of the scene shows them, for the
    // floor.
    QImage particles, shield;
    bench::Layer skyLayer, shieldLayer;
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
            // A picture of the particles as the scene shows them, once, for
            // the floor.
            if (auto view = run.delegate->eaglView();
                particles.isNull() && view && bench::now() > start + 3 && !view->renderer().latestImage().isNull()) {
                particles = view->renderer().latestImage().copy();
                skyLayer = { &particles,
                             view->presentationBounds().toQRectF(),
                             bench::deviceTransform(*view, 2),
                             bench::drawnOpacity(*view),
                             {} };
                if (auto s = run.delegate->shieldView(); s && s->image() && !s->isHidden()) {
                    shield = s->image()->qimage();
                    shieldLayer = { &shield,
                                    s->imageRectForBounds(s->presentationBounds()).toQRectF(),
                                    bench::deviceTransform(*s, 2),
                                    bench::drawnOpacity(*s),
                                    {} };
                }
            }
            return !run.delegate->galacticModeActive() && !run.delegate->eaglView();
        },
        120);
    const double wall = bench::now() - start;
    const double cpu = bench::threadCpu() - cpuBefore;
    const long frames = run.frames() - framesBefore;
    run.pump->record(false);
    run.qt->recording = false;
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
    std::printf("machine load (1-min average) before/after the scene: %.1f / %.1f\n", loadBefore, bench::loadAverage());
    std::printf("space scene wall time: %.2f s against the nominal 33 s: ratio %.3f (target 0.95-1.05)\n", wall,
                wall / 33.0);
    std::printf("space scene frames drawn: %.1f per second: ratio %.3f to the 55 target (at least 1)\n",
                double(frames) / wall, double(frames) / wall / 55.0);
    const auto& paintAt = run.qt->paintAt;
    const long early = long(std::count_if(paintAt.begin(), paintAt.end(), [&](double t) { return t < start + 6; }));
    std::printf("space scene frames drawn in its first 6 s: %.1f per second: ratio %.3f to the 55 target (at least "
                "1)\n",
                double(early) / 6, double(early) / 6 / 55.0);
    if (!particles.isNull() && !run.qt->paintMs.empty()) {
        const kit::Size points = run.window->bounds().size;
        QImage frame(run.window->render().size(), QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::black);
        const qreal ratio = run.presenter->devicePixelRatioF();
        QImage widget(QSize(int(run.presenter->width() * ratio), int(run.presenter->height() * ratio)),
                      QImage::Format_RGB32);
        widget.setDevicePixelRatio(ratio);
        std::vector<double> floors;
        for (size_t i = 0; i < run.qt->paintMs.size(); ++i)
            floors.push_back(sceneFloorMs({ skyLayer, shieldLayer }, frame, widget, *run.presenter, points));
        const double median = bench::percentile(run.qt->paintMs, 0.5);
        const double floor = bench::percentile(floors, 0.5);
        std::printf("space scene desktop frames: median %.2f ms, worst %.2f ms; floor median %.2f ms: ratio %.2f "
                    "(target at most 1.5)\n",
                    median, bench::percentile(run.qt->paintMs, 1.0), floor, median / floor);
    }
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
