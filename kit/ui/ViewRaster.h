#pragma once

#include <QImage>
#include <QPoint>
#include <QTransform>
#include <QColor>

#include <QRect>

#include <cstdint>
#include <memory>
#include <vector>

namespace kit {

class Responder;
class View;

// What a window's last frame showed of its scroll views, so that the next
// frame, where only one of them scrolled, can move its pixels instead of
// drawing them again (Compositor::renderScrolled). A window keeps it with
// its own raster state.
struct FrameMemo {
    struct Child {
        const View* view { nullptr };
        std::weak_ptr<const Responder> alive;
        std::uint64_t generation { 0 };
        QTransform place; // from its bounds to its scroll view's
        double alpha { 0 };
        bool shown { false };
        QRect extent; // the device pixels it may have drawn
    };
    struct Scroller {
        const View* view { nullptr };
        std::weak_ptr<const Responder> alive;
        std::uint64_t generation { 0 };
        QTransform device; // from its bounds to device pixels
        QRect visible;     // the device pixels it covers, rounded outwards
        QRgb background { 0 };
        bool overlay { false };
        std::vector<Child> children;
    };
    bool valid { false };
    bool animating { false };
    std::uint64_t generation { 0 };
    double scale { 0 };
    QSize size;
    std::vector<Scroller> scrollers;
};

// How a rasterized view was drawn: the device transform of its bounds
// without the whole pixels of its translation, and its opacities. Two draws
// with the same key give the same pixels, shifted by whole pixels.
struct RasterKey {
    double m11 { 0 }, m12 { 0 }, m21 { 0 }, m22 { 0 };
    double fractionX { 0 }, fractionY { 0 };
    double opacity { 0 };
    // The painter's opacity when the view is reached (its shadow is drawn
    // with it).
    double painterOpacity { 0 };
    bool valid { false };

    bool matches(const RasterKey& other) const;
};

// A rasterized view's shadow as drawn once around its opaque bounds: the
// parts of the rim in device pixels, with what it was drawn for. Drawn
// again at whole device pixels, it gives the same pixels as filling the
// rim's steps again.
struct ShadowPicture {
    // The device transform's scale and the fractions of a pixel of the
    // bounds' corner; the bounds' size; the shadow's look and opacity.
    double m11 { 0 }, m22 { 0 }, fractionX { 0 }, fractionY { 0 };
    double width { 0 }, height { 0 };
    double offsetX { 0 }, offsetY { 0 }, radius { 0 }, cornerRadius { 0 };
    QRgb colour { 0 };
    double alpha { 0 }, painterOpacity { 0 };
    bool valid { false };
    // Each part and where its top left lies, relative to the whole pixels
    // of the bounds' corner on the device.
    struct Part {
        QImage image;
        QPoint offset;
    };
    std::vector<Part> parts;

    bool sameAs(const ShadowPicture& other) const;
};

// The compositor's picture of a rasterized view (see View::shouldRasterize).
// A picture is made only when the view is drawn twice in a row with the
// same key and nothing in it changed between, so a subtree that changes
// on every frame (an animation, a scrolling list's content) is drawn
// directly, without the cost of a picture nobody reuses. A still subtree
// that zooms (an ancestor's scale animating) is drawn from one picture,
// resampled, until it rests.
struct ViewRaster {
    // A window's: what its last frame showed of its scroll views.
    FrameMemo frame;
    QImage image;
    // Where the picture's top left lies, relative to the whole pixels of the
    // view's device translation.
    QPoint offset;
    RasterKey key;
    std::uint64_t generation { 0 };
    bool valid { false };
    // The device transform the picture was drawn with, and where its top
    // left lies on the device then: a picture can be drawn again under
    // another scale while the view zooms.
    QTransform madeAt;
    QPoint origin;
    // Made while the view was zooming: drawn at full opacity (the draw
    // applies the view's), and used only until the view rests.
    bool motion { false };
    // The last draw without a picture. Its whole device transform, its
    // opacity and the frame's scale too, so that the picture can be made
    // between frames (Compositor::makePendingPictures).
    RasterKey seenKey;
    std::uint64_t seenGeneration { 0 };
    QTransform seenAt;
    double seenOpacity { 0 };
    double seenDeviceScale { 1 };
    // The shadow around the view's bounds, for the last two ways it was
    // drawn (the side menu's content at rest and opened).
    ShadowPicture shadows[2];
    int lastShadow { 0 };
};

} // namespace kit
