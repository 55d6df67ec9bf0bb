#pragma once

// Floors for the frames of a screen, measured in the same run as the
// frames: the raw QPainter cost, on this machine, of the pixels a frame
// must change, in the same image format and at the same scale as the
// window's frame (ARGB32 premultiplied, a window-sized image).
//   - a scroll: the window's pixels inside the scrolled view moved by the
//     scroll, and the strip that comes into sight drawn from a picture of
//     what is there;
//   - layers that move, scale or fade (slides, a menu opening): each
//     layer's picture drawn with its transform and opacity over the image.
// A frame's `ratio` is its time over its floor.

#include "kit/ui/Compositor.h"
#include "kit/ui/View.h"

#include <QImage>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace bench {

// Where `view`'s bounds coordinates land in its window's frame at `scale`,
// as the compositor places them (presentation state, about each centre).
inline QTransform deviceTransform(const kit::View& view, double scale)
{
    std::vector<const kit::View*> chain;
    for (const kit::View* v = &view; v; v = v->superview().get())
        chain.push_back(v);
    const kit::View& root = *chain.back();
    const kit::Rect rb = root.presentationBounds();
    QTransform m = QTransform::fromTranslate(-rb.x(), -rb.y()) * QTransform::fromScale(scale, scale);
    for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) {
        const kit::View& v = **it;
        const kit::Rect b = v.presentationBounds();
        const kit::Point c = v.presentationCenter();
        m = QTransform::fromTranslate(-b.width() / 2 - b.x(), -b.height() / 2 - b.y())
            * v.presentationTransform().toQTransform() * QTransform::fromTranslate(c.x, c.y) * m;
    }
    return m;
}

// The opacity `view` is drawn with: its own alpha times its ancestors'.
inline double drawnOpacity(const kit::View& view)
{
    double opacity = 1;
    for (const kit::View* v = &view; v; v = v->superview().get())
        opacity *= v->presentationAlpha();
    return opacity;
}

// The device rectangle of `view`'s bounds in the window's frame.
inline QRect deviceRect(const kit::View& view, double scale)
{
    return deviceTransform(view, scale).mapRect(view.presentationBounds().toQRectF()).toAlignedRect();
}

inline double elapsedMs(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// The floor of one scroll step: the rows of `area` (device pixels of a
// window-sized `image`) moved by `dy` (positive: the content moved up),
// then the strip that comes into sight copied in from `content`, a picture
// of the area as it now is. Returns milliseconds.
inline double scrollFloorMs(QImage& image, const QRect& area, int dy, const QImage& content)
{
    const QRect a = area & image.rect();
    const auto start = std::chrono::steady_clock::now();
    const int shift = std::clamp(dy, -a.height(), a.height());
    const int rows = a.height() - std::abs(shift);
    const size_t bytes = size_t(a.width()) * 4;
    if (shift > 0) {
        for (int y = 0; y < rows; ++y)
            std::memmove(image.scanLine(a.top() + y) + a.left() * 4,
                         image.constScanLine(a.top() + y + shift) + a.left() * 4, bytes);
    } else if (shift < 0) {
        for (int y = rows - 1; y >= 0; --y)
            std::memmove(image.scanLine(a.top() + y - shift) + a.left() * 4,
                         image.constScanLine(a.top() + y) + a.left() * 4, bytes);
    }
    const QRect strip = shift >= 0 ? QRect(a.left(), a.bottom() - shift + 1, a.width(), shift)
                                   : QRect(a.left(), a.top(), a.width(), -shift);
    if (!strip.isEmpty()) {
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(strip.topLeft(), content, strip.translated(-a.topLeft()));
    }
    return elapsedMs(start);
}

// One layer of a frame: a picture drawn with a device transform and an
// opacity, clipped to a device rectangle.
struct Layer {
    const QImage* picture { nullptr };
    QRectF target;
    QTransform transform;
    double opacity { 1 };
    QRect clip;
};

// The floor of a frame made of layers: each drawn smoothly, in order, over
// the window-sized `image`. Returns milliseconds.
inline double layersFloorMs(QImage& image, const std::vector<Layer>& layers)
{
    const auto start = std::chrono::steady_clock::now();
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const Layer& layer : layers) {
        if (!layer.picture || layer.opacity <= 0.01)
            continue;
        p.setClipRect(layer.clip.isNull() ? image.rect() : layer.clip);
        p.setTransform(layer.transform);
        p.setOpacity(layer.opacity);
        p.drawImage(layer.target, *layer.picture);
    }
    p.end();
    return elapsedMs(start);
}

// A picture of `view` and its subviews as they are now at `scale`, with
// transparent pixels where nothing is drawn (untimed; for a layer).
inline QImage pictureOf(const kit::View& view, double scale)
{
    return kit::Compositor::renderTree(view, scale, true);
}

} // namespace bench
