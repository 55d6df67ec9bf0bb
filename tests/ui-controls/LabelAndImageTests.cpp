/*
 * Tests how labels measure and draw text, where an image view places its picture for each content
 * mode, its frame animation, how the compositor positions a moving picture at scale 2, and the
 * activity indicator. The virtual clock from the test support drives the animations, so each
 * advance is an exact step in time. InsetLabel overrides the label's measuring and drawing hooks
 * to show that a subclass's insets flow through sizeToFit and drawRect.
 */
#include "kit/platform/GuiSetup.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/Compositor.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "tests/support/TestSupport.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace kit;

namespace {

// A label that draws its text inside insets, the way screens extend labels.
class InsetLabel : public Label {
public:
    // No frame is set here; the test sizes the label with sizeToFit.
    static std::shared_ptr<InsetLabel> make(const EdgeInsets& insets)
    {
        auto label = create<InsetLabel>();
        label->m_insets = insets;
        return label;
    }
    // Measures the text in bounds shrunk by the insets, then grows the result back by them. With 6
    // on each side, the fitted size is the plain size plus 12 in each direction.
    Rect textRectForBounds(const Rect& b, int lines) const override
    {
        const EdgeInsets& e = m_insets;
        const Rect r = Label::textRectForBounds(
            Rect(b.x() + e.left, b.y() + e.top, b.width() - e.left - e.right, b.height() - e.top - e.bottom), lines);
        return { r.x() - e.left, r.y() - e.top, r.width() + e.left + e.right, r.height() + e.top + e.bottom };
    }
    // Records the rectangle actually drawn into: the given one shrunk by the insets.
    void drawTextInRect(QPainter& painter, const Rect& rect) override
    {
        drawnIn = rect.inset(m_insets);
        Label::drawTextInRect(painter, drawnIn);
    }
    Rect drawnIn;

private:
    EdgeInsets m_insets;
};

struct LabelTest : ::testing::Test {
    void SetUp() override { platform::ensureGuiApplication(); }
};

} // namespace

TEST_F(LabelTest, SubclassInsetsWidenTheMeasuredSizeAndShrinkTheDrawnRectangle)
{
    auto plain = Label::make();
    auto inset = InsetLabel::make(EdgeInsets(6, 6, 6, 6));
    // Both labels get the same font and text so their sizes can be compared.
    for (auto* label : { static_cast<Label*>(plain.get()), static_cast<Label*>(inset.get()) }) {
        label->setFont(Font::systemFont(17));
        label->setText("Six points in");
    }
    const Size p = plain->sizeThatFits(Size());
    inset->sizeToFit();
    EXPECT_GT(p.width, 0);
    EXPECT_DOUBLE_EQ(inset->bounds().width(), p.width + 12);
    EXPECT_DOUBLE_EQ(inset->bounds().height(), p.height + 12);

    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // Drawing into bounds (0, 0, p.width + 12, p.height + 12) makes drawTextInRect draw at (6, 6)
    // with exactly the plain size.
    inset->drawRect(painter, inset->bounds());
    EXPECT_EQ(inset->drawnIn, Rect(6, 6, p.width, p.height));
}

TEST_F(LabelTest, MultiLineLabelsWrapWithinTheGivenWidthOneLineLabelsDoNot)
{
    auto label = Label::make();
    label->setFont(Font::systemFont(15));
    label->setText("A title long enough to need more than one line here");
    // By default the label keeps to one line, so asked to fit 100 points wide it still reports a
    // wider size.
    const Size oneLine = label->sizeThatFits(Size(100, 0));
    EXPECT_GT(oneLine.width, 100);

    // 0 means no line limit: the text wraps within 100 points and runs to more than two lines.
    label->setNumberOfLines(0);
    const Size wrapped = label->sizeThatFits(Size(100, 0));
    EXPECT_LE(wrapped.width, 100);
    EXPECT_GT(wrapped.height, 2 * oneLine.height);

    label->setNumberOfLines(2);
    // A cap of 2 lines gives less height than the unlimited wrap.
    const Size two = label->sizeThatFits(Size(100, 0));
    EXPECT_LT(two.height, wrapped.height);

    label->setText("");
    // Empty text measures as a zero size.
    EXPECT_EQ(label->sizeThatFits(Size(100, 0)), Size());
}

TEST(ImageViewTest, ContentModesPlaceThePictureWithinTheBounds)
{
    struct Case {
        ContentMode mode;
        Rect expected;
    };
    // A 100 x 50 picture in a 200 x 200 view.
    const Case cases[] = {
        { ContentMode::ScaleToFill, { 0, 0, 200, 200 } },
        { ContentMode::ScaleAspectFit, { 0, 50, 200, 100 } },
        { ContentMode::ScaleAspectFill, { -100, 0, 400, 200 } },
        { ContentMode::Center, { 50, 75, 100, 50 } },
        { ContentMode::TopLeft, { 0, 0, 100, 50 } },
        { ContentMode::BottomRight, { 100, 150, 100, 50 } },
    };
    // Worked cases: aspect fit scales 100 x 50 by 2 to 200 x 100 at y (200 - 100) / 2 = 50. Aspect
    // fill scales by 4 to 400 x 200 at x (200 - 400) / 2 = -100. Center puts it at ((200 - 100) /
    // 2, (200 - 50) / 2) = (50, 75).
    for (const Case& c : cases)
        EXPECT_EQ(ImageView::imageRect(Size(100, 50), Rect(0, 0, 200, 200), c.mode), c.expected)
            << static_cast<int>(c.mode);
    // No picture, or an empty one, has nothing to scale.
    EXPECT_TRUE(ImageView::imageRect(Size(), Rect(0, 0, 200, 200), ContentMode::ScaleAspectFit).isEmpty());
}

TEST(ImageViewTest, AnimationImagesCycleOverTheDurationAndStopAfterTheRepeats)
{
    auto clock = kit::testing::useVirtualClock();
    std::vector<std::shared_ptr<Image>> frames;
    for (int i = 0; i < 3; ++i)
        frames.push_back(Image::fromQImage(QImage(10 + i, 10, QImage::Format_ARGB32)));
    auto still = Image::fromQImage(QImage(5, 5, QImage::Format_ARGB32));
    auto view = ImageView::make(still);
    // A view made from an image takes that image's size.
    EXPECT_EQ(view->bounds().size, Size(5, 5));
    view->setAnimationImages(frames);
    // 0.6 s over 3 frames is 0.2 s a frame. At 0.21 s it shows frame 1, at 0.41 frame 2, at 0.61
    // frame 0 again. After two cycles (1.2 s) it stops and shows the still image.
    view->setAnimationDuration(0.6);
    view->setAnimationRepeatCount(2);
    view->startAnimating();
    EXPECT_EQ(view->displayedImage(), frames[0]);
    clock.advance(0.21);
    EXPECT_EQ(view->displayedImage(), frames[1]);
    clock.advance(0.2);
    EXPECT_EQ(view->displayedImage(), frames[2]);
    clock.advance(0.2);
    EXPECT_EQ(view->displayedImage(), frames[0]); // the second cycle
    clock.advance(1);
    EXPECT_FALSE(view->isAnimating());
    EXPECT_EQ(view->displayedImage(), still);
}

// A picture that moves at one scale (a slide drifting under the menu) is
// placed at whole device pixels while it moves, from a copy made at its
// scale; at rest it is drawn exactly where it is, fractions and all.
TEST(ImageViewTest, APictureMovingAtOneScaleIsPlacedAtWholePixelsAndExactlyAtRest)
{
    platform::ensureGuiApplication();
    // A pattern that varies from pixel to pixel, so any shift of the picture changes the rendered
    // pixels.
    QImage noise(20, 20, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            noise.setPixel(x, y, qRgb((x * 53 + y * 17) % 256, (x * 29 + y * 71) % 256, (x * y * 13) % 256));
    const auto picture = Image::fromQImage(noise);
    // Frames of a 100 x 100 root at scale 2 with the picture, twice its
    // size, centred at each of `centres` in turn; the last frame.
    const auto lastFrame = [&](const std::vector<double>& centres) {
        // Each call builds a fresh tree, so a single centre is one render with no earlier position
        // and counts as at rest.
        auto root = View::make(Rect(0, 0, 100, 100));
        root->setBackgroundColor(Color::white());
        auto view = ImageView::make(picture);
        view->setFrame(Rect(0, 0, 40, 40));
        root->addSubview(view);
        QImage frame;
        for (double c : centres) {
            view->setCenter(Point(c, 40));
            frame = Compositor::renderTree(*root, 2);
        }
        return frame;
    };
    // Largest per-channel difference over all pixels. Both images come from a 100 x 100 root at
    // scale 2, so their sizes match.
    const auto maxDifference = [](const QImage& a, const QImage& b) {
        int most = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                most = std::max({ most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                  std::abs(qBlue(p) - qBlue(q)) });
            }
        return most;
    };
    // Centre 30 at scale 2 is device pixel 60, a whole pixel.
    const QImage atWholePixel = lastFrame({ 30.0, 30.0 });
    // Moving by fractions of a device pixel: drawn at the nearest whole one.
    EXPECT_LE(maxDifference(lastFrame({ 29.8, 29.9, 30.1 }), atWholePixel), 1);
    // Only the last centre decides the image: 30.1 above and 29.9 here are 60.2 and 59.8 device
    // pixels, both nearest to 60.
    EXPECT_LE(maxDifference(lastFrame({ 30.4, 30.3, 29.9 }), atWholePixel), 1);
    // Resting a quarter point away: drawn exactly there, not rounded.
    const QImage atRest = lastFrame({ 29.9, 30.25, 30.25 });
    EXPECT_GT(maxDifference(atRest, atWholePixel), 8);
    EXPECT_LE(maxDifference(atRest, lastFrame({ 30.25 })), 1);
}

TEST(ActivityIndicatorTest, ShowsAndSpinsOnlyWhileAnimating)
{
    auto clock = kit::testing::useVirtualClock();
    auto spinner = ActivityIndicatorView::make(ActivityIndicatorStyle::Gray);
    // The indicator starts hidden and shows only while animating.
    EXPECT_TRUE(spinner->isHidden());
    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    const int before = spinner->phase();
    clock.advance(0.25);
    // phase changes with the clock while spinning and stays put once stopped, even a second later.
    EXPECT_NE(spinner->phase(), before);
    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    const int stopped = spinner->phase();
    clock.advance(1);
    EXPECT_EQ(spinner->phase(), stopped);
}
