/*
 * Tests the rich text stack built from HTMLReader output. RichTextLayout is checked for attachment
 * and link frames, long-word breaking, line heights, padding and middle alignment. RichTextView
 * and its content view are checked for placing delegate views, relayout and scrolling to anchors,
 * and a scrolled window must draw exactly what the whole layout draws. Further tests cover link
 * buttons' images, their enlarged hit areas and shared highlighting, a table cell sized by its
 * text, and which iframe sources a web video view loads. The fixture makes sure a GUI application
 * exists before any view is made or font measured.
 */
#include "kit/attachments/LinkButton.h"
#include "kit/attachments/TextAttachmentViews.h"
#include "kit/platform/GuiSetup.h"
#include "kit/richtext/HTMLReader.h"
#include "kit/richtext/RichTextTableViewCell.h"
#include "kit/richtext/RichTextView.h"
#include "kit/ui/Compositor.h"
#include "kit/ui/Window.h"
#include "kit/web/WebVideoView.h"

#include <QFontMetricsF>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace kit;

namespace {

struct RichTextFixture : ::testing::Test {
    void SetUp() override { platform::ensureGuiApplication(); }
};

// Records what a content view asks and answers with plain views.
struct RecordingDelegate : RichTextContentViewDelegate {
    // One request from the content view: attachment requests fill attachment, frame and view,
    // while link requests fill text, linkIdentifier, frame and view.
    struct Asked {
        std::shared_ptr<TextAttachment> attachment;
        std::string text;
        std::string linkIdentifier;
        Rect frame;
        std::shared_ptr<View> view;
    };
    std::vector<Asked> attachments;
    std::vector<Asked> links;

    std::shared_ptr<View> viewForAttachment(RichTextContentView&, const std::shared_ptr<TextAttachment>& a,
                                            const Rect& frame) override
    {
        auto view = View::make(frame);
        // Keeps each request so tests can compare the returned view's frame and superview with the
        // frame that was asked for.
        attachments.push_back({ a, {}, {}, frame, view });
        return view;
    }
    std::shared_ptr<View> viewForAttributedString(RichTextContentView&, const RichTextString& text,
                                                  const Rect& frame) override
    {
        auto button = LinkButton::make(frame);
        // Takes the link identifier from the first character's attributes, so the request's whole
        // run is treated as one link.
        links.push_back({ nullptr, text.string(), text.attributesAt(0).linkIdentifier, frame, button });
        return button;
    }
};

} // namespace

TEST_F(RichTextFixture, LayoutReservesAttachmentSizesAndFramesLinksPerLine)
{
    auto text = HTMLReader::read("<p>before</p><p><img src='a.png' width='100' height='100'></p>"
                                 "<p><a href='http://x.org'>a link long enough to wrap onto a second line</a></p>");
    // A 120-point width is narrow enough that the link text wraps onto at least two lines.
    RichTextLayout layout(text, 120);
    ASSERT_EQ(layout.attachmentFrames().size(), 1u);
    const Rect picture = layout.attachmentFrames()[0].frame;
    EXPECT_EQ(picture.size, Size(100, 100));
    auto before = layout.lineRectForPosition(0);
    ASSERT_TRUE(before);
    // The picture is in its own paragraph, so it lies wholly below the first line.
    EXPECT_GE(picture.origin.y, before->origin.y + before->size.height);

    // A wrapped link gives one frame per line, and their texts joined back in order begin with the
    // link text.
    ASSERT_GE(layout.linkFrames().size(), 2u);
    std::string joined;
    for (const auto& link : layout.linkFrames()) {
        EXPECT_GE(link.frame.origin.y, picture.origin.y + picture.size.height);
        EXPECT_GT(link.frame.size.width, 0);
        // Half a point of slack allows for rounding of line widths.
        EXPECT_LE(link.frame.size.width, 120.5);
        joined += text.substring(link.start, link.length).string();
    }
    EXPECT_EQ(joined.find("a link"), 0u);
    // The layout's height covers the bottom of the last link line.
    EXPECT_GE(layout.size().height,
              layout.linkFrames().back().frame.origin.y + layout.linkFrames().back().frame.size.height);

    // A bigger attachment pushes the text below it down.
    text.attachments()[0]->setDisplaySize(Size(100, 300));
    RichTextLayout taller(text, 120);
    // The display height goes from 100 to 300, so the link below moves down by 200, within a
    // point.
    EXPECT_NEAR(taller.linkFrames()[0].frame.origin.y - layout.linkFrames()[0].frame.origin.y, 200, 1);

    // One wider than the text (or than the limit asked for) is laid out as
    // wide as that, in its own proportions; the attachment keeps its size.
    text.attachments()[0]->setDisplaySize(Size(240, 300));
    // A 240 by 300 attachment in a 120 column is scaled by 120/240 = 0.5 to 120 by 150; with a
    // limit of 60 it is scaled by 0.25 to 60 by 75.
    EXPECT_EQ(RichTextLayout(text, 120).attachmentFrames()[0].frame.size, Size(120, 150));
    EXPECT_EQ(RichTextLayout(text, 120, 60).attachmentFrames()[0].frame.size, Size(60, 75));
    // The scaling applies only to the frame; the attachment's display size stays at 240 by 300.
    EXPECT_EQ(text.attachments()[0]->displaySize(), Size(240, 300));
}

TEST_F(RichTextFixture, LongWordsBreakAtTheColumnAndKeepTheirPlaceInTheText)
{
    std::string word;
    // Builds a 3000-letter word with no break points, cycling through a to z.
    for (int i = 0; i < 3000; ++i)
        word += char('a' + i % 26);
    auto text = HTMLReader::read("<div style='line-height: 18px'>start <a href='http://x.org'>" + word
                                 + "</a> end<img src='a' width='10' height='10'><a name='after'></a> tail</div>");
    RichTextLayout layout(text, 200);

    // The link's pieces, one a line, fill the column and give back the word.
    const auto& links = layout.linkFrames();
    // At a 200-point column the word needs many lines, hence more than ten link pieces.
    ASSERT_GT(links.size(), 10u);
    std::string joined;
    double y = -1;
    for (const auto& link : links) {
        EXPECT_LE(link.frame.maxX(), 200.5);
        // Each piece starts lower than the one before, so no two pieces share a line.
        EXPECT_GT(link.frame.origin.y, y);
        y = link.frame.origin.y;
        joined += text.substring(link.start, link.length).string();
    }
    EXPECT_EQ(joined, word);
    // Pieces between the first and the last fill their lines to within 20 points; the first shares
    // its line with the text before it and the last holds what is left.
    for (size_t i = 1; i + 1 < links.size(); ++i)
        EXPECT_GT(links[i].frame.size.width, 200 - 20) << i;

    // What follows the word sits after its last piece, on the line the
    // text's positions say.
    ASSERT_EQ(layout.attachmentFrames().size(), 1u);
    const auto picture = layout.attachmentFrames()[0];
    // The picture's bottom is at or below the top of the last piece, so the picture is not placed
    // above the word.
    EXPECT_GE(picture.frame.maxY(), links.back().frame.minY());
    const auto anchorLine = layout.lineRectForPosition(*text.positionOfAnchor("after"));
    const auto pictureLine = layout.lineRectForPosition(picture.position);
    ASSERT_TRUE(anchorLine && pictureLine);
    // The anchor right after the picture reports the same line as the picture itself.
    EXPECT_EQ(anchorLine->origin.y, pictureLine->origin.y);
    // The text ends within one 18-point line of the picture's line.
    EXPECT_NEAR(layout.size().height, pictureLine->maxY(), 18);

    // A word that fits a line of its own is moved there whole, as before.
    auto fits = HTMLReader::read("<div>" + std::string(40, 'x') + " <a href='http://x.org'>" + word.substr(0, 70)
                                 + "</a></div>");
    // Position 45 lies inside the link, which starts after the forty x's and the space at 41, so
    // this measures the word in the link's own font.
    const double wide = QFontMetricsF(fits.attributesAt(45).font.toQFont())
                            .horizontalAdvance(QString::fromStdString(word.substr(0, 70)));
    // The column is 20 points wider than the word, so the word cannot follow the x's but fits on a
    // line of its own.
    RichTextLayout whole(fits, wide + 20);
    ASSERT_EQ(whole.linkFrames().size(), 1u);
    // A single frame at x 0 shows the word moved to a new line unbroken.
    EXPECT_EQ(whole.linkFrames()[0].frame.origin.x, 0);
}

TEST_F(RichTextFixture, MiddleAlignedPicturesSitLowerThanBaselineOnes)
{
    auto text = HTMLReader::read("<div style='font-size: 14px'><img src='a' width='16' height='16'>"
                                 "<img style='vertical-align: middle' src='b' width='16' height='16'> Name</div>");
    RichTextLayout layout(text, 300);
    ASSERT_EQ(layout.attachmentFrames().size(), 2u);
    const Rect onBaseline = layout.attachmentFrames()[0].frame, middle = layout.attachmentFrames()[1].frame;
    // The first stands on the baseline; the second is centred on the
    // middle of the x-height above it.
    const double baseline = onBaseline.origin.y + onBaseline.size.height;
    const double xHeight = QFontMetricsF(text.attributesAt(0).font.toQFont()).xHeight();
    // The middle picture's centre is half an x-height above the baseline, within a hundredth of a
    // point.
    EXPECT_NEAR(middle.midY(), baseline - xHeight / 2, 0.01);
    // The pictures sit side by side: the second starts 16 points, the first one's width, after the
    // first.
    EXPECT_EQ(middle.origin.x, onBaseline.origin.x + 16);
}

TEST_F(RichTextFixture, FixedLineHeightsGiveEvenLines)
{
    auto text = HTMLReader::read("<div style='font-size: 15px; line-height: 18px'>one<br>two<br>three</div>"
                                 "<div style='line-height: 14px'>&nbsp;</div>");
    RichTextLayout layout(text, 300);
    // Positions 0, 4 and 8 are the starts of one, two and three, each after a break.
    auto one = layout.lineRectForPosition(0), two = layout.lineRectForPosition(4),
         three = layout.lineRectForPosition(8);
    ASSERT_TRUE(one && two && three);
    EXPECT_NEAR(two->origin.y - one->origin.y, 18, 0.01);
    EXPECT_NEAR(three->origin.y - two->origin.y, 18, 0.01);
    // Three 18-point lines plus the 14-point line of the second div make 68, within a point.
    EXPECT_NEAR(layout.size().height, 3 * 18 + 14, 1);

    // Spacing between paragraphs is the reader's gap, once; the ends keep
    // their padding.
    auto spaced = HTMLReader::read("<div style='padding-top: 35px; line-height: 18px'>a</div>"
                                   "<p style='line-height: 18px; margin: 20px 0 30px'>b</p>"
                                   "<div style='padding-bottom: 10px; line-height: 18px'>c</div>");
    RichTextLayout gaps(spaced, 300);
    const double a = gaps.lineRectForPosition(0)->origin.y;
    // The first line starts inside the band below the 35-point top padding, not before it.
    EXPECT_GE(a, 35);
    EXPECT_LT(a, 35 + 18);
    // From a to b is a's 18-point line plus b's 20-point top margin, counted once.
    EXPECT_NEAR(gaps.lineRectForPosition(2)->origin.y - a, 18 + 20, 0.01);
    // From a to c also adds b's line and its 30-point bottom margin: 18 + 20 + 18 + 30 = 86.
    EXPECT_NEAR(gaps.lineRectForPosition(4)->origin.y - a, 18 + 20 + 18 + 30, 0.01);
    // Total 35 + 18 + 20 + 18 + 30 + 18 + 10 = 149, so the bottom padding is kept.
    EXPECT_NEAR(gaps.size().height, 35 + 18 + 20 + 18 + 30 + 18 + 10, 1);
}

TEST_F(RichTextFixture, ContentViewPlacesDelegateViewsAtTheirFrames)
{
    auto window = Window::make(Rect(0, 0, 320, 480));
    auto view = RichTextView::make(Rect(0, 0, 320, 480));
    window->addSubview(view);
    auto delegate = std::make_shared<RecordingDelegate>();
    view->setTextDelegate(delegate);
    view->setContentInset(EdgeInsets(10, 20, 10, 20));
    view->setAttributedString(HTMLReader::read(
        "<p>Text <a href='http://x.org/1'>one</a> and <a href='#end'>two</a></p>"
        "<p><a href='http://x.org/big'><img src='http://x.org/p.png' width='50' height='40'></a>"
        "<video src='v.mp4' width='100' height='50'></video><iframe src='http://x.org/e' width='80' height='60'></iframe></p>"));
    window->layoutIfNeeded();

    auto content = view->attributedTextContentView();
    // Left and right insets of 20 narrow the content to 320 - 40 = 280 points, and the offset
    // starts at -20, -10 so the inset shows.
    EXPECT_EQ(content->bounds().size.width, 280);
    EXPECT_EQ(view->contentSize().height, content->layout().size().height);
    EXPECT_EQ(view->contentOffset(), Point(-20, -10));

    // Three attachments (picture, video and iframe) and two text links; the linked picture is
    // requested as an attachment, not as a link.
    ASSERT_EQ(delegate->attachments.size(), 3u);
    ASSERT_EQ(delegate->links.size(), 2u);
    EXPECT_EQ(delegate->links[0].text, "one");
    EXPECT_EQ(delegate->links[1].text, "two");
    EXPECT_NE(delegate->links[0].linkIdentifier, delegate->links[1].linkIdentifier);
    for (const auto& asked : delegate->attachments) {
        EXPECT_EQ(asked.view->superview(), content);
        EXPECT_EQ(asked.view->frame(), asked.frame);
        // These attachments fit the 280-point width, so each frame equals its display size.
        EXPECT_EQ(asked.frame.size, asked.attachment->displaySize());
    }
    // Five custom views: three attachment views and two link buttons.
    EXPECT_EQ(content->customViews().size(), 5u);

    // Sizing an attachment and laying out again asks for fresh views and
    // drops the old ones.
    auto pictures = view->attachmentsWithContentURL(*URL::parse("http://x.org/p.png"));
    ASSERT_EQ(pictures.size(), 1u);
    // The picture wrapped in an anchor carries that anchor's URL as its hyperlink.
    EXPECT_EQ(pictures[0]->hyperLinkURL()->absoluteString(), "http://x.org/big");
    auto old = delegate->attachments[0].view;
    pictures[0]->setDisplaySize(Size(280, 150));
    const double oldHeight = view->contentSize().height;
    // Relayout requests all three attachment views again, so the list grows from 3 to 6, and index
    // 3 is the picture's new request.
    view->relayoutText();
    EXPECT_EQ(delegate->attachments.size(), 6u);
    // The previous picture view has been taken out of the content view.
    EXPECT_EQ(old->superview(), nullptr);
    // A width of 280 equals the content width, so no scaling applies.
    EXPECT_EQ(delegate->attachments[3].frame.size, Size(280, 150));
    EXPECT_GT(view->contentSize().height, oldHeight);
    EXPECT_TRUE(
        view->attachmentsMatching([](const TextAttachment& a) { return a.kind() == TextAttachmentKind::Video; }).size()
        == 1);
}

TEST_F(RichTextFixture, ScrollsToAnchorsWithinTheContent)
{
    auto view = RichTextView::make(Rect(0, 0, 320, 200));
    std::string html;
    for (int i = 0; i < 60; ++i)
        html += "<p>paragraph " + std::to_string(i) + (i == 30 ? "<a name='middle'></a>" : "") + "</p>";
    html += "<a name='last'></a>";
    view->setAttributedString(HTMLReader::read(html));
    view->layoutIfNeeded();
    auto content = view->attributedTextContentView();
    const auto line = content->layout().lineRectForPosition(*view->attributedString().positionOfAnchor("middle"));

    view->scrollToAnchorNamed("middle", false);
    // Scrolling to an anchor puts the top of its line at the top of the view, within half a point.
    EXPECT_NEAR(view->contentOffset().y, line->origin.y, 0.5);
    view->scrollToAnchorNamed("nowhere", false);
    // An unknown name leaves the offset where it was.
    EXPECT_NEAR(view->contentOffset().y, line->origin.y, 0.5);
    view->scrollToAnchorNamed("last", false);
    // The last anchor's line cannot reach the top, so the offset stops at the maximum.
    EXPECT_NEAR(view->contentOffset().y, view->maximumContentOffset().y, 0.5);
}

TEST_F(RichTextFixture, ImagesOfTheTextShowLinksHighlighted)
{
    auto content = RichTextContentView::make(Rect(0, 0, 200, 100));
    content->setAttributedString(HTMLReader::read("<a href='http://x.org' style='color:#000'>link</a>"));
    const auto frame = content->layout().linkFrames().at(0).frame;
    auto normal = content->contentImageWithBounds(frame, false);
    auto pressed = content->contentImageWithBounds(frame, true);
    ASSERT_TRUE(normal && pressed);
    // The image width is the link frame's width rounded up to whole pixels.
    EXPECT_EQ(normal->size().width, std::ceil(frame.size.width));
    // The highlighted image differs from the normal one, so a press shows a visible change.
    EXPECT_NE(normal->qimage(), pressed->qimage());
    // Some ink in the normal image: the text is there.
    bool ink = false;
    // Scans until the first pixel with any alpha; both loops stop as soon as one is found.
    for (int y = 0; y < normal->qimage().height() && !ink; ++y) {
        for (int x = 0; x < normal->qimage().width() && !ink; ++x)
            ink = qAlpha(normal->qimage().pixel(x, y)) > 0;
    }
    EXPECT_TRUE(ink);
}

TEST_F(RichTextFixture, AScrolledTextShowsTheSameAsTheWholeTextDrawn)
{
    // A long text scrolled to its middle, at the top and at the end: the
    // window shows what the whole text shows through the same opening.
    auto window = Window::make(Rect(0, 0, 300, 200));
    auto view = RichTextView::make(Rect(0, 0, 300, 200));
    // Hidden so that no indicator is drawn in the window, which the reference drawing has no
    // counterpart for.
    view->setShowsVerticalScrollIndicator(false);
    window->addSubview(view);
    std::string html;
    for (int i = 0; i < 80; ++i)
        html += "<p>Paragraph " + std::to_string(i)
            + " with <b>bold</b> words, <i>slanted</i> ones and a few more.</p>";
    view->setAttributedString(HTMLReader::read(html));
    window->layoutIfNeeded();
    auto content = view->attributedTextContentView();
    // More than eight windows tall, so the middle offset lies deep inside the text.
    ASSERT_GT(content->bounds().height(), 8 * window->bounds().height());

    constexpr double kScale = 2;
    // Top, a fractional offset and the bottom; at scale 2 the offset of 1234.5 falls on a whole
    // device pixel.
    for (const double y : { 0.0, 1234.5, view->maximumContentOffset().y }) {
        view->setContentOffset(Point(0, y));
        window->layoutIfNeeded();
        const QImage shown = Compositor::renderTree(*window, kScale);

        QImage whole(shown.size(), QImage::Format_ARGB32_Premultiplied);
        // The reference is white inside the 300 by 200 opening over black, with drawing clipped to
        // that opening.
        whole.fill(Qt::black);
        {
            QPainter painter(&whole);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform
                                   | QPainter::TextAntialiasing);
            painter.scale(kScale, kScale);
            painter.fillRect(QRectF(0, 0, 300, 200), Qt::white);
            painter.setClipRect(QRectF(0, 0, 300, 200));
            // Shifting by the negative offset brings the part of the layout the scroll view shows
            // at that offset into the opening.
            painter.translate(-view->contentOffset().x, -view->contentOffset().y);
            content->layout().draw(painter, content->bounds(), false, false);
        }
        // Exact pixel equality: the window must draw the scrolled text exactly as the whole layout
        // drawn through the same clip and offset.
        EXPECT_EQ(shown, whole) << "scrolled to " << y;
    }
}

TEST_F(RichTextFixture, LinkButtonsDrawTheirTextWhenFirstAskedAndNotAfterTheTextIsGone)
{
    auto content = RichTextContentView::make(Rect(0, 0, 200, 100));
    content->setAttributedString(HTMLReader::read("<a href='http://x.org' style='color:#000'>link</a>"));
    const auto frame = content->layout().linkFrames().at(0).frame;
    int made = 0;
    // Counts the calls; each call builds one LinkButton carrying the given URL and identifier.
    const LinkButtonMaker maker = [&](const Rect& f, std::optional<URL> url, std::string identifier) {
        ++made;
        auto button = LinkButton::make(f);
        button->setURL(std::move(url));
        button->setLinkIdentifier(std::move(identifier));
        return button;
    };
    auto button = makeLinkTextButton(*content, content->attributedString().substring(0, 4), frame, maker);
    // Building the button for the link's four characters runs the maker once, at once.
    ASSERT_EQ(made, 1);
    EXPECT_EQ(button->url()->absoluteString(), "http://x.org");

    // The states shown are the text's own pictures; others fall back to
    // the normal one.
    const auto normal = button->imageForState(ControlStates::Normal);
    const auto pressed = button->imageForState(ControlStates::Highlighted);
    ASSERT_TRUE(normal && pressed);
    // The button's images are the content view's own images over the same frame, normal and
    // highlighted.
    EXPECT_EQ(normal->qimage(), content->contentImageWithBounds(frame, false)->qimage());
    EXPECT_EQ(pressed->qimage(), content->contentImageWithBounds(frame, true)->qimage());
    // Disabled has no picture of its own and returns the very same normal image.
    EXPECT_EQ(button->imageForState(ControlStates::Disabled), normal);
    // Asking again returns the same object, so the picture is made once and kept.
    EXPECT_EQ(button->imageForState(ControlStates::Normal), normal); // made once

    // A button kept past its text draws nothing it has not drawn already.
    auto orphan = makeLinkTextButton(*content, content->attributedString().substring(0, 4), frame, maker);
    content.reset();
    // After the test drops its content view, the orphan has nothing to draw from and gives no
    // image for any state.
    EXPECT_FALSE(orphan->imageForState(ControlStates::Highlighted));
    EXPECT_FALSE(orphan->imageForState(ControlStates::Normal));
    // The first button still returns the highlighted image it made earlier.
    EXPECT_EQ(button->imageForState(ControlStates::Highlighted), pressed);
}

TEST_F(RichTextFixture, CellHeightFollowsItsText)
{
    auto cell = RichTextTableViewCell::make(TableViewCellStyle::Default, "rich");
    EXPECT_EQ(cell->reuseIdentifier(), "rich");
    cell->setHTMLString("<div style='padding-top: 35px; padding-bottom: 10px; line-height: 18px'>short</div>");
    // 35 padding + 18 line + 10 padding = 63, and the row is one point more, within a point.
    EXPECT_NEAR(cell->requiredRowHeightInTableViewWidth(320), 35 + 18 + 10 + 1, 1);
    std::string words;
    for (int i = 0; i < 60; ++i)
        words += "word ";
    cell->setHTMLString("<div style='line-height: 18px'>" + words + "</div>");
    const double wide = cell->requiredRowHeightInTableViewWidth(320);
    // Sixty words wrap to more than three 18-point lines at 320.
    EXPECT_GT(wide, 18 * 3);
    // A narrower table wraps into more lines, so the row gets taller.
    EXPECT_GT(cell->requiredRowHeightInTableViewWidth(100), wide);
    EXPECT_EQ(cell->sizeThatFits(Size(320, 0)).height, wide);
    cell->setFrame(Rect(0, 0, 320, 80));
    cell->layoutIfNeeded();
    // After layout the text view fills the cell's content view.
    EXPECT_EQ(cell->attributedTextContextView()->frame(), cell->contentView()->bounds());
}

TEST_F(RichTextFixture, LinkButtonsTakeTouchesOverTheirMinimumSizeAndHighlightTogether)
{
    auto window = Window::make(Rect(0, 0, 320, 480));
    auto small = LinkButton::make(Rect(100, 100, 10, 8));
    // A 10 by 8 button is asked to take touches over at least 25 by 25.
    small->setMinimumHitSize(Size(25, 25));
    small->setURL(URL::parse("http://x.org"));
    small->setLinkIdentifier("link-a");
    auto sibling = LinkButton::make(Rect(0, 200, 50, 20));
    sibling->setLinkIdentifier("link-a");
    auto other = LinkButton::make(Rect(0, 300, 50, 20));
    other->setLinkIdentifier("link-b");
    for (auto& b : { small, sibling, other })
        window->addSubview(b);
    int taps = 0;
    small->addTarget([&](Control&) { ++taps; }, ControlEvent::TouchUpInside);

    struct Case {
        Point at;
        bool hits;
    };
    // The cases fit a 25-point square centred on the button's centre (105, 104): x from 92.5 to
    // 117.5 and y from 91.5 to 116.5. So points 93, 92 and 117, 116 hit, while x 92 and y 117
    // miss.
    const Case cases[] = { { { 105, 104 }, true },
                           { { 93, 92 }, true },
                           { { 117, 116 }, true },
                           { { 92, 104 }, false },
                           { { 105, 117 }, false } };
    for (const Case& c : cases)
        EXPECT_EQ(window->hitTest(c.at) == small, c.hits) << c.at.x << "," << c.at.y;

    // A press inside the enlarged area highlights the button and the sibling that shares its
    // identifier, but not the button with another identifier.
    window->mousePressed({ 94, 93 });
    EXPECT_TRUE(small->isHighlighted());
    EXPECT_TRUE(sibling->isHighlighted());
    EXPECT_FALSE(other->isHighlighted());
    // Releasing inside the enlarged area counts as one tap and clears the shared highlight.
    window->mouseReleased({ 94, 93 });
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(sibling->isHighlighted());
    EXPECT_EQ(small->url()->absoluteString(), "http://x.org");
}

TEST_F(RichTextFixture, WebVideoViewsPlayOnlyWebPagesThroughTheirSurface)
{
    struct Case {
        const char* src;
        const char* page; // nullptr: nothing is loaded
    };
    // http and https sources load unchanged, and a scheme-relative one is loaded over https; file,
    // custom-scheme and javascript sources load nothing.
    const Case cases[] = {
        { "http://player.example/embed/1", "http://player.example/embed/1" },
        { "https://player.example/embed/2?autoplay=1", "https://player.example/embed/2?autoplay=1" },
        { "//player.example/embed/3", "https://player.example/embed/3" },
        { "file:///etc/passwd", nullptr },
        { "org.zorvane.reader://support", nullptr },
        { "javascript:alert(1)", nullptr },
    };
    // Stores loads and geometry through pointers to the test's locals instead of showing anything.
    struct FakeSurface : WebVideoSurface {
        std::vector<std::string>* loaded;
        Rect* geometry;
        void load(const URL& url) override { loaded->push_back(url.absoluteString()); }
        void setGeometry(const Rect& r, bool) override { *geometry = r; }
    };
    std::vector<std::string> loaded;
    Rect geometry;
    // The factory hands each video view a fresh fake wired to the same locals.
    WebVideoView::setSurfaceFactory([&](WebVideoView&) {
        auto s = std::make_unique<FakeSurface>();
        s->loaded = &loaded;
        s->geometry = &geometry;
        return s;
    });
    auto window = Window::make(Rect(0, 0, 320, 480));
    auto holder = View::make(Rect(10, 20, 300, 300));
    window->addSubview(holder);
    for (const Case& c : cases) {
        loaded.clear();
        // Each source goes through an iframe, so the attachment is built the way the reader builds
        // it.
        auto attachment = HTMLReader::read(std::string("<iframe src='") + c.src + "'></iframe>").attachments().at(0);
        auto video = WebVideoView::make(Rect(5, 5, 160, 90), attachment);
        EXPECT_EQ(video->attachment(), attachment);
        holder->addSubview(video);
        if (c.page)
            EXPECT_EQ(loaded, std::vector<std::string> { c.page }) << c.src;
        else
            EXPECT_TRUE(loaded.empty()) << c.src;
        // Geometry is in window coordinates: the holder at 10, 20 plus the video at 5, 5 gives 15,
        // 25.
        EXPECT_EQ(geometry, Rect(15, 25, 160, 90));
        video->removeFromSuperview();
    }
    // Restores the default factory, so later tests do not use a fake that points at this test's
    // locals.
    WebVideoView::setSurfaceFactory({});
}
