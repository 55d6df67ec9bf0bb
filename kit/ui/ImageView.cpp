#include "kit/ui/ImageView.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kit {

ImageView::ImageView()
{
    setUserInteractionEnabled(false);
}

ImageView::~ImageView()
{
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
    const Size size = image ? image->size() : Size();
    auto view = make(Rect(Point(), size));
    view->setImage(std::move(image));
    return view;
}

void ImageView::setImage(std::shared_ptr<Image> image)
{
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
    const double perFrame = m_animation_duration > 0 ? m_animation_duration / count : 1.0 / 30.0;
    m_frame = 0;
    m_frames_shown = 1;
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
    m_frame = 0;
    setNeedsDisplay();
}

void ImageView::advanceFrame()
{
    const long count = static_cast<long>(m_animation_images.size());
    if (count == 0) {
        stopAnimating();
        return;
    }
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
        if (s.width <= 0 || s.height <= 0)
            return { b.center(), Size() };
        const double sx = b.width() / s.width;
        const double sy = b.height() / s.height;
        const double f = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        const Size d(s.width * f, s.height * f);
        return { b.midX() - d.width / 2, b.midY() - d.height / 2, d.width, d.height };
    }
    default: break;
    }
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
    if (!image || image->qimage().isNull())
        return;
    const Rect target = imageRectForBounds(bounds());
    if (target.isEmpty())
        return;
    if (drawScaledCopy(painter, image->qimage(), target))
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target.toQRectF(), image->qimage());
    painter.restore();
}

bool ImageView::drawScaledCopy(QPainter& painter, const QImage& source, const Rect& target)
{
    const QTransform device = painter.deviceTransform();
    if (device.type() > QTransform::TxScale || device.m11() <= 0 || device.m22() <= 0 || !painter.device()
        || painter.device()->devicePixelRatio() != 1)
        return false;
    const QRectF shown = device.mapRect(target.toQRectF());
    // Only pictures shrunk a good deal are worth a copy.
    if (source.width() < shown.width() * 1.5 || source.height() < shown.height() * 1.5)
        return false;
    const QPointF whole(std::floor(shown.x()), std::floor(shown.y()));
    const ScaledKey key { source.cacheKey(),    target.x(),   target.y(),   target.width(),
                          target.height(),      device.m11(), device.m22(), shown.x() - whole.x(),
                          shown.y() - whole.y() };
    if (m_scaled.isNull() || !(key == m_scaled_key)) {
        if (!(key == m_last_key)) {
            m_last_key = key;
            m_scaled = QImage();
            return false;
        }
        const int width = int(std::ceil(key.fx + shown.width())) + 1;
        const int height = int(std::ceil(key.fy + shown.height())) + 1;
        if (qint64(width) * height > 4'000'000)
            return false;
        QImage copy(width, height, QImage::Format_ARGB32_Premultiplied);
        copy.fill(Qt::transparent);
        QPainter p(&copy);
        p.setRenderHints(painter.renderHints() | QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(key.fx, key.fy, shown.width(), shown.height()), source);
        p.end();
        m_scaled = std::move(copy);
        m_scaled_key = key;
    }
    painter.save();
    painter.setTransform(QTransform());
    painter.drawImage(whole, m_scaled);
    painter.restore();
    return true;
}

} // namespace kit
