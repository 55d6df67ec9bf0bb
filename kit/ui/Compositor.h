#pragma once

#include "kit/graphics/Rect.h"

#include <QImage>

class QPainter;

namespace kit {

struct FrameMemo;
class View;

// Draws a view tree with QPainter. See docs/compositor.md for the order of
// operations per view.
class Compositor {
public:
    // Draws `root` (a window, or any view) into a new image of its bounds at
    // `scale`, the root's own transform and position left out.
    static QImage renderTree(const View& root, double scale, bool transparent = false);
    // The same into `image`, which is reused when it has the right size and
    // is not shared (a window's frame, drawn again and again). With
    // `keepRasters`, rasterized views are drawn from their kept pictures
    // (View::shouldRasterize).
    static void renderTree(const View& root, double scale, bool transparent, QImage& image, bool keepRasters = false);
    // The next frame of a window (`root`) drawn into `image`, its last
    // frame as `memo` remembers it, where nothing changed since but one
    // scroll view's scrolling by whole device pixels and what lies in it:
    // the pixels inside it are moved, and only what comes into sight,
    // what changed in it and what lies over it are drawn. Draws nothing
    // and returns false when the frame must be drawn whole.
    static bool renderScrolled(const View& root, double scale, QImage& image, const FrameMemo& memo);
    // Remembers what the frame of `root` just drawn into `image` shows,
    // for renderScrolled.
    static void rememberFrame(const View& root, double scale, const QImage& image, FrameMemo& memo);
    // Makes the kept pictures of the rasterized views under `root` (a view
    // not yet shown, such as a menu) at `scale`, so that its first frames
    // on screen draw from them instead of drawing everything at once.
    static void prepare(const View& root, double scale);
    // Whether the last frame of a window (a renderTree keeping pictures)
    // drew rasterized views directly because they had just changed.
    static bool hasPendingPictures();
    // Makes the pictures of those that have not changed since, where that
    // frame drew them, so that the next frames (a zoom starting, say) draw
    // from them. For a window that has been still for a while. Returns how
    // many it made.
    static int makePendingPictures();
    // The same for `view` alone: false when it has a picture already, was
    // not drawn directly in the last frame or changed since.
    static bool makePictureNow(const View& view);
    // Draws `view` with its transform about its centre and its subviews;
    // the painter is in the coordinates of the view's superview.
    static void drawView(QPainter& painter, const View& view, double inheritedOpacity);
    // Draws the view's own content and subviews, the painter in its bounds'
    // coordinates.
    static void drawContents(QPainter& painter, const View& view, double opacity);
};

} // namespace kit
