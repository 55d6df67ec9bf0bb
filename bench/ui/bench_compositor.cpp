// Compositing a full phone screen of typical content (a grid of pictures
// with tilted date labels under a bar) at scale 2, against a floor: QPainter
// drawing the same pictures and texts, with the same transforms, straight
// into an image of the same size. Target: median frame at most 1.5 times
// the floor and under 16 ms.

#include "bench/support/Machine.h"

#include "kit/graphics/TextDrawing.h"
#include "kit/platform/GuiSetup.h"
#include "kit/ui/Compositor.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"

#include <QLinearGradient>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace kit;

namespace {

// Points to pixels: the 320 by 568 point screen becomes a 640 by 1136 image in both paths.
constexpr double kScale = 2;
// Radians for AffineTransform::makeRotation; drawDirect turns it into degrees for QPainter, about
// -6.9.
constexpr double kTilt = -0.12;
constexpr int kColumns = 3;
constexpr int kRows = 5;
// Cells are 100 points square with 5 point gaps, so column c starts at 5 + 105·c; three columns
// end at 320, the screen width.
constexpr double kCell = 100;
constexpr double kGap = 5;
constexpr double kTop = 64;

struct Tile {
    Rect frame;
    std::shared_ptr<Image> picture;
    std::string date;
};

std::vector<Tile> makeTiles()
{
    std::vector<Tile> tiles;
    for (int i = 0; i < kColumns * kRows; ++i) {
        // Each picture is 400 pixels square, larger than the 200 pixel cell at scale 2, so both
        // paths scale it down; tile 2's gradient runs from hue 74 to 164.
        QImage img(400, 400, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&img);
        QLinearGradient g(0, 0, 400, 400);
        g.setColorAt(0, QColor::fromHsv((i * 37) % 360, 180, 230));
        g.setColorAt(1, QColor::fromHsv((i * 37 + 90) % 360, 200, 120));
        p.fillRect(img.rect(), g);
        p.end();
        int r = i / kColumns, c = i % kColumns;
        // Row-major placement below the bar: tile 4 is row 1, column 1, at x 5 + 105 = 110, y 64 +
        // 5 + 105 = 174.
        tiles.push_back({ Rect(kGap + c * (kCell + kGap), kTop + kGap + r * (kCell + kGap), kCell, kCell),
                          Image::fromQImage(img), "March " + std::to_string(i + 1) });
    }
    return tiles;
}

std::shared_ptr<View> makeScreen(const std::vector<Tile>& tiles)
{
    auto root = View::make(Rect(0, 0, 320, 568));
    root->setBackgroundColor(Color::white());
    auto bar = View::make(Rect(0, 0, 320, kTop));
    bar->setBackgroundColor(Color(0.97, 0.97, 0.97));
    root->addSubview(bar);
    for (const auto& t : tiles) {
        auto cell = View::make(t.frame);
        auto picture = ImageView::make(Rect(0, 0, kCell, kCell));
        // Aspect fill with clipping keeps each square picture inside its square cell, matching the
        // clip rect in drawDirect.
        picture->setContentMode(ContentMode::ScaleAspectFill);
        picture->setClipsToBounds(true);
        picture->setImage(t.picture);
        cell->addSubview(picture);
        auto label = Label::make(Rect(6, 70, 88, 20));
        label->setText(t.date);
        label->setFont(Font::named("CreativeBlock BB", 14));
        label->setTextColor(Color::black());
        label->setBackgroundColor(Color::white());
        label->setTextAlignment(TextAlignment::Center);
        label->setTransform(AffineTransform::makeRotation(kTilt));
        cell->addSubview(label);
        root->addSubview(cell);
    }
    return root;
}

// The same picture drawn by hand.
void drawDirect(QImage& into, const std::vector<Tile>& tiles)
{
    // Matches the root view's white background and clears the previous frame, as the same image is
    // reused on every iteration.
    into.fill(Qt::white);
    QPainter p(&into);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    p.scale(kScale, kScale);
    p.fillRect(QRectF(0, 0, 320, kTop), QColor::fromRgbF(0.97f, 0.97f, 0.97f));
    TextStyle style { .font = Font::named("CreativeBlock BB", 14),
                      .color = Color::black(),
                      .alignment = TextAlignment::Center };
    for (const auto& t : tiles) {
        // The outer save keeps each tile's translation from adding up into the next one; the inner
        // one limits the clip to the picture.
        p.save();
        p.translate(t.frame.x(), t.frame.y());
        p.save();
        p.setClipRect(QRectF(0, 0, kCell, kCell));
        p.drawImage(QRectF(0, 0, kCell, kCell), t.picture->qimage());
        p.restore();
        // 50, 80 is the centre of the label frame 6, 70, 88, 20, so the rotation turns about that
        // centre and the white fill below covers the label's own rectangle.
        p.translate(50, 80);
        p.rotate(kTilt * 180 / 3.14159265358979);
        p.fillRect(QRectF(-44, -10, 88, 20), Qt::white);
        // Measuring at the 88 point width and offsetting by half the height centres the text
        // vertically about the rotation point.
        Size used = TextDrawing::measure(AttributedString(t.date), style, 88);
        TextDrawing::draw(p, AttributedString(t.date), style, Rect(-44, -used.height / 2, 88, used.height));
        p.restore();
    }
}

// Sorts a copy; with an even count it returns the upper middle value, e.g. index 100 of 200. The
// vector must not be empty.
double medianMs(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template<typename F>
double timeMs(F f)
{
    auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_CompositePhoneScreen(benchmark::State& state)
{
    platform::ensureGuiApplication();
    auto tiles = makeTiles();
    auto screen = makeScreen(tiles);
    // Layout is done before the timed loop, which then measures rendering.
    screen->layoutIfNeeded();
    QImage direct(int(320 * kScale), int(568 * kScale), QImage::Format_ARGB32_Premultiplied);

    // Warm both paths (font caches, glyph rasterisation) before measuring.
    for (int i = 0; i < 5; ++i) {
        drawDirect(direct, tiles);
        benchmark::DoNotOptimize(Compositor::renderTree(*screen, kScale));
    }
    // To look at what is measured: ZORVANE_BENCH_SNAPSHOT=<dir> keeps both
    // pictures as PNG files there.
    if (const char* dir = std::getenv("ZORVANE_BENCH_SNAPSHOT")) {
        Compositor::renderTree(*screen, kScale).save(QString(dir) + "/compositor.png");
        direct.save(QString(dir) + "/direct.png");
    }
    std::vector<double> ours, floor;
    for (auto _ : state) {
        // Interleaved, so both see the same machine load.
        floor.push_back(timeMs([&] { drawDirect(direct, tiles); }));
        ours.push_back(timeMs([&] { benchmark::DoNotOptimize(Compositor::renderTree(*screen, kScale)); }));
    }
    double m = medianMs(ours), f = medianMs(floor);
    state.counters["median_ms"] = m;
    state.counters["floor_ms"] = f;
    state.counters["ratio"] = m / f;
    // 1 only when both parts of the target hold: within 1.5 times the floor and under 16 ms.
    state.counters["meets_target"] = (m <= 1.5 * f && m < 16.0) ? 1 : 0;
    std::printf("compositor median %.2f ms, floor %.2f ms, ratio %.2f (target <= 1.5 and < 16 ms): %s\n", m, f, m / f,
                (m <= 1.5 * f && m < 16.0) ? "met" : "NOT met");
}

} // namespace

BENCHMARK(BM_CompositePhoneScreen)->Iterations(200)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv)
{
    bench::printMachine();
    benchmark::Initialize(&argc, argv);
    // Unknown flags end the run with status 1 instead of being ignored.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
