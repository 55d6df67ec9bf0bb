#pragma once

#include "kit/foundation/Timer.h"
#include "kit/graphics/Image.h"
#include "kit/ui/View.h"

#include <QImage>

#include <memory>
#include <vector>

namespace kit {

// How an image view fits its picture into its bounds.
enum class ContentMode {
    ScaleToFill,
    ScaleAspectFit,
    ScaleAspectFill,
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

// Shows one image, or cycles through animation images. Image views ignore
// touches until told otherwise.
class ImageView : public View {
public:
    static std::shared_ptr<ImageView> make(const Rect& frame = {});
    // Framed at the origin with the image's size in points.
    static std::shared_ptr<ImageView> make(std::shared_ptr<Image> image);
    ~ImageView() override;

    const std::shared_ptr<Image>& image() const { return m_image; }
    void setImage(std::shared_ptr<Image> image);
    const std::shared_ptr<Image>& highlightedImage() const { return m_highlighted_image; }
    void setHighlightedImage(std::shared_ptr<Image> image);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);

    ContentMode contentMode() const { return m_content_mode; }
    void setContentMode(ContentMode mode);

    // Animation: the images are shown in turn, the whole cycle taking
    // animationDuration (0: 1/30 s per image), repeated animationRepeatCount
    // times (0: for ever). It runs on the main run loop in every mode.
    const std::vector<std::shared_ptr<Image>>& animationImages() const { return m_animation_images; }
    void setAnimationImages(std::vector<std::shared_ptr<Image>> images);
    double animationDuration() const { return m_animation_duration; }
    void setAnimationDuration(double seconds) { m_animation_duration = seconds; }
    int animationRepeatCount() const { return m_repeat_count; }
    void setAnimationRepeatCount(int count) { m_repeat_count = count; }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_timer != nullptr; }

    // The picture now shown (an animation frame while animating).
    std::shared_ptr<Image> displayedImage() const;
    // Where the picture is drawn, in the view's bounds coordinates.
    Rect imageRectForBounds(const Rect& bounds) const;
    static Rect imageRect(const Size& imageSize, const Rect& bounds, ContentMode mode);

    Size sizeThatFits(const Size& size) const override;
    void drawRect(QPainter& painter, const Rect& rect) override;
    bool drawsContent() const override { return true; }

protected:
    ImageView();

private:
    void advanceFrame();
    bool drawScaledCopy(QPainter& painter, const QImage& source, const Rect& target);

    // A picture drawn much smaller than it is (a full-size strip in a grid
    // cell) is scaled once into a copy at the device's size and offset, made
    // when the same size and offset come twice in a row, and kept while
    // the picture, its place and the scale stay.
    struct ScaledKey {
        qint64 source { 0 };
        double x { 0 }, y { 0 }, width { 0 }, height { 0 };
        double sx { 0 }, sy { 0 }, fx { 0 }, fy { 0 };
        bool operator==(const ScaledKey&) const = default;
    };
    ScaledKey m_scaled_key;
    ScaledKey m_last_key;
    QImage m_scaled;

    std::shared_ptr<Image> m_image;
    std::shared_ptr<Image> m_highlighted_image;
    bool m_highlighted { false };
    ContentMode m_content_mode { ContentMode::ScaleToFill };
    std::vector<std::shared_ptr<Image>> m_animation_images;
    double m_animation_duration { 0 };
    int m_repeat_count { 0 };
    size_t m_frame { 0 };
    long m_frames_shown { 0 };
    std::shared_ptr<Timer> m_timer;
};

} // namespace kit
