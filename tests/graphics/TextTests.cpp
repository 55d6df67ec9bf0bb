/*
 * Checks fonts, attributed text and drawing by measuring sizes or by rendering into white or black
 * QImages and counting what was inked. inkedColumns counts columns holding a dark pixel, drawn
 * paints one string into an image slightly larger than its rectangle, and the tests compare those
 * counts against the box width or against a plain rendering. The cases cover font name mapping and
 * glyph coverage, how attribute runs split and merge, wrapping and line limits, truncation,
 * shadows and strokes, and colour emoji under scaled and rotated painters.
 */
#include "kit/graphics/TextDrawing.h"
#include "kit/platform/GuiSetup.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace kit;

namespace {

// Fixture that makes sure a GUI application exists before each test, so the font and painting
// calls have one to work in.
class Text : public ::testing::Test {
protected:
    void SetUp() override { platform::ensureGuiApplication(); }
};

// How many columns of `image` hold a pixel darker than mid grey.
int inkedColumns(const QImage& image)
{
    int n = 0;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (qGray(image.pixel(x, y)) < 128) {
                ++n;
                // Stopping at the first dark pixel counts each column once: a column with three
                // dark pixels adds one.
                break;
            }
        }
    }
    return n;
}

QImage drawn(const AttributedString& s, const TextStyle& style, const Rect& rect)
{
    // Four pixels of margin past the rectangle's far corner, so ink spilling just outside it is
    // still counted; a box of (2, 2, 120, 30) gives a 126x36 image.
    QImage image(int(rect.maxX()) + 4, int(rect.maxY()) + 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    TextDrawing::draw(p, s, style, rect);
    return image;
}

} // namespace

TEST_F(Text, EveryNamedFontMapsToAnInstalledFamilyWithTheGlyphsTheScreensUse)
{
    struct Case {
        const char* name;
        const char* family;
        const char* sample;
    };
    // Each case gives a requested name, the family it must map to, and a sample of the glyphs that
    // name must draw; an unknown name falls back to DejaVu Sans.
    for (auto c : { Case { "CreativeBlock BB", "Comic Neue", "⚙ Settings" },
                    Case { "AvenirNextCondensed-DemiBold", "DejaVu Sans", "⠺Menu" },
                    Case { "Avenir Next", "DejaVu Sans", "About" }, Case { "Helvetica Neue", "Nimbus Sans", "Shorts" },
                    Case { "System", "DejaVu Sans", "Support 🆕" }, Case { "No Such Font", "DejaVu Sans", "x" } }) {
        Font f = Font::named(c.name, 18);
        EXPECT_EQ(Font::mappedFamily(c.name), c.family);
        // Fontconfig may add the foundry: "Nimbus Sans [urw]".
        EXPECT_TRUE(QFontInfo(f.toQFont()).family().startsWith(QString(c.family)))
            << c.name << ": " << c.family << " is not installed";
        EXPECT_TRUE(f.canDraw(c.sample)) << c.name << " cannot draw " << c.sample;
    }
    // A bold system font must resolve to an installed bold weight, not only carry the request.
    EXPECT_EQ(QFontInfo(Font::boldSystemFont(14).toQFont()).weight(), QFont::Bold);
    EXPECT_GT(Font::systemFont(20).lineHeight(), Font::systemFont(10).lineHeight());
}

TEST_F(Text, AttributeRunsMergeSplitAndStayCovering)
{
    // Only the colour is set; the font stays empty, which the check at position 2 relies on.
    TextAttributes red { .foregroundColor = Color::red() };
    TextAttributes big { .font = Font::systemFont(30) };
    AttributedString s("Hello world", red);
    // Adds the big font over "world" (start 6, length 5), splitting the text into two runs.
    s.addAttributes(big, 6, 5);
    ASSERT_EQ(s.runs().size(), 2u);
    EXPECT_EQ(s.attributesAt(7).foregroundColor, Color::red());
    // Position 7 keeps the red colour and gains the font, so addAttributes merges into what is
    // there rather than replacing it.
    EXPECT_EQ(s.attributesAt(7).font, Font::systemFont(30));
    EXPECT_FALSE(s.attributesAt(2).font.has_value());

    // setAttributes replaces over the whole range, so both runs collapse into one of length 11.
    s.setAttributes(red, 0, 100); // clamped to the text
    ASSERT_EQ(s.runs().size(), 1u);
    EXPECT_EQ(s.runs()[0].length, 11);

    s.append(" 🆕", red);
    // 11 characters, a space and an emoji of two units give 14.
    EXPECT_EQ(s.length(), 14); // the emoji is two UTF-16 units
    // Appending with equal attributes extends the last run instead of adding a second one.
    EXPECT_EQ(s.runs().size(), 1u);
    EXPECT_EQ(s.string(), "Hello world 🆕");
    // The range -5 to -2 ends before the text starts, so nothing changes.
    s.addAttributes(big, -5, 3); // wholly before the start: nothing
    EXPECT_EQ(s.runs().size(), 1u);
}

TEST_F(Text, MeasuringWrapsAtTheWidthAndStopsAtTheLineLimit)
{
    AttributedString s("The quick brown fox jumps over the lazy dog");
    TextStyle style {
        .font = Font::systemFont(17),
        .numberOfLines = 0,
    };
    // A width of 0 with the default style gives the height of one line, the unit the checks below
    // multiply.
    Size one = TextDrawing::measure(s, TextStyle { .font = Font::systemFont(17) }, 0);
    Size wrapped = TextDrawing::measure(s, style, 100);
    EXPECT_LE(wrapped.width, 100);
    EXPECT_GE(wrapped.height, 3 * one.height);
    style.numberOfLines = 2;
    // A limit of two lines caps the height at exactly two lines, though the text needs at least
    // three at this width.
    EXPECT_EQ(TextDrawing::measure(s, style, 100).height, 2 * one.height);
    // Empty text measures as a zero size.
    EXPECT_EQ(TextDrawing::measure(AttributedString(), style, 100), Size());
}

TEST_F(Text, ANewlineStartsALineEvenWhereTheTextWouldFit)
{
    TextStyle style {
        .font = Font::systemFont(17),
        .numberOfLines = 0,
    };
    Size one = TextDrawing::measure(AttributedString("Did You Know?"), style, 300);
    Size two = TextDrawing::measure(AttributedString("Did You Know?\nShake it"), style, 300);
    // The newline forces a second line although 300 points would hold both parts on one.
    EXPECT_EQ(two.height, 2 * one.height);
}

TEST_F(Text, TruncationKeepsTheLastLineInsideTheRectangle)
{
    AttributedString s("Wide text that cannot fit in a small box at all");
    TextStyle style { .font = Font::systemFont(17), .color = Color::black() };
    Rect box(0, 0, 80, 24);
    QImage tail = drawn(s, style, box);
    // Truncated ink stays inside the 80-wide box, and more than 30 inked columns show that text
    // was drawn at all.
    EXPECT_LE(inkedColumns(tail), 80);
    EXPECT_GT(inkedColumns(tail), 30);

    // Without truncation or clipping the same text runs on past the box.
    style.lineBreakMode = LineBreakMode::WordWrap;
    style.numberOfLines = 1;
    // A canvas five times the box width, so ink running past the box would land inside the image
    // and be counted.
    QImage wide(400, 30, QImage::Format_ARGB32_Premultiplied);
    wide.fill(Qt::white);
    QPainter p(&wide);
    TextDrawing::draw(
        p, s, TextStyle { .font = Font::systemFont(17), .lineBreakMode = LineBreakMode::CharWrap, .numberOfLines = 1 },
        Rect(0, 0, 80, 24));
    p.end();
    EXPECT_LE(inkedColumns(wide), 82);
}

TEST_F(Text, ShadowsAndStrokesAreDrawn)
{
    AttributedString s("MMMM");
    Rect box(2, 2, 120, 30);
    TextStyle plain { .font = Font::systemFont(20), .color = Color::white() };
    // White text on white inks nothing, the baseline for the shadow and stroke checks.
    EXPECT_EQ(inkedColumns(drawn(s, plain, box)), 0); // white on white

    TextStyle shadowed = plain;
    // A black shadow offset one point down with no blur.
    shadowed.shadow = TextShadow { Color::black(), Size(0, 1), 0 };
    EXPECT_GT(inkedColumns(drawn(s, shadowed, box)), 20);

    AttributedString stroked("MMMM", TextAttributes { .strokeColor = Color::black(), .strokeWidth = -3.0 });
    // The fill is white, so the dark columns here can only come from the black stroke.
    EXPECT_GT(inkedColumns(drawn(stroked, plain, box)), 20);
}

// Colour emoji are pictures: an outlined title holding one must neither lose
// it nor stop later emoji from drawing under any other transform (the menu
// draws its outlined titles while it scales in, and the window is drawn at
// twice its size).
TEST_F(Text, ColourEmojiStillDrawUnderEveryTransformAfterAnOutlinedTitle)
{
    // Counts saturated, bright pixels; white text on black counts neither, so only colour emoji
    // add to the total.
    const auto colourful = [](const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                n += c.hsvSaturation() > 50 && c.value() > 120;
            }
        return n;
    };
    const Font font = Font::named("CreativeBlock BB", 30);
    EXPECT_TRUE(font.drawsInColour(U'\U0001F195'));
    EXPECT_FALSE(font.drawsInColour(U'A'));
    // Only the emoji comes from a colour font; letters and the gear are drawn as plain glyphs.
    EXPECT_FALSE(font.drawsInColour(U'\u2699')); // the gear comes from DejaVu Sans, in black

    const AttributedString outlined(
        " About 🆕", TextAttributes { .font = font, .strokeColor = Color::white(0.2, 0.75), .strokeWidth = 3.0 });
    const AttributedString plain(" About 🆕", TextAttributes { .font = font });
    const TextStyle style { .font = font, .color = Color::white() };
    const Rect box(0, 0, 260, 50);
    const auto drawnUnder = [&](const QTransform& transform, const AttributedString& text) {
        QImage image(640, 240, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter p(&image);
        // The 40-point offset and the 640x240 canvas leave room for the largest case: the 260x50
        // box at scale 2 is 520x100, ending at 560x140.
        p.translate(40, 40);
        // Combines with the translation instead of replacing it.
        p.setTransform(transform, true);
        TextDrawing::draw(p, text, style, box);
        return image;
    };
    // Baseline count with no extra transform, the figure every later case must reach at least half
    // of.
    const int atRest = colourful(drawnUnder({}, plain));
    ASSERT_GT(atRest, 40);
    // The outlined title, drawn under the menu's scale, must keep its emoji.
    EXPECT_GT(colourful(drawnUnder(QTransform::fromScale(0.9, 0.9), outlined)), atRest / 2);
    // Plain text drawn after the outlined one, under each transform with the identity last, must
    // still show its emoji.
    for (const QTransform& t : { QTransform::fromScale(2, 2), QTransform::fromScale(0.85, 0.85),
                                 QTransform().rotateRadians(0.01), QTransform() })
        EXPECT_GT(colourful(drawnUnder(t, plain)), atRest / 2) << t.m11() << " " << t.m12();
}
