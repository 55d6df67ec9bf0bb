// The trembling window for 10 s on the real clock at scale 2, before and
// after a web page has been shown in the window: the process's CPU time as
// a share of one core, against the 15% target, with the same 10 s with the
// window still for comparison. A trembling frame changes every pixel of
// the desktop window: its floor is the raw QPainter cost of that, the
// window's finished image drawn turned (as the frame turns it) into an
// image of the desktop window's size, per frame shown; `ratio` is the
// share over the floor's share. Runs on Qt's offscreen platform unless
// QT_QPA_PLATFORM names another (xcb under Xvfb: the desktop's path).

#include "SceneRun.h"

#include "app/effects/ZFSeizureMode.h"
#include "kit/foundation/Random.h"
#include "kit/platform/WebSurfaces.h"
#include "kit/web/WebView.h"

#include <QPainter>
#include <QPolygonF>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kSeconds = 10;
constexpr double kTarget = 0.15;

// The widget pixels surely under a picture turned by `place`: the upright
// rectangle inside its corners.
QRect inside(const QTransform& place, const QRectF& picture)
{
    const QPolygonF turned = place.map(QPolygonF(picture));
    QList<double> xs, ys;
    for (int i = 0; i < 4; ++i) {
        xs << turned[i].x();
        ys << turned[i].y();
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    return QRect(QPoint(int(std::ceil(xs[1])) + 1, int(std::ceil(ys[1])) + 1),
                 QPoint(int(std::floor(xs[2])) - 2, int(std::floor(ys[2])) - 2));
}

// The floor of `frames` trembling frames: each turned as a tick turns it,
// the window's image drawn into an image of the desktop window's size and
// the corners it leaves filled black, in milliseconds.
double floorMs(bench::App& run, long frames)
{
    const QImage& image = run.window->render();
    auto& presenter = *run.presenter;
    const qreal ratio = presenter.devicePixelRatioF();
    QImage widget(QSize(int(presenter.width() * ratio), int(presenter.height() * ratio)), QImage::Format_RGB32);
    widget.setDevicePixelRatio(ratio);
    const kit::Rect b = run.window->bounds();
    const kit::Point c = run.window->center();
    double total = 0;
    for (long i = 0; i < frames; ++i) {
        const QTransform turn = ZFSeizureMode::transformForRandom(kit::random32()).toQTransform();
        const double start = bench::now();
        QPainter p(&widget);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QTransform place = QTransform::fromTranslate(c.x, c.y) * turn
            * QTransform::fromScale(presenter.zoom(), presenter.zoom())
            * QTransform::fromTranslate(presenter.origin().x(), presenter.origin().y());
        const QRectF picture(-b.width() / 2, -b.height() / 2, b.width(), b.height());
        p.setClipRegion(QRegion(QRect(0, 0, presenter.width(), presenter.height())) - QRegion(inside(place, picture)));
        p.fillRect(widget.rect(), Qt::black);
        p.setClipping(false);
        p.translate(presenter.origin());
        p.scale(presenter.zoom(), presenter.zoom());
        p.setClipRect(QRectF(0, 0, b.width(), b.height()));
        p.translate(c.x, c.y);
        p.setTransform(turn, true);
        p.drawImage(QRectF(-b.width() / 2, -b.height() / 2, b.width(), b.height()), image);
        p.end();
        total += (bench::now() - start) * 1000;
    }
    return total;
}

// Ten seconds of the trembling window, printed against the target and the
// floor.
void tremble(bench::App& run, const char* when)
{
    run.delegate->enableSeizureMode();
    const long framesBefore = run.frames();
    run.qt->paintMs.clear();
    run.qt->recording = true;
    const double cpu = bench::processCpu();
    const double wall = bench::now();
    run.runUntil([] { return false; }, kSeconds);
    const double elapsed = bench::now() - wall;
    const double share = (bench::processCpu() - cpu) / elapsed;
    run.qt->recording = false;
    const long frames = run.frames() - framesBefore;
    run.delegate->disableSeizureMode();
    const double floorShare = floorMs(run, frames) / 1000 / elapsed;
    std::printf("trembling window %s: %.1f%% of one core, %.1f frames a second (frame median %.2f ms): ratio %.3f to "
                "the 15%% target\n",
                when, share * 100, double(frames) / elapsed, bench::percentile(run.qt->paintMs, 0.5), share / kTarget);
    std::printf("trembling window %s: floor %.1f%% of one core: ratio %.2f to the floor (target at most 1.5)\n", when,
                floorShare * 100, floorShare > 0 ? share / floorShare : 0.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    bench::App run(argc, argv, "zorvane-bench-tremble", {}, true, [] { kit::platform::installWebSurfaces(); });
    run.runUntil([] { return false; }, 3.0);
    bench::printMachine("before the still window");

    double cpu = bench::processCpu();
    double wall = bench::now();
    run.runUntil([] { return false; }, kSeconds);
    std::printf("still window: %.1f%% of one core\n", (bench::processCpu() - cpu) / (bench::now() - wall) * 100);

    tremble(run, "before a web page");

    // A web page shown over the window until it has loaded, then closed,
    // as a reader leaves a short's page.
    {
        auto page = kit::WebView::make(run.window->bounds());
        run.window->addSubview(page);
        page->loadHTMLString("<html><body><h1>A page</h1><p>Some text.</p></body></html>", std::nullopt);
        run.runUntil([&] { return !page->isLoading(); }, 20.0);
        run.runUntil([] { return false; }, 2.0);
        page->removeFromSuperview();
    }
    run.runUntil([] { return false; }, 2.0);

    tremble(run, "after a web page");
    bench::printMachine("at the end");
    return 0;
}
