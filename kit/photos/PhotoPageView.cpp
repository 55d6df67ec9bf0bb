/*
 * Shows one browser page as a scroll view holding the photo's image, a progress ring while it
 * loads, a failure label, and an optional caption. Zoomed out, the page neither scrolls nor takes
 * touches, so drags go to the pager. setZoomed switches between that state and kZoomScale,
 * centring the tapped point. displayImage chooses which of image, ring and label is visible.
 * layoutSubviews sizes the content for the zoom state and keeps the ring, label and caption in the
 * visible rectangle.
 */
#include "kit/photos/PhotoPageView.h"

#include "kit/photos/Photo.h"
#include "kit/ui/CircularProgressView.h"
#include "kit/ui/Label.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {
// A photo whose shape differs from the page's by less than this share is
// allowed to fill the page (cropping a little) when zooming to fill.
constexpr double kFillTolerance = 0.17;
constexpr double kCaptionFadeSeconds = 0.35;
} // namespace

std::shared_ptr<PhotoPageView> PhotoPageView::make(const Rect& frame)
{
    auto page = create<PhotoPageView>();
    page->initFrame(frame);
    // build runs after initFrame because the image view takes its first frame from the page's
    // bounds.
    page->build();
    return page;
}

void PhotoPageView::build()
{
    setClipsToBounds(true);
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);
    setBackgroundColor(std::nullopt);
    setOpaque(false);
    // Zoomed out, the page does not scroll and leaves drags to the pager.
    setScrollEnabled(false);
    setUserInteractionEnabled(false);
    m_image_view = ImageView::make(Rect({}, bounds().size));
    addSubview(m_image_view);
    m_progress = CircularProgressView::make();
    m_progress->setHidden(true);
    addSubview(m_progress);
    auto failure = Label::make({ 0, 0, 220, 30 });
    failure->setText("Image unavailable");
    failure->setTextAlignment(TextAlignment::Center);
    failure->setTextColor(Color::grey());
    failure->setBackgroundColor(Color::clear());
    failure->setHidden(true);
    m_failure = failure;
    addSubview(m_failure);
}

void PhotoPageView::setPhoto(std::shared_ptr<Photo> photo)
{
    m_photo = std::move(photo);
    // Zooming out first means a reused page never carries the previous photo's zoom or offset.
    setZoomed(false);
    displayImage();
}

void PhotoPageView::setZoomed(bool zoomed, const Point& point)
{
    const Size page = bounds().size;
    auto image = m_image_view->image();
    // Zooming in needs an image and non-empty sizes, otherwise it is ignored. Asking for the
    // current state does nothing.
    if (zoomed && (!image || page.isEmpty() || image->size().isEmpty()))
        return;
    if (zoomed == isZoomed())
        return;
    m_zoom_scale = zoomed ? kZoomScale : 1;
    setScrollEnabled(zoomed);
    setUserInteractionEnabled(zoomed);
    if (!zoomed) {
        // Zooming out returns the offset to the origin and lays out again at once, so the image
        // fills the page again straight away.
        setContentOffset({}, false);
        setNeedsLayout();
        layoutIfNeeded();
        return;
    }
    // The picture as shown zoomed out, and the share of it under the finger.
    const Rect shown = ImageView::imageRect(image->size(), Rect({}, page), contentModeFor(image->size()));
    // u and v are the tapped point's share of the picture. A tap on the letterbox beside it clamps
    // to the nearest edge. For example, picture x 0, width 320, tap at 80 gives u = 0.25.
    const double u = std::clamp((point.x - shown.x()) / shown.width(), 0.0, 1.0);
    const double v = std::clamp((point.y - shown.y()) / shown.height(), 0.0, 1.0);
    // Laid out directly so the image frame already has its zoomed size before the offset is worked
    // out from it.
    layoutSubviews();
    const Rect frame = m_image_view->frame();
    // Puts the same share of the zoomed picture under the page's centre. With u = 0.25, frame x 0,
    // width 640 and page width 320, the x offset is 160 - 160 = 0.
    setContentOffset(clampedOffset({ frame.x() + u * frame.width() - page.width / 2,
                                     frame.y() + v * frame.height() - page.height / 2 }),
                     false);
}

void PhotoPageView::didTap(const Point& point)
{
    // The point goes to the handler converted against a null view, into the window coordinates the
    // browser expects.
    if (m_tap_handler)
        m_tap_handler(convertPointTo(point, nullptr));
}

void PhotoPageView::displayImage()
{
    auto image = m_photo ? m_photo->underlyingImage() : nullptr;
    // Without an image there is nothing to zoom, so zoom is dropped before the image is cleared.
    if (!image)
        setZoomed(false);
    m_image_view->setImage(image);
    if (image)
        m_image_view->setContentMode(contentModeFor(image->size()));
    const bool loading = m_photo && !image && m_photo->isLoading();
    // Failure is shown only when loading has stopped and an error is set. With no photo at all,
    // neither the ring nor the label shows.
    const bool failed = m_photo && !image && !m_photo->isLoading() && m_photo->loadError().has_value();
    m_progress->setHidden(!loading);
    m_progress->setProgress(loading ? m_photo->progress() : 0);
    // The ring spins while the amount loaded is unknown.
    m_progress->setSpinning(loading && !m_photo->isProgressKnown());
    m_failure->setHidden(!failed);
    setNeedsLayout();
}

void PhotoPageView::setProgress(double progress)
{
    m_progress->setProgress(progress);
    // A reported amount means progress is known, so spinning stops.
    m_progress->setSpinning(false);
}

void PhotoPageView::setZoomToFill(bool on)
{
    if (m_zoom_to_fill == on)
        return;
    m_zoom_to_fill = on;
    // Without an image the mode is chosen later, in displayImage or layoutSubviews.
    if (auto image = m_image_view->image())
        m_image_view->setContentMode(contentModeFor(image->size()));
}

ContentMode PhotoPageView::contentModeFor(const Size& imageSize) const
{
    const Size page = bounds().size;
    if (!m_zoom_to_fill || imageSize.isEmpty() || page.isEmpty())
        return ContentMode::ScaleAspectFit;
    const double pageRatio = page.width / page.height;
    const double imageRatio = imageSize.width / imageSize.height;
    // Worked case: page 320×480 has ratio 0.667. A 3:4 photo (0.75) differs by 0.083 / 0.667 =
    // 0.125 < 0.17 and fills. A 4:3 photo (1.333) differs by 1.0 and is fitted.
    return std::abs(pageRatio - imageRatio) / pageRatio < kFillTolerance ? ContentMode::ScaleAspectFill
                                                                         : ContentMode::ScaleAspectFit;
}

void PhotoPageView::setCaptionView(std::shared_ptr<View> view)
{
    // Setting the same view again leaves it in place instead of removing and re-adding it.
    if (m_caption == view)
        return;
    if (m_caption)
        m_caption->removeFromSuperview();
    m_caption = std::move(view);
    if (m_caption)
        addSubview(m_caption);
    setNeedsLayout();
}

void PhotoPageView::setCaptionHidden(bool hidden, bool animated)
{
    if (!m_caption)
        return;
    // The lambda holds its own reference, so the caption outlives the fade even if it is replaced
    // meanwhile.
    auto caption = m_caption;
    const double alpha = hidden ? 0 : 1;
    if (animated)
        View::animate(kCaptionFadeSeconds, [caption, alpha] { caption->setAlpha(alpha); });
    else
        caption->setAlpha(alpha);
}

void PhotoPageView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    // Bounds move with the offset while zoomed; what stays on screen is
    // placed in the visible rectangle.
    const Rect b = bounds();
    auto image = m_image_view->image();
    if (image)
        m_image_view->setContentMode(contentModeFor(image->size()));
    if (isZoomed() && image) {
        // The picture as shown zoomed out, enlarged; the content is at
        // least the page, with the picture in its middle.
        const Rect shown = ImageView::imageRect(image->size(), Rect({}, b.size), m_image_view->contentMode());
        const Size zoomed { shown.width() * m_zoom_scale, shown.height() * m_zoom_scale };
        // For example, a page 320 wide and a picture zoomed to 280 wide give content 320, and the
        // picture sits at x 20.
        const Size content { std::max(b.width(), zoomed.width), std::max(b.height(), zoomed.height) };
        if (contentSize() != content)
            setContentSize(content);
        m_image_view->setFrame(
            { (content.width - zoomed.width) / 2, (content.height - zoomed.height) / 2, zoomed.width, zoomed.height });
    } else {
        if (contentSize() != b.size)
            setContentSize(b.size);
        m_image_view->setFrame({ 0, 0, b.width(), b.height() });
    }
    const Size ring = m_progress->bounds().size;
    // b includes the scroll offset, so the ring and the label stay centred on screen while the
    // page is scrolled.
    m_progress->setFrame({ b.midX() - ring.width / 2, b.midY() - ring.height / 2, ring.width, ring.height });
    const Size failure = m_failure->bounds().size;
    m_failure->setFrame({ b.midX() - failure.width / 2, b.midY() - failure.height / 2, failure.width, failure.height });
    if (m_caption) {
        const Size fits = m_caption->sizeThatFits({ b.width(), b.height() });
        // A caption reporting no fitting height keeps its own height, and the height never exceeds
        // the page's.
        const double height = fits.height > 0 ? std::min(fits.height, b.height()) : m_caption->bounds().size.height;
        // Above the toolbar, which lies over the bottom of the page.
        m_caption->setFrame({ b.x(), b.maxY() - height - 44, b.width(), height });
    }
}

} // namespace kit
