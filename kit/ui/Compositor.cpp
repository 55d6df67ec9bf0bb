#include "kit/ui/Compositor.h"

#include "kit/foundation/Clock.h"
#include "kit/ui/Transition.h"
#include "kit/ui/View.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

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
// with something opaque: its own background, or a subview that lies
// untransformed over all of it and does the same. Views drawn in
// translucent steps (a running fade) do not count.
bool coversItsBounds(const View& view, int depth = 0)
{
    if (view.isHidden() || view.presentationAlpha() < 1.0 || depth > 4)
        return false;
    for (const auto& [key, transition] : view.transitions())
        if (transition->isRunning())
            return false;
    const Rect b = view.presentationBounds();
    if (const auto& bg = view.backgroundColor(); bg && bg->a >= 1.0 && view.cornerRadius() <= 0)
        return true;
    for (const auto& sub : view.subviews()) {
        if (!sub->presentationTransform().isIdentity())
            continue;
        const Rect sb = sub->presentationBounds();
        const Point c = sub->presentationCenter();
        const Rect frame(c.x - sb.width() / 2, c.y - sb.height() / 2, sb.width(), sb.height());
        if (frame.minX() <= b.minX() && frame.minY() <= b.minY() && frame.maxX() >= b.maxX()
            && frame.maxY() >= b.maxY() && coversItsBounds(*sub, depth + 1))
            return true;
    }
    return false;
}

// A soft shadow without an image blur: stacked rounded rectangles that
// grow by the radius and fade towards the edge. When the view covers its
// bounds opaquely (the side menu's content), only the rim outside the
// bounds can show, so each step fills that rim alone instead of the whole
// window's area.
void drawShadow(QPainter& p, const View& view, const Rect& bounds, double opacity)
{
    double alpha = view.shadowOpacity() * view.shadowColor().a * opacity;
    if (alpha <= 0.0)
        return;
    Rect r = bounds.offsetBy(view.shadowOffset().width, view.shadowOffset().height);
    double radius = view.shadowRadius();
    int steps = std::clamp(int(std::ceil(radius)), 1, 12);
    QColor c = view.shadowColor().withAlpha(1).toQColor();
    const bool rimOnly = opacity >= 1.0 && coversItsBounds(view);
    p.save();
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
    p.restore();
}

} // namespace

QImage Compositor::renderTree(const View& root, double scale, bool transparent)
{
    QImage image;
    renderTree(root, scale, transparent, image);
    return image;
}

void Compositor::renderTree(const View& root, double scale, bool transparent, QImage& image)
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
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    painter.scale(scale, scale);
    painter.translate(-b.x(), -b.y());
    if (!root.isHidden())
        drawContents(painter, root, root.presentationAlpha());
    painter.end();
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
    painter.save();
    if (t.isIdentity()) {
        painter.translate(c.x - b.width() / 2 - b.x(), c.y - b.height() / 2 - b.y());
    } else {
        painter.translate(c.x, c.y);
        painter.setTransform(t.toQTransform(), true);
        painter.translate(-b.width() / 2 - b.x(), -b.height() / 2 - b.y());
    }
    drawContents(painter, view, opacity);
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

} // namespace kit
