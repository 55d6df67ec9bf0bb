#pragma once

#include "kit/ui/ImageView.h"
#include "kit/ui/ScrollView.h"

#include <functional>
#include <memory>
#include <optional>

namespace kit {

class CircularProgressView;
class Photo;

// One page of a photo browser: the photo's image, fitted or filling, over
// the browser's background, with a loading ring while the image comes and
// the caption view (if any) along the bottom. A page can be zoomed in
// around a point; a zoomed page pans under the finger.
class PhotoPageView : public ScrollView {
public:
    static constexpr double kZoomScale = 2.5;

    static std::shared_ptr<PhotoPageView> make(const Rect& frame = {});

    std::optional<size_t> index() const { return m_index; }
    void setIndex(std::optional<size_t> index) { m_index = index; }
    const std::shared_ptr<Photo>& photo() const { return m_photo; }
    // Shows the photo as it is now (image, or ring at its progress), zoomed out.
    void setPhoto(std::shared_ptr<Photo> photo);
    // Called by the browser when the photo's loading progresses or ends.
    void displayImage();
    void setProgress(double progress);

    bool zoomToFill() const { return m_zoom_to_fill; }
    void setZoomToFill(bool on);
    std::shared_ptr<View> captionView() const { return m_caption; }
    void setCaptionView(std::shared_ptr<View> view);
    void setCaptionHidden(bool hidden, bool animated);

    // Zooms in with `point` (in the page's visible area) kept in view, or
    // back out. Only a page with a picture zooms in.
    bool isZoomed() const { return m_zoom_scale > 1; }
    void setZoomed(bool zoomed, const Point& point = {});

    // Told of a tap on the page while it is zoomed (it then takes touches
    // itself), with the point in window coordinates.
    void setTapHandler(std::function<void(const Point&)> handler) { m_tap_handler = std::move(handler); }

    const std::shared_ptr<ImageView>& imageView() const { return m_image_view; }
    const std::shared_ptr<CircularProgressView>& progressView() const { return m_progress; }
    // Shown when loading ended without an image.
    const std::shared_ptr<View>& failureView() const { return m_failure; }

    void layoutSubviews() override;

protected:
    PhotoPageView() = default;
    void didTap(const Point& point) override;

private:
    void build();
    ContentMode contentModeFor(const Size& imageSize) const;

    std::optional<size_t> m_index;
    std::shared_ptr<Photo> m_photo;
    bool m_zoom_to_fill { true };
    double m_zoom_scale { 1 };
    std::function<void(const Point&)> m_tap_handler;
    std::shared_ptr<ImageView> m_image_view;
    std::shared_ptr<CircularProgressView> m_progress;
    std::shared_ptr<View> m_failure;
    std::shared_ptr<View> m_caption;
};

} // namespace kit
