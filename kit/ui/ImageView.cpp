/*
 * Draws a still, highlighted or animated picture in a view, placed in its bounds by content mode.
 * A repeating timer held by the view steps the animation frame. displayedImage chooses what to
 * show from the animation state, the highlight and the image, and layout (imageRectForBounds,
 * sizeThatFits) and drawing both go through it. drawRect first tries drawScaledCopy, which keeps a
 * pre-scaled copy in device pixels keyed by picture, place, scale and sub-pixel offset, and falls
 * back to a smooth scaled draw when no copy applies.
 */
#include "kit/ui/ImageView.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kit {

ImageView::ImageView()
{
    setUserInteractionEnabled(false);
}

ImageView::~ImageView()
{
    // The timer is invalidated together with the view, so its repeating callback is not left
    // scheduled.
    if (m_timer)
        m_timer->invalidate();
}

std::shared_ptr<ImageView> ImageView::make(const Rect& frame)
{
    auto view = create<ImageView>();
    view->initFrame(frame);
    return view;
}

std::shared_ptr<ImageView> ImageView::make(std::shared_ptr<Image> image)
{
    // A null image gives a view with a zero-size frame at the origin.
    const Size size = image ? image->size() : Size();
    auto view = make(Rect(Point(), size));
    view->setImage(std::move(image));
    return view;
}

void ImageView::setImage(std::shared_ptr<Image> image)
{
    // Passing the same shared image again skips the redraw; a different object with identical
    // pixels still triggers one.
    if (m_image == image)
        return;
    m_image = std::move(image);
    setNeedsDisplay();
}

void ImageView::setHighlightedImage(std::shared_ptr<Image> image)
{
    m_highlighted_image = std::move(image);
    setNeedsDisplay();
}

void ImageView::setHighlighted(bool highlighted)
{
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    setNeedsDisplay();
}

void ImageView::setContentMode(ContentMode mode)
{
    m_content_mode = mode;
    setNeedsDisplay();
}

void ImageView::setAnimationImages(std::vector<std::shared_ptr<Image>> images)
{
    // Replacing the images restarts a running animation at the first frame, with the per-frame
    // interval recomputed for the new count.
    const bool wasAnimating = isAnimating();
    stopAnimating();
    m_animation_images = std::move(images);
    if (wasAnimating)
        startAnimating();
}

void ImageView::startAnimating()
{
    if (m_animation_images.empty() || isAnimating())
        return;
    const double count = static_cast<double>(m_animation_images.size());
    // With a duration of 1 s over 4 images, each frame lasts 0.25 s; with no duration, each image
    // shows for 1/30 s however many there are.
    const double perFrame = m_animation_duration > 0 ? m_animation_duration / count : 1.0 / 30.0;
    m_frame = 0;
    // The first frame counts as shown from the moment the timer starts, so the repeat limit
    // includes it.
    m_frames_shown = 1;
    // The timer's closure holds only a weak pointer, so the running timer does not keep the view
    // alive; once the view is gone, a tick does nothing.
    std::weak_ptr<ImageView> weak = std::static_pointer_cast<ImageView>(shared_from_this());
    // Common mode: the figure keeps moving while a list is dragged.
    m_timer = Timer::scheduled(
        perFrame, true,
        [weak](Timer&) {
            if (auto self = weak.lock())
                self->advanceFrame();
        },
        RunLoopMode::Common);
    setNeedsDisplay();
}

void ImageView::stopAnimating()
{
    if (!m_timer)
        return;
    m_timer->invalidate();
    m_timer.reset();
    // With the timer gone, isAnimating is false and the redraw falls back to the highlighted or
    // plain image.
    m_frame = 0;
    setNeedsDisplay();
}

void ImageView::advanceFrame()
{
    const long count = static_cast<long>(m_animation_images.size());
    // With no images there is no frame to step to, so the animation stops instead of taking a
    // modulo by zero below.
    if (count == 0) {
        stopAnimating();
        return;
    }
    // With 3 images and a repeat count of 2, ticks one to five show frames 1, 2, 0, 1, 2 and raise
    // the shown count to 6, and the sixth tick stops, so each image was shown twice.
    if (m_repeat_count > 0 && m_frames_shown >= count * m_repeat_count) {
        stopAnimating();
        return;
    }
    m_frame = (m_frame + 1) % static_cast<size_t>(count);
    ++m_frames_shown;
    setNeedsDisplay();
}

std::shared_ptr<Image> ImageView::displayedImage() const
{
    // An animation frame wins over the highlighted image, which wins over the plain one; the size
    // check guards the frame index.
    if (isAnimating() && m_frame < m_animation_images.size())
        return m_animation_images[m_frame];
    if (m_highlighted && m_highlighted_image)
        return m_highlighted_image;
    return m_image;
}

Rect ImageView::imageRect(const Size& s, const Rect& b, ContentMode mode)
{
    switch (mode) {
    case ContentMode::ScaleToFill: return b;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        // A picture with no area cannot be scaled, so an empty rect at the centre of the bounds is
        // returned, and drawRect then draws nothing.
        if (s.width <= 0 || s.height <= 0)
            return { b.center(), Size() };
        const double sx = b.width() / s.width;
        const double sy = b.height() / s.height;
        // Fit takes the smaller ratio so the whole picture shows, and fill takes the larger so the
        // bounds are covered. A 200x100 picture in 100x100 bounds: fit gives f 0.5 and a 100x50
        // rect at y 25, fill gives f 1 and a 200x100 rect at x -50.
        const double f = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        const Size d(s.width * f, s.height * f);
        return { b.midX() - d.width / 2, b.midY() - d.height / 2, d.width, d.height };
    }
    default: break;
    }
    // The remaining modes keep the picture's own size, centred by default; each case below pins
    // one or two edges to the bounds.
    double x = b.midX() - s.width / 2;
    double y = b.midY() - s.height / 2;
    switch (mode) {
    case ContentMode::Top: y = b.y(); break;
    case ContentMode::Bottom: y = b.maxY() - s.height; break;
    case ContentMode::Left: x = b.x(); break;
    case ContentMode::Right: x = b.maxX() - s.width; break;
    case ContentMode::TopLeft:
        x = b.x();
        y = b.y();
        break;
    case ContentMode::TopRight:
        x = b.maxX() - s.width;
        y = b.y();
        break;
    case ContentMode::BottomLeft:
        x = b.x();
        y = b.maxY() - s.height;
        break;
    case ContentMode::BottomRight:
        x = b.maxX() - s.width;
        y = b.maxY() - s.height;
        break;
    default: break;
    }
    return { x, y, s.width, s.height };
}

Rect ImageView::imageRectForBounds(const Rect& bounds) const
{
    const auto image = displayedImage();
    return imageRect(image ? image->size() : Size(), bounds, m_content_mode);
}

Size ImageView::sizeThatFits(const Size&) const
{
    const auto image = displayedImage();
    return image ? image->size() : Size();
}

void ImageView::drawRect(QPainter& painter, const Rect&)
{
    const auto image = displayedImage();
    // Nothing is drawn for a missing or null picture, or for an empty target such as a zero-size
    // image in an aspect mode.
    if (!image || image->qimage().isNull())
        return;
    const Rect target = imageRectForBounds(bounds());
    if (target.isEmpty())
        return;
    // The cached-copy path is tried first; when it declines (rotated, sheared or flipped painter,
    // pixel ratio other than 1, or no copy applies) the picture is scaled smoothly on this draw.
    if (drawScaledCopy(painter, image->qimage(), target))
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target.toQRectF(), image->qimage());
    painter.restore();
}

namespace {

// `source` scaled to `shown` device pixels, at `fx`, `fy` in a copy of its
// own; null when the copy would be too large.
QImage scaledCopy(const QPainter& painter, const QImage& source, const QSizeF& shown, double fx, double fy)
{
    // The copy holds the scaled picture at its sub-pixel offset plus one spare pixel per axis:
    // 100.4 wide at offset 0.7 needs ceil(101.1) + 1 = 103 pixels.
    const int width = int(std::ceil(fx + shown.width())) + 1;
    const int height = int(std::ceil(fy + shown.height())) + 1;
    // Copies over four million pixels are refused, and the null image returned is treated by
    // callers as no copy.
    if (qint64(width) * height > 4'000'000)
        return {};
    QImage copy(width, height, QImage::Format_ARGB32_Premultiplied);
    copy.fill(Qt::transparent);
    QPainter p(&copy);
    p.setRenderHints(painter.renderHints() | QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(fx, fy, shown.width(), shown.height()), source);
    p.end();
    return copy;
}

// Marks, in a copy's key, a copy made for a picture in motion.
constexpr double kMoving = -1;

} // namespace

bool ImageView::drawScaledCopy(QPainter& painter, const QImage& source, const Rect& target)
{
    const QTransform device = painter.deviceTransform();
    // Only plain positive translate-and-scale transforms on a device with pixel ratio 1 qualify,
    // because the copy is later drawn under an identity transform at whole device pixels.
    if (device.type() > QTransform::TxScale || device.m11() <= 0 || device.m22() <= 0 || !painter.device()
        || painter.device()->devicePixelRatio() != 1)
        return false;
    // shown is the target in device pixels; its fractional offset goes into the key, so a copy
    // made at one sub-pixel offset is not reused at another.
    const QRectF shown = device.mapRect(target.toQRectF());
    const QPointF whole(std::floor(shown.x()), std::floor(shown.y()));
    const ScaledKey key { source.cacheKey(),    target.x(),   target.y(),   target.width(),
                          target.height(),      device.m11(), device.m22(), shown.x() - whole.x(),
                          shown.y() - whole.y() };
    const auto samePicture = [](const ScaledKey& a, const ScaledKey& b) {
        return a.source == b.source && a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height
            && a.sx == b.sx && a.sy == b.sy;
    };
    // Moving at one scale: the same picture, size and scale as last time,
    // at another fraction of a pixel (a slide drifting under the menu).
    const ScaledKey last = std::exchange(m_last_key, key);
    // Motion means the previous draw had the same picture, place, size and scale but a different
    // sub-pixel offset.
    const bool moving = samePicture(key, last) && (key.fx != last.fx || key.fy != last.fy);
    // A moving copy is marked by kMoving in its offsets, which a real fraction, always from 0 up
    // to below 1, can never equal.
    const bool haveMoving = !m_scaled.isNull() && m_scaled_key.fx == kMoving;
    QPointF at = whole;
    if (moving) {
        // While it moves, a copy at its scale is placed at whole device
        // pixels, as the pictures of moving views are: copying it costs far
        // less than resampling every pixel of it in each frame.
        if (!haveMoving || !samePicture(key, m_scaled_key)) {
            // The moving copy is drawn at offset 0 so it can be placed at rounded device
            // positions.
            m_scaled = scaledCopy(painter, source, shown.size(), 0, 0);
            m_scaled_key = key;
            m_scaled_key.fx = m_scaled_key.fy = kMoving;
            if (m_scaled.isNull())
                return false;
        }
        // Rounding snaps the copy to the nearest whole device pixel in each frame.
        at = QPointF(std::round(shown.x()), std::round(shown.y()));
    } else {
        // At rest: drawn exactly, from an exact copy when it is shrunk a
        // good deal (a full-size strip in a grid cell), made when the same
        // size and offset come twice in a row.
        const bool shrunk = source.width() >= shown.width() * 1.5 && source.height() >= shown.height() * 1.5;
        // The cached copy is dropped when the picture is not much larger than shown, when the
        // cache holds a moving copy, or when any part of the key, offset included, has changed.
        if (!shrunk || haveMoving || !(key == m_scaled_key))
            m_scaled = QImage();
        if (!shrunk)
            return false;
        if (m_scaled.isNull()) {
            // A copy is made only on the second identical draw in a row, so a size or offset seen
            // just once does not pay for one.
            if (!(key == last))
                return false;
            m_scaled = scaledCopy(painter, source, shown.size(), key.fx, key.fy);
            m_scaled_key = key;
            if (m_scaled.isNull())
                return false;
        }
    }
    painter.save();
    // Under the identity transform the copy's pixels land one-to-one on device pixels at the point
    // at.
    painter.setTransform(QTransform());
    painter.drawImage(at, m_scaled);
    painter.restore();
    return true;
}

} // namespace kit
