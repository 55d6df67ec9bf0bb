#include "kit/ui/Compositor.h"

#include "kit/foundation/Clock.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Transition.h"
#include "kit/ui/View.h"
#include "kit/ui/ViewAnimationState.h"
#include "kit/ui/ViewRaster.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace kit {

namespace {

constexpr double kInvisible = 0.01;

QPainterPath shapeOf(const Rect& r, double radius)
{
    QPainterPath path;
    if (radius > 0)
        path.addRoundedRect(r.toQRectF(), radius, radius);
    else
        path.addRect(r.toQRectF());
    return path;
}

// Whether `view`, drawn at full opacity, paints every point of its bounds
// with something opaque: its own background or drawing, or untransformed
// subviews that together lie over all of it and do the same (a bar above
// a list, say). Views drawn in translucent steps (a running fade) do not
// count.
bool coversItsBounds(const View& view, int depth = 0)
{
    if (view.isHidden() || view.presentationAlpha() < 1.0 || depth > 6)
        return false;
    for (const auto& [key, transition] : view.transitions())
        if (transition->isRunning())
            return false;
    const Rect b = view.presentationBounds();
    if (b.width() <= 0 || b.height() <= 0)
        return false;
    if (view.cornerRadius() <= 0) {
        if (const auto& bg = view.backgroundColor(); bg && bg->a >= 1.0)
            return true;
        if (view.drawsContent() && view.drawsOpaqueBounds())
            return true;
    }
    // What is still uncovered, in 1/64 points: rounded outwards for the
    // bounds and inwards for each subview, so a sliver left open between
    // two subviews counts as open.
    constexpr double kUnit = 64;
    const auto outer = [&](const Rect& r) {
        const int x0 = int(std::floor(r.minX() * kUnit)), y0 = int(std::floor(r.minY() * kUnit));
        return QRect(QPoint(x0, y0),
                     QPoint(int(std::ceil(r.maxX() * kUnit)) - 1, int(std::ceil(r.maxY() * kUnit)) - 1));
    };
    const auto inner = [&](const Rect& r) {
        const int x0 = int(std::ceil(r.minX() * kUnit)), y0 = int(std::ceil(r.minY() * kUnit));
        return QRect(QPoint(x0, y0),
                     QPoint(int(std::floor(r.maxX() * kUnit)) - 1, int(std::floor(r.maxY() * kUnit)) - 1));
    };
    QRegion open(outer(b));
    for (const auto& sub : view.subviews()) {
        if (!sub->presentationTransform().isIdentity())
            continue;
        const Rect sb = sub->presentationBounds();
        const Point c = sub->presentationCenter();
        const Rect frame(c.x - sb.width() / 2, c.y - sb.height() / 2, sb.width(), sb.height());
        if (!open.intersects(inner(frame)) || !coversItsBounds(*sub, depth + 1))
            continue;
        open -= QRegion(inner(frame));
        if (open.isEmpty())
            return true;
    }
    return false;
}

// Layer pictures are kept and reused only for the window's own frames;
// pictures of a view taken for fades and snapshots draw it directly.
thread_local bool t_use_rasters = false;

// The largest picture a view keeps of itself, in device pixels (16 MB):
// a few phone screens at scale 2. A taller subtree is drawn directly.
constexpr qint64 kMaxRasterPixels = qint64(2048) * 2048;

// The steps of a soft shadow without an image blur: stacked rounded
// rectangles that grow by the radius and fade towards the edge; with
// `rimOnly`, each with the bounds cut out.
void fillShadowSteps(QPainter& p, const View& view, const Rect& bounds, const Rect& r, double radius, double alpha,
                     bool rimOnly)
{
    const int steps = std::clamp(int(std::ceil(radius)), 1, 12);
    QColor c = view.shadowColor().withAlpha(1).toQColor();
    p.setPen(Qt::NoPen);
    for (int i = 0; i < steps; ++i) {
        double grow = radius * (1.0 - double(i) / steps);
        c.setAlphaF(float(std::min(1.0, alpha / steps * (i == steps - 1 ? 1.5 : 1.0))));
        p.setBrush(c);
        Rect g = r.insetBy(-grow, -grow);
        const bool rounded = radius > 0 || view.cornerRadius() > 0;
        if (!rimOnly) {
            if (rounded)
                p.drawRoundedRect(g.toQRectF(), view.cornerRadius() + grow, view.cornerRadius() + grow);
            else
                p.drawRect(g.toQRectF());
            continue;
        }
        QPainterPath rim;
        rim.setFillRule(Qt::WindingFill);
        if (rounded)
            rim.addRoundedRect(g.toQRectF(), view.cornerRadius() + grow, view.cornerRadius() + grow);
        else
            rim.addRect(g.toQRectF());
        // The bounds, wound the other way: a hole. Where the bounds reach
        // beyond the shadow, the fill lands under the opaque view anyway.
        const QRectF hole = bounds.toQRectF();
        rim.moveTo(hole.topLeft());
        rim.lineTo(hole.bottomLeft());
        rim.lineTo(hole.bottomRight());
        rim.lineTo(hole.topRight());
        rim.closeSubpath();
        p.drawPath(rim);
    }
}

// A rasterized view's rim shadow at device transform `t`, drawn with
// `hints` at painter opacity `painterOpacity`: the kept picture of it,
// made first when the view has none for this scale, place within a pixel,
// size and look. Null when `t` turns or skews, or the picture would be too
// large.
const ShadowPicture* keptShadow(const QTransform& t, QPainter::RenderHints hints, double painterOpacity,
                                const View& view, const Rect& bounds, const Rect& r, double radius, double alpha)
{
    if (!(t.type() <= QTransform::TxScale && t.m11() > 0 && t.m22() > 0))
        return nullptr;
    const QPointF corner = t.map(QPointF(bounds.x(), bounds.y()));
    const QPoint cornerWhole(int(std::floor(corner.x())), int(std::floor(corner.y())));
    ShadowPicture want;
    want.m11 = t.m11();
    want.m22 = t.m22();
    want.fractionX = corner.x() - cornerWhole.x();
    want.fractionY = corner.y() - cornerWhole.y();
    want.width = bounds.width();
    want.height = bounds.height();
    want.offsetX = view.shadowOffset().width;
    want.offsetY = view.shadowOffset().height;
    want.radius = radius;
    want.cornerRadius = view.cornerRadius();
    want.colour = view.shadowColor().withAlpha(1).toQColor().rgba();
    want.alpha = alpha;
    want.painterOpacity = painterOpacity;
    want.valid = true;
    ViewRaster& raster = const_cast<View&>(view).ensureRaster();
    for (int i = 0; i < 2; ++i) {
        if (raster.shadows[i].sameAs(want)) {
            raster.lastShadow = i;
            return &raster.shadows[i];
        }
    }
    // Drawn whole once, on transparent pixels, as the frame would have
    // drawn it; only the parts outside the bounds' inner whole pixels (the
    // rest is left clear by the hole) are kept.
    const double reach = radius + 2;
    const QRectF extent = r.insetBy(-reach, -reach).toQRectF() | bounds.toQRectF().adjusted(-2, -2, 2, 2);
    const QRect device = t.mapRect(extent).toAlignedRect();
    if (device.isEmpty() || qint64(device.width()) * device.height() > kMaxRasterPixels)
        return nullptr;
    QImage whole(device.size(), QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::transparent);
    {
        QPainter layer(&whole);
        layer.setRenderHints(hints);
        layer.setOpacity(painterOpacity);
        layer.setTransform(t * QTransform::fromTranslate(-device.left(), -device.top()));
        fillShadowSteps(layer, view, bounds, r, radius, alpha, true);
    }
    const QRectF in = t.mapRect(bounds.toQRectF()).translated(-device.left(), -device.top());
    const QRect inner(QPoint(int(std::ceil(in.left())), int(std::ceil(in.top()))),
                      QPoint(int(std::floor(in.right())) - 1, int(std::floor(in.bottom())) - 1));
    const int w = whole.width(), h = whole.height();
    std::vector<QRect> cut;
    if (inner.isEmpty() || !QRect(0, 0, w, h).contains(inner)) {
        cut.push_back(whole.rect());
    } else {
        cut = { QRect(0, 0, w, inner.top()), QRect(0, inner.bottom() + 1, w, h - inner.bottom() - 1),
                QRect(0, inner.top(), inner.left(), inner.height()),
                QRect(inner.right() + 1, inner.top(), w - inner.right() - 1, inner.height()) };
    }
    const int slot = 1 - raster.lastShadow;
    ShadowPicture& kept = raster.shadows[slot];
    kept = want;
    for (const QRect& part : cut)
        if (!part.isEmpty())
            kept.parts.push_back(
                { part == whole.rect() ? whole : whole.copy(part), device.topLeft() - cornerWhole + part.topLeft() });
    raster.lastShadow = slot;
    return &kept;
}

// Draws a rasterized view's rim shadow from its kept picture: filling the
// rim's antialiased steps costs more than the rest of a screen's picture;
// copying the kept parts costs little. False when there is none to keep.
bool drawKeptShadow(QPainter& p, const View& view, const Rect& bounds, const Rect& r, double radius, double alpha)
{
    const QTransform t = p.worldTransform();
    const ShadowPicture* kept = keptShadow(t, p.renderHints(), p.opacity(), view, bounds, r, radius, alpha);
    if (!kept)
        return false;
    const QPointF corner = t.map(QPointF(bounds.x(), bounds.y()));
    const QPoint cornerWhole(int(std::floor(corner.x())), int(std::floor(corner.y())));
    p.save();
    p.resetTransform();
    p.setOpacity(1.0);
    for (const auto& part : kept->parts)
        p.drawImage(cornerWhole + part.offset, part.image);
    p.restore();
    return true;
}

// A soft shadow. When the view covers its bounds opaquely (the side menu's
// content), only the rim outside the bounds can show, so each step fills
// that rim alone instead of the whole window's area; a rasterized view
// keeps that rim as a picture.
void drawShadow(QPainter& p, const View& view, const Rect& bounds, double opacity)
{
    double alpha = view.shadowOpacity() * view.shadowColor().a * opacity;
    if (alpha <= 0.0)
        return;
    Rect r = bounds.offsetBy(view.shadowOffset().width, view.shadowOffset().height);
    double radius = view.shadowRadius();
    const bool rimOnly = opacity >= 1.0 && coversItsBounds(view);
    p.save();
    if (rimOnly) {
        // Only the parts of the rim on the device can show: the rest of a
        // window-sized shadow is not even walked through.
        const double reach = radius + 1;
        const QRectF outer = r.insetBy(-reach, -reach).toQRectF();
        const QRectF in = bounds.toQRectF();
        QRectF device(QPointF(0, 0), QSizeF(p.device()->width(), p.device()->height()));
        device = p.worldTransform().inverted().mapRect(device);
        if (p.hasClipping())
            device &= p.clipBoundingRect();
        QRectF visible;
        for (const QRectF& strip :
             { QRectF(QPointF(outer.left(), outer.top()), QPointF(outer.right(), in.top())),
               QRectF(QPointF(outer.left(), in.bottom()), QPointF(outer.right(), outer.bottom())),
               QRectF(QPointF(outer.left(), outer.top()), QPointF(in.left(), outer.bottom())),
               QRectF(QPointF(in.right(), outer.top()), QPointF(outer.right(), outer.bottom())) }) {
            if (strip.isValid())
                visible |= strip & device;
        }
        if (visible.isEmpty()) {
            p.restore();
            return;
        }
        p.setClipRect(visible.adjusted(-1, -1, 1, 1), Qt::IntersectClip);
        if (t_use_rasters && view.shouldRasterize() && drawKeptShadow(p, view, bounds, r, radius, alpha)) {
            p.restore();
            return;
        }
    }
    fillShadowSteps(p, view, bounds, r, radius, alpha, rimOnly);
    p.restore();
}

// How far `view` and its subviews draw, in its bounds' coordinates: the
// bounds of every visible subview (cut at the bounds where the view
// clips), the shadow, and a margin for antialiased edges and text.
QRectF drawnExtent(const View& view, int depth = 0)
{
    const Rect b = view.presentationBounds();
    QRectF extent = b.toQRectF();
    if (view.shadowOpacity() > 0) {
        const double grow = view.shadowRadius() + 1;
        extent |= b.offsetBy(view.shadowOffset().width, view.shadowOffset().height).insetBy(-grow, -grow).toQRectF();
    }
    QRectF subs;
    if (depth < 32) {
        for (const auto& sub : view.subviews()) {
            if (sub->isHidden())
                continue;
            const Rect sb = sub->presentationBounds();
            const Point c = sub->presentationCenter();
            QTransform toSuper = QTransform::fromTranslate(-sb.width() / 2 - sb.x(), -sb.height() / 2 - sb.y())
                * sub->presentationTransform().toQTransform() * QTransform::fromTranslate(c.x, c.y);
            subs |= toSuper.mapRect(drawnExtent(*sub, depth + 1));
        }
    }
    if (view.clipsToBounds())
        subs &= b.toQRectF();
    extent |= subs;
    return extent.adjusted(-2, -2, 2, 2);
}

RasterKey keyFor(const QTransform& t, double opacity, double painterOpacity)
{
    RasterKey key;
    key.painterOpacity = painterOpacity;
    key.m11 = t.m11();
    key.m12 = t.m12();
    key.m21 = t.m21();
    key.m22 = t.m22();
    key.fractionX = t.dx() - std::floor(t.dx());
    key.fractionY = t.dy() - std::floor(t.dy());
    key.opacity = opacity;
    key.valid = t.type() <= QTransform::TxScale || t.type() == QTransform::TxRotate;
    return key;
}

// The device scale of the frame being drawn (pixels per point).
thread_local double t_device_scale = 1;
// Device pixels of exact pictures made in this frame, and how many a
// frame makes before pictures from a finished zoom stand in for the rest.
thread_local qint64 t_remade_pixels = 0;
constexpr qint64 kRemakeBudget = 300'000;
// Drawing ahead of time (Compositor::prepare): pictures are made at once.
thread_local bool t_preparing = false;
// How many exact pictures are being made, one inside the other.
thread_local int t_exact_making = 0;
// How many of the views being drawn (the current one and its ancestors)
// have a transform animation running.
thread_local int t_zooming = 0;
// Rasterized views the last window frame drew directly because they had
// changed: each may keep a picture once it stops changing.
thread_local std::vector<std::weak_ptr<const Responder>> t_pending;
// How a window's frame is drawn.
constexpr QPainter::RenderHints kFrameHints = QPainter::Antialiasing | QPainter::SmoothPixmapTransform
    | QPainter::TextAntialiasing;

// Whether `t` only scales (by positive factors) and moves.
bool scalesOnly(const QTransform& t)
{
    return t.type() <= QTransform::TxScale && t.m11() > 0 && t.m22() > 0;
}

void drawPicture(QPainter& painter, const ViewRaster& raster, const QTransform& t, double opacity)
{
    painter.save();
    painter.setWorldTransform(QTransform::fromTranslate(raster.origin.x(), raster.origin.y()) * raster.madeAt.inverted()
                              * t);
    painter.setOpacity(opacity);
    painter.drawImage(QPointF(0, 0), raster.image);
    painter.restore();
}

// Draws `view` into its picture at device transform `t`.
bool makePicture(QPainter::RenderHints hints, double painterOpacity, const View& view, ViewRaster& raster,
                 const QTransform& t, double opacity)
{
    const QRect device = t.mapRect(drawnExtent(view)).toAlignedRect();
    if (device.isEmpty() || qint64(device.width()) * device.height() > kMaxRasterPixels)
        return false;
    if (raster.image.size() != device.size())
        raster.image = QImage(device.size(), QImage::Format_ARGB32_Premultiplied);
    raster.image.fill(Qt::transparent);
    {
        QPainter layer(&raster.image);
        layer.setRenderHints(hints);
        layer.setOpacity(raster.motion ? 1.0 : painterOpacity);
        layer.setTransform(t * QTransform::fromTranslate(-device.left(), -device.top()));
        Compositor::drawContents(layer, view, opacity);
    }
    raster.madeAt = t;
    raster.origin = device.topLeft();
    return true;
}

// Makes the exact picture of `view` at device transform `t`: what drawing
// it directly there gives.
bool makeExactPicture(QPainter::RenderHints hints, double painterOpacity, const View& view, ViewRaster& raster,
                      const QTransform& t, double opacity, const RasterKey& key, std::uint64_t generation)
{
    raster.motion = false;
    raster.valid = false;
    ++t_exact_making;
    const bool made = makePicture(hints, painterOpacity, view, raster, t, opacity);
    --t_exact_making;
    if (!made)
        return false;
    t_remade_pixels += qint64(raster.image.width()) * raster.image.height();
    const QPoint whole(int(std::floor(t.dx())), int(std::floor(t.dy())));
    raster.offset = raster.origin - whole;
    raster.key = key;
    raster.generation = generation;
    raster.valid = true;
    return true;
}

// Makes the picture of `view` where the last window frame drew it directly,
// when nothing in it changed since.
bool makePictureWhereLastDrawn(const View& view)
{
    ViewRaster* raster = view.raster();
    if (!raster || raster->valid || !raster->seenKey.valid || !view.shouldRasterize() || view.isHidden()
        || raster->seenGeneration != view.contentGeneration() || !view.window())
        return false;
    const bool outer = t_use_rasters;
    const double outerScale = t_device_scale;
    const int outerZooming = t_zooming;
    t_use_rasters = true;
    t_device_scale = raster->seenDeviceScale;
    t_zooming = 0;
    const bool made = makeExactPicture(kFrameHints, raster->seenKey.painterOpacity, view, *raster, raster->seenAt,
                                       raster->seenOpacity, raster->seenKey, raster->seenGeneration);
    t_use_rasters = outer;
    t_device_scale = outerScale;
    t_zooming = outerZooming;
    if (!made)
        raster->image = QImage();
    return made;
}

// How much larger than it was made a picture is drawn while its view zooms.
constexpr double kMostEnlarged = 1.5;

// A still subtree that zooms (its scale changed since the last frame, as
// under the side menu's opening) is drawn from one picture, resampled,
// instead of drawing the whole subtree at each new scale, as a layer kept
// as a bitmap moves. A picture serves while it is drawn at most half as
// large again as it was made (beyond, it would look soft); a new one is
// made at the device's own scale at least, with room to grow when the
// view grows. Once the view rests, the exact picture takes over.
bool drawZooming(QPainter& painter, const View& view, ViewRaster& raster, const QTransform& t, double opacity,
                 const RasterKey& key, std::uint64_t generation)
{
    constexpr double kSame = 1e-6;
    const RasterKey& last = raster.seenKey;
    // What goes into an exact picture is drawn exactly.
    if (!scalesOnly(t) || t_exact_making > 0 || t_preparing)
        return false;
    const bool scaled = raster.seenGeneration == generation && last.valid && last.m12 == 0 && last.m21 == 0
        && (std::abs(key.m11 - last.m11) >= kSame || std::abs(key.m22 - last.m22) >= kSame);
    // Under an ancestor whose scale animates, the next frames will differ:
    // the first draw already makes the picture.
    const bool firstUnderZoom = t_zooming > 0 && raster.seenGeneration != generation;
    if (!scaled && !firstUnderZoom)
        return false;
    const bool usable = raster.valid && raster.generation == generation && scalesOnly(raster.madeAt)
        && t.m11() <= raster.madeAt.m11() * kMostEnlarged && t.m22() <= raster.madeAt.m22() * kMostEnlarged
        && (raster.motion || (key.opacity <= raster.key.opacity && raster.key.opacity > 0));
    if (!usable) {
        const double room = scaled && (key.m11 > last.m11 + kSame || key.m22 > last.m22 + kSame) ? 1.5 : 1.0;
        const double factor = std::max({ room, t_device_scale / t.m11(), t_device_scale / t.m22() });
        // At whole pixels: the views inside fall on the same fractions of a
        // pixel as at rest, so their own kept pictures serve.
        QTransform at = t;
        at.setMatrix(t.m11() * factor, 0, 0, 0, t.m22() * factor, 0, std::round(t.dx()), std::round(t.dy()), 1);
        raster.motion = true;
        raster.valid = false;
        if (!makePicture(painter.renderHints(), painter.opacity(), view, raster, at, 1.0)) {
            raster.image = QImage();
            return false;
        }
        raster.generation = generation;
        raster.key = key;
        raster.valid = true;
    }
    raster.seenKey = key;
    raster.seenGeneration = generation;
    // A motion picture is drawn at full opacity; an exact one has its own
    // in it already.
    drawPicture(painter, raster, t, raster.motion ? opacity : opacity / raster.key.opacity);
    return true;
}

// Draws a rasterized view from its picture, making the picture first when
// the view was drawn the same way last time; false when the caller should
// draw it directly. The painter is in the view's bounds' coordinates.
bool drawRasterized(QPainter& painter, const View& view, double opacity)
{
    const QTransform t = painter.worldTransform();
    const RasterKey key = keyFor(t, opacity, painter.opacity());
    if (!key.valid)
        return false;
    ViewRaster& raster = const_cast<View&>(view).ensureRaster();
    const std::uint64_t generation = view.contentGeneration();
    const QPoint whole(int(std::floor(t.dx())), int(std::floor(t.dy())));
    if (!raster.valid || raster.motion || raster.generation != generation || !raster.key.matches(key)) {
        if (drawZooming(painter, view, raster, t, opacity, key, generation))
            return true;
        // Inside an exact picture being made everything is still (its
        // content did not change since the last frame): the views in it
        // keep pictures of their own at once.
        const bool stable = t_preparing || t_exact_making > 0
            || (raster.seenGeneration == generation && raster.seenKey.matches(key));
        // Where a zoom just ended, its picture stands in while the exact
        // pictures are made a few per frame, so the frame after a zoom
        // does not redraw every view that took part in it.
        if (stable && t_exact_making == 0 && !t_preparing && t_remade_pixels >= kRemakeBudget && raster.valid
            && raster.motion && raster.generation == generation && scalesOnly(t)
            && t.m11() <= raster.madeAt.m11() * kMostEnlarged && t.m22() <= raster.madeAt.m22() * kMostEnlarged) {
            drawPicture(painter, raster, t, opacity);
            return true;
        }
        raster.valid = false;
        if (!stable) {
            raster.seenKey = key;
            raster.seenGeneration = generation;
            raster.seenAt = t;
            raster.seenOpacity = opacity;
            raster.seenDeviceScale = t_device_scale;
            // Nothing to reuse for a while: let the memory go.
            raster.image = QImage();
            // Should nothing change from now on, the picture can be made
            // before the next frame needs it.
            if (!t_preparing)
                t_pending.push_back(view.weak_from_this());
            return false;
        }
        if (!makeExactPicture(painter.renderHints(), painter.opacity(), view, raster, t, opacity, key, generation))
            return false;
    }
    painter.save();
    painter.resetTransform();
    painter.setOpacity(1.0);
    painter.drawImage(whole + raster.offset, raster.image);
    painter.restore();
    return true;
}

// While a rasterized view's transform animates (the side menu's content
// as the menu shows or hides), its frames draw from one picture; where it
// will rest, its picture is made again, shadow and all. The shadow's rim
// is kept for that place now, during the motion's cheap frames, so the
// first frame at rest does not fill it too.
void keepShadowAtRest(const QPainter& painter, const View& view, double inheritedOpacity)
{
    if (t_exact_making > 0 || t_preparing || view.shadowOpacity() <= 0 || view.isHidden())
        return;
    const double opacity = inheritedOpacity * view.alpha();
    const double alpha = view.shadowOpacity() * view.shadowColor().a * opacity;
    if (opacity < 1.0 || alpha <= 0.0 || !coversItsBounds(view))
        return;
    const Rect b = view.bounds();
    const Point c = view.center();
    const QTransform rest = QTransform::fromTranslate(-b.width() / 2 - b.x(), -b.height() / 2 - b.y())
        * view.transform().toQTransform() * QTransform::fromTranslate(c.x, c.y) * painter.worldTransform();
    const Rect r = b.offsetBy(view.shadowOffset().width, view.shadowOffset().height);
    keptShadow(rest, painter.renderHints(), painter.opacity(), view, b, r, view.shadowRadius(), alpha);
}

// Draws the tree of `root` with `painter` on its image, as a frame does.
void drawFrame(QPainter& painter, const View& root, double scale, bool keepRasters)
{
    const Rect b = root.presentationBounds();
    painter.setRenderHints(kFrameHints);
    painter.scale(scale, scale);
    painter.translate(-b.x(), -b.y());
    const bool outer = t_use_rasters;
    const double outerScale = t_device_scale;
    const int outerZooming = t_zooming;
    const qint64 outerRemade = t_remade_pixels;
    t_remade_pixels = 0;
    if (keepRasters && !t_preparing)
        t_pending.clear();
    t_use_rasters = keepRasters;
    t_device_scale = scale;
    t_zooming = 0;
    if (!root.isHidden())
        Compositor::drawContents(painter, root, root.presentationAlpha());
    t_use_rasters = outer;
    t_device_scale = outerScale;
    t_zooming = outerZooming;
    t_remade_pixels = outerRemade;
}

// --- frames made by moving a scrolled view's pixels ----------------------

// From `view`'s bounds to its superview's, as drawView places it.
QTransform placeOf(const View& view)
{
    const Rect b = view.presentationBounds();
    const Point c = view.presentationCenter();
    return QTransform::fromTranslate(-b.width() / 2 - b.x(), -b.height() / 2 - b.y())
        * view.presentationTransform().toQTransform() * QTransform::fromTranslate(c.x, c.y);
}

// From the root's bounds to the device, as a frame starts.
QTransform rootPlace(const View& root, double scale)
{
    const Rect b = root.presentationBounds();
    return QTransform::fromTranslate(-b.x(), -b.y()) * QTransform::fromScale(scale, scale);
}

bool shows(const View& view)
{
    return !view.isHidden() && view.presentationAlpha() > kInvisible;
}

bool animatesNow(const View& view)
{
    if (view.hasAnimations())
        return true;
    for (const auto& [key, transition] : view.transitions())
        if (transition->isRunning())
            return true;
    return false;
}

// The device pixels `view` may draw when its bounds go to the device
// through `device`, with a pixel to spare for antialiased edges.
QRect extentOf(const View& view, const QTransform& device)
{
    return device.mapRect(drawnExtent(view)).toAlignedRect().adjusted(-1, -1, 1, 1);
}

// The device pixels wholly inside `r`.
QRect innerPixels(const QRectF& r)
{
    const int left = int(std::ceil(r.left() - 1e-6)), top = int(std::ceil(r.top() - 1e-6));
    const int right = int(std::floor(r.right() + 1e-6)), bottom = int(std::floor(r.bottom() + 1e-6));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// How far in from a scroll view's right and bottom edges its indicators
// draw (ScrollView::drawOverlay: a margin of 2 and bars 2.5 thick), with
// their antialiased edges.
constexpr double kIndicatorReach = 6;

bool isScrollView(const View& view)
{
    return dynamic_cast<const ScrollView*>(&view) != nullptr;
}

void rememberTree(const View& view, const QTransform& device, const QRect& clip, FrameMemo& memo, int depth)
{
    if (animatesNow(view))
        memo.animating = true;
    if (depth > 64)
        return;
    const Rect b = view.presentationBounds();
    if (isScrollView(view) && scalesOnly(device)) {
        FrameMemo::Scroller scroller;
        scroller.view = &view;
        scroller.alive = view.weak_from_this();
        scroller.generation = view.contentGeneration();
        scroller.device = device;
        scroller.visible = device.mapRect(b.toQRectF()).toAlignedRect() & clip;
        scroller.overlay = view.drawsOverlay();
        if (const auto& bg = view.backgroundColor())
            scroller.background = bg->toQColor().rgba();
        for (const auto& sub : view.subviews()) {
            FrameMemo::Child child;
            child.view = sub.get();
            child.alive = sub->weak_from_this();
            child.generation = sub->contentGeneration();
            child.place = placeOf(*sub);
            child.alpha = sub->presentationAlpha();
            child.shown = shows(*sub);
            if (child.shown)
                child.extent = extentOf(*sub, child.place * device);
            scroller.children.push_back(std::move(child));
        }
        memo.scrollers.push_back(std::move(scroller));
    }
    const QRect inner = view.clipsToBounds() ? clip & device.mapRect(b.toQRectF()).toAlignedRect() : clip;
    for (const auto& sub : view.subviews())
        if (shows(*sub))
            rememberTree(*sub, placeOf(*sub) * device, inner, memo, depth + 1);
}

// Moves the pixels of `area` in `image` by `d` (whole pixels): each pixel
// of `area` that has a source in `area` takes it.
void movePixels(QImage& image, const QRect& area, const QPoint& d)
{
    const QRect target = area & area.translated(d);
    if (target.isEmpty())
        return;
    const qsizetype bytes = qsizetype(target.width()) * 4;
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    auto row = [&](int y) {
        std::memmove(bits + y * stride + target.left() * 4, bits + (y - d.y()) * stride + (target.left() - d.x()) * 4,
                     size_t(bytes));
    };
    if (d.y() > 0) {
        for (int y = target.bottom(); y >= target.top(); --y)
            row(y);
    } else {
        for (int y = target.top(); y <= target.bottom(); ++y)
            row(y);
    }
}

} // namespace

bool ShadowPicture::sameAs(const ShadowPicture& other) const
{
    constexpr double kSame = 1e-6;
    const auto same = [&](double a, double b) { return std::abs(a - b) < kSame; };
    return valid && other.valid && same(m11, other.m11) && same(m22, other.m22) && same(fractionX, other.fractionX)
        && same(fractionY, other.fractionY) && width == other.width && height == other.height
        && offsetX == other.offsetX && offsetY == other.offsetY && radius == other.radius
        && cornerRadius == other.cornerRadius && colour == other.colour && alpha == other.alpha
        && painterOpacity == other.painterOpacity;
}

bool RasterKey::matches(const RasterKey& other) const
{
    constexpr double kSame = 1e-6;
    return valid && other.valid && std::abs(m11 - other.m11) < kSame && std::abs(m12 - other.m12) < kSame
        && std::abs(m21 - other.m21) < kSame && std::abs(m22 - other.m22) < kSame
        && std::abs(fractionX - other.fractionX) < kSame && std::abs(fractionY - other.fractionY) < kSame
        && opacity == other.opacity && painterOpacity == other.painterOpacity;
}

QImage Compositor::renderTree(const View& root, double scale, bool transparent)
{
    QImage image;
    renderTree(root, scale, transparent, image);
    return image;
}

void Compositor::renderTree(const View& root, double scale, bool transparent, QImage& image, bool keepRasters)
{
    Rect b = root.presentationBounds();
    int w = int(std::ceil(b.width() * scale - 1e-6));
    int h = int(std::ceil(b.height() * scale - 1e-6));
    if (w <= 0 || h <= 0) {
        image = QImage();
        return;
    }
    if (image.size() != QSize(w, h) || image.format() != QImage::Format_ARGB32_Premultiplied || !image.isDetached())
        image = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(transparent ? Qt::transparent : Qt::black);
    QPainter painter(&image);
    drawFrame(painter, root, scale, keepRasters);
    painter.end();
}

void Compositor::prepare(const View& root, double scale)
{
    const bool outer = t_preparing;
    t_preparing = true;
    QImage scratch;
    renderTree(root, scale, true, scratch, true);
    t_preparing = outer;
}

bool Compositor::hasPendingPictures()
{
    return !t_pending.empty();
}

int Compositor::makePendingPictures()
{
    const auto pending = std::move(t_pending);
    t_pending.clear();
    int made = 0;
    for (const auto& weak : pending)
        if (const auto view = std::static_pointer_cast<const View>(weak.lock()))
            made += makePictureWhereLastDrawn(*view);
    return made;
}

bool Compositor::makePictureNow(const View& view)
{
    return makePictureWhereLastDrawn(view);
}

void Compositor::drawView(QPainter& painter, const View& view, double inheritedOpacity)
{
    if (view.isHidden())
        return;
    double opacity = inheritedOpacity * view.presentationAlpha();
    if (opacity <= kInvisible)
        return;
    Rect b = view.presentationBounds();
    Point c = view.presentationCenter();
    AffineTransform t = view.presentationTransform();
    const bool zooms = view.animationState() && view.animationState()->animates(AnimatedProperty::Transform);
    if (zooms && t_use_rasters && view.shouldRasterize())
        keepShadowAtRest(painter, view, inheritedOpacity);
    painter.save();
    if (t.isIdentity()) {
        painter.translate(c.x - b.width() / 2 - b.x(), c.y - b.height() / 2 - b.y());
    } else {
        painter.translate(c.x, c.y);
        painter.setTransform(t.toQTransform(), true);
        painter.translate(-b.width() / 2 - b.x(), -b.height() / 2 - b.y());
    }
    t_zooming += zooms;
    if (!(t_use_rasters && view.shouldRasterize() && drawRasterized(painter, view, opacity)))
        drawContents(painter, view, opacity);
    t_zooming -= zooms;
    painter.restore();
}

void Compositor::drawContents(QPainter& painter, const View& view, double opacity)
{
    Rect b = view.presentationBounds();
    double radius = view.cornerRadius();

    if (view.shadowOpacity() > 0)
        drawShadow(painter, view, b, opacity);

    // A running fade shows what the view was, fading out, under what it is
    // now, fading in.
    double content = opacity;
    for (const auto& [key, transition] : view.transitions()) {
        if (!transition->isRunning())
            continue;
        double p = transition->progress(clock().monotonic());
        if (!transition->fromImage().isNull() && p < 1) {
            painter.setOpacity(opacity * (1 - p));
            painter.drawImage(b.toQRectF(), transition->fromImage());
        }
        content *= p;
    }
    if (content <= kInvisible && opacity > kInvisible)
        return;

    bool clip = view.clipsToBounds();
    if (clip) {
        painter.save();
        if (radius > 0)
            painter.setClipPath(shapeOf(b, radius), Qt::IntersectClip);
        else
            painter.setClipRect(b.toQRectF(), Qt::IntersectClip);
    }
    painter.setOpacity(content);
    if (const auto& bg = view.backgroundColor(); bg && bg->a > 0) {
        if (radius > 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(bg->toQColor());
            painter.drawRoundedRect(b.toQRectF(), radius, radius);
        } else {
            painter.fillRect(b.toQRectF(), bg->toQColor());
        }
    }
    if (view.drawsContent()) {
        painter.save();
        const_cast<View&>(view).drawRect(painter, b);
        painter.restore();
        painter.setOpacity(content);
    }
    for (const auto& sub : view.subviews())
        drawView(painter, *sub, content);
    if (view.drawsOverlay()) {
        painter.save();
        painter.setOpacity(content);
        const_cast<View&>(view).drawOverlay(painter, b);
        painter.restore();
    }
    if (clip)
        painter.restore();

    if (view.borderWidth() > 0 && view.borderColor().a > 0) {
        painter.setOpacity(content);
        double w = view.borderWidth();
        QPen pen(view.borderColor().toQColor(), w);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        Rect inner = b.insetBy(w / 2, w / 2);
        if (radius > 0)
            painter.drawRoundedRect(inner.toQRectF(), std::max(0.0, radius - w / 2), std::max(0.0, radius - w / 2));
        else
            painter.drawRect(inner.toQRectF());
    }
}

void Compositor::rememberFrame(const View& root, double scale, const QImage& image, FrameMemo& memo)
{
    memo = FrameMemo();
    if (image.isNull())
        return;
    memo.valid = true;
    memo.generation = root.contentGeneration();
    memo.scale = scale;
    memo.size = image.size();
    if (!root.isHidden())
        rememberTree(root, rootPlace(root, scale), image.rect(), memo, 0);
}

bool Compositor::renderScrolled(const View& root, double scale, QImage& image, const FrameMemo& memo)
{
    if (!memo.valid || memo.animating || memo.scale != scale || image.size() != memo.size || image.isNull()
        || image.format() != QImage::Format_ARGB32_Premultiplied || t_preparing || root.isHidden())
        return false;
    const std::uint64_t changes = root.contentGeneration() - memo.generation;
    if (changes == 0)
        return false;
    // The one scroll view every change since lies in: the innermost of
    // those that hold them all.
    const FrameMemo::Scroller* scroller = nullptr;
    std::shared_ptr<const Responder> held;
    for (const auto& candidate : memo.scrollers) {
        auto alive = candidate.alive.lock();
        if (!alive || alive.get() != static_cast<const Responder*>(candidate.view)
            || candidate.view->contentGeneration() - candidate.generation != changes)
            continue;
        const bool inside = scroller && [&] {
            for (auto v = candidate.view->superview(); v; v = v->superview())
                if (v.get() == scroller->view)
                    return true;
            return false;
        }();
        if (!scroller || inside) {
            scroller = &candidate;
            held = std::move(alive);
        }
    }
    if (!scroller)
        return false;
    const View& view = *scroller->view;

    // Where it is now, through its ancestors, which must all show it whole
    // and unchanged.
    std::vector<const View*> chain;
    for (const View* v = &view; v; v = v->superview().get())
        chain.push_back(v);
    if (chain.back() != &root)
        return false;
    QTransform device = rootPlace(root, scale);
    QRect clip = image.rect();
    std::vector<QTransform> devices { device };
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const View& v = **it;
        if (v.isHidden() || v.presentationAlpha() < 1.0)
            return false;
        if (&v != &root) {
            device = placeOf(v) * device;
            devices.push_back(device);
        }
        if (v.clipsToBounds() && &v != &view)
            clip &= device.mapRect(v.presentationBounds().toQRectF()).toAlignedRect();
    }
    // Drawn in one opaque piece that only moved, by whole device pixels.
    const auto& bg = view.backgroundColor();
    if (!scalesOnly(device) || !bg || bg->a < 1.0 || bg->toQColor().rgba() != scroller->background
        || view.cornerRadius() > 0 || view.shadowOpacity() > 0 || (view.borderWidth() > 0 && view.borderColor().a > 0)
        || !view.clipsToBounds() || view.drawsContent() || !view.transitions().empty()
        || device.m11() != scroller->device.m11() || device.m22() != scroller->device.m22())
        return false;
    const double dx = device.dx() - scroller->device.dx();
    const double dy = device.dy() - scroller->device.dy();
    const QPoint d(int(std::lround(dx)), int(std::lround(dy)));
    if (std::abs(dx - d.x()) > 1e-6 || std::abs(dy - d.y()) > 1e-6 || d.isNull())
        return false;
    const QRectF shown = device.mapRect(view.presentationBounds().toQRectF());
    const QRect outer = shown.toAlignedRect() & clip;
    if (outer != scroller->visible || outer.isEmpty())
        return false;
    const QRect moved = innerPixels(shown) & clip;

    // What must be drawn: the ring of pixels the view only partly covers,
    // what comes into sight, its subviews that changed (where they were
    // and where they are), its indicators, and what lies over it.
    QRegion dirty = QRegion(outer) - QRegion(moved);
    dirty += QRegion(moved) - QRegion(moved.translated(d));
    std::vector<bool> seen(scroller->children.size(), false);
    for (const auto& sub : view.subviews()) {
        const bool on = shows(*sub);
        const QTransform place = placeOf(*sub);
        const QRect now = on ? extentOf(*sub, place * device) : QRect();
        const FrameMemo::Child* was = nullptr;
        for (size_t i = 0; i < scroller->children.size(); ++i) {
            const auto& child = scroller->children[i];
            if (!seen[i] && child.view == sub.get() && child.alive.lock() == sub) {
                seen[i] = true;
                was = &child;
                break;
            }
        }
        const bool same = was && was->generation == sub->contentGeneration() && was->place == place
            && was->alpha == sub->presentationAlpha() && was->shown == on && !animatesNow(*sub);
        if (same)
            continue;
        if (on)
            dirty += now;
        if (was && was->shown)
            dirty += was->extent.translated(d);
    }
    for (size_t i = 0; i < seen.size(); ++i)
        if (!seen[i] && scroller->children[i].shown)
            dirty += scroller->children[i].extent.translated(d);
    // What stays in place over the moving content (its indicators, what
    // lies over it) is drawn again where it is, and where the move took
    // the pixels it covered.
    QRegion fixed;
    if (scroller->overlay || view.drawsOverlay()) {
        const int reach = int(std::ceil(kIndicatorReach * scale)) + 1;
        fixed += QRect(outer.right() - reach + 1, outer.top(), reach, outer.height());
        fixed += QRect(outer.left(), outer.bottom() - reach + 1, outer.width(), reach);
    }
    // Over it: the later subviews of it and of each ancestor, and the
    // ancestors' own overlays and borders.
    for (size_t level = 1; level < chain.size(); ++level) {
        const View& ancestor = *chain[level];
        const View* below = chain[level - 1];
        const QTransform& at = devices[chain.size() - 1 - level];
        bool after = false;
        for (const auto& sub : ancestor.subviews()) {
            if (sub.get() == below) {
                after = true;
                continue;
            }
            if (after && shows(*sub))
                fixed += extentOf(*sub, placeOf(*sub) * at) & outer;
        }
        if (ancestor.drawsOverlay() || (ancestor.borderWidth() > 0 && ancestor.borderColor().a > 0))
            fixed += at.mapRect(ancestor.presentationBounds().toQRectF()).toAlignedRect() & outer;
    }
    dirty += fixed;
    dirty += (fixed & QRegion(moved)).translated(d);
    dirty &= QRegion(outer);
    // Drawing most of it anyway: the whole frame costs no more.
    qint64 area = 0;
    for (const QRect& r : dirty)
        area += qint64(r.width()) * r.height();
    if (area * 2 > qint64(outer.width()) * outer.height())
        return false;

    movePixels(image, moved, d);
    QPainter painter(&image);
    painter.setClipRegion(dirty);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(dirty.boundingRect(), Qt::black);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    drawFrame(painter, root, scale, true);
    painter.end();
    return true;
}

} // namespace kit
