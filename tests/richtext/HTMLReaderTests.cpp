/*
 * Tests HTMLReader::read, which turns HTML text into a RichTextString. The cases cover its plain
 * text, links with their URLs and identifiers, anchor positions, and image, video and iframe
 * attachments. They also cover CSS rules and inline styles, margin collapsing and defaults.
 * Broken, hostile, huge or deeply nested input must still give a bounded result. Most checks find
 * a word in qstring() with indexOf and read the attributes at that position.
 */
#include "kit/richtext/HTMLReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kit;

namespace {

struct TextCase {
    const char* html;
    const char* text; // plain text, paragraphs ending in "\n"
};

// Returns the attachments in the order the tests index them, which follows their order in the
// HTML.
std::vector<std::shared_ptr<TextAttachment>> attachmentsOf(const RichTextString& s)
{
    return s.attachments();
}

} // namespace

TEST(HTMLReader, TextOfParagraphsBreaksListsAndEntities)
{
    const TextCase cases[] = {
        { "", "" },
        { "plain", "plain\n" },
        { "<p>one</p><p>two</p>", "one\ntwo\n" },
        { "<div>  lots \n\t of   space  </div>", "lots of space\n" },
        { "a<b> bold </b>b", "a bold b\n" },
        { "line<br>next<br/>", "line\nnext\n" },
        // A break that is all a block holds is one empty line.
        { "<div>a</div><div><br></div><div>b</div>", "a\n\nb\n" },
        { "<ul><li>x</li><li>y</li></ul><ol><li>z</li></ol>", "\u2022 x\n\u2022 y\n1. z\n" },
        { "Z&amp;F &lt;3 &nbsp;&eacute;", "Z&F <3 \u00a0\u00e9\n" },
        { "<h1>Head</h1>body", "Head\nbody\n" },
        { "<pre>a  b\nc</pre>", "a  b\nc\n" },
        { "<script>alert(1)</script><style>p{}</style><title>t</title>shown", "shown\n" },
        { "<span style='display:none'>hidden</span>seen", "seen\n" },
        { "<p>open <b>bold <i>both</p>after", "open bold both\nafter\n" },
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(HTMLReader::read(c.html).plainText(), c.text) << c.html;
}

TEST(HTMLReader, LinksCarryTheirURLAndOneIdentifierPerElement)
{
    auto s = HTMLReader::read("go <a href='http://example.org/a b'>far <b>away</b></a> or <a href='#top'>up</a>");
    const QString text = s.qstring();
    const int far = int(text.indexOf(QStringLiteral("far")));
    const int away = int(text.indexOf(QStringLiteral("away")));
    const int up = int(text.indexOf(QStringLiteral("up")));
    const auto a = s.attributesAt(far), b = s.attributesAt(away), c = s.attributesAt(up);
    ASSERT_TRUE(a.linkURL);
    // The space in href is percent-escaped.
    EXPECT_EQ(a.linkURL->absoluteString(), "http://example.org/a%20b");
    // far and away are separate runs with different boldness, yet share the identifier of their
    // one a element.
    EXPECT_EQ(a.linkIdentifier, b.linkIdentifier);
    EXPECT_TRUE(b.font.bold);
    EXPECT_NE(a.linkIdentifier, c.linkIdentifier);
    ASSERT_TRUE(c.linkURL);
    EXPECT_EQ(c.linkURL->fragment(), "top");
    // '#top' gives a fragment-only URL with no host.
    EXPECT_FALSE(c.linkURL->host());
    EXPECT_FALSE(s.attributesAt(0).linkURL);
    // Links are underlined and coloured kLinkColor unless a style says otherwise, as the cascade
    // test shows with text-decoration: none.
    EXPECT_TRUE(a.underline);
    EXPECT_EQ(a.color, HTMLReader::kLinkColor);
    // A named anchor is no link.
    auto named = HTMLReader::read("<a name='n'>plain</a>");
    EXPECT_FALSE(named.attributesAt(0).linkURL);
    EXPECT_TRUE(named.attributesAt(0).linkIdentifier.empty());
}

TEST(HTMLReader, AnchorsMarkTheirPositions)
{
    auto s = HTMLReader::read(
        "<p>first</p><p><a name='second'></a>second</p><h2 id='third'>third</h2><a name='end'></a>");
    const QString text = s.qstring();
    EXPECT_EQ(s.positionOfAnchor("second"), int(text.indexOf(QStringLiteral("second"))));
    EXPECT_EQ(s.positionOfAnchor("third"), int(text.indexOf(QStringLiteral("third"))));
    // An anchor after all the text marks the end, position length().
    EXPECT_EQ(s.positionOfAnchor("end"), s.length());
    EXPECT_FALSE(s.positionOfAnchor("missing"));
}

TEST(HTMLReader, AttachmentsOfThreeKinds)
{
    auto s = HTMLReader::read(
        "<p><a href='http://x.org/big'><img src='http://x.org/p.png' width='600' height='300' "
        "alt='A'></a> <img src=\"/contact/jo doe.png\" style='vertical-align: middle'/></p>"
        "<video controls loop x-webkit-airplay='allow'><source src='http://x.org/v.mp4'></video>"
        "<iframe src='//player.example/embed/1' width='320' height='180'><p>fallback</p></iframe>");
    auto all = attachmentsOf(s);
    // Two images, a video and an iframe; the fallback p inside the iframe adds none.
    ASSERT_EQ(all.size(), 4u);

    EXPECT_EQ(all[0]->kind(), TextAttachmentKind::Image);
    EXPECT_EQ(all[0]->contentURL()->absoluteString(), "http://x.org/p.png");
    // The width and height attributes fill both the original and the display size.
    EXPECT_EQ(all[0]->originalSize(), Size(600, 300));
    EXPECT_EQ(all[0]->displaySize(), Size(600, 300));
    EXPECT_EQ(all[0]->attribute("alt"), "A");
    ASSERT_TRUE(all[0]->hyperLinkURL());
    EXPECT_EQ(all[0]->hyperLinkURL()->absoluteString(), "http://x.org/big");
    // The image inside an a takes that link's URL and identifier.
    EXPECT_FALSE(all[0]->hyperLinkIdentifier().empty());

    // A relative src stays relative with its space escaped, and without size attributes the size
    // is empty.
    EXPECT_EQ(all[1]->contentURL()->absoluteString(), "/contact/jo%20doe.png");
    EXPECT_EQ(all[1]->originalSize(), Size());
    EXPECT_FALSE(all[1]->hyperLinkURL());

    EXPECT_EQ(all[2]->kind(), TextAttachmentKind::Video);
    // A video without its own src takes the src of its source child.
    EXPECT_EQ(all[2]->contentURL()->absoluteString(), "http://x.org/v.mp4");
    EXPECT_TRUE(all[2]->hasAttribute("controls"));
    EXPECT_TRUE(all[2]->hasAttribute("loop"));
    EXPECT_FALSE(all[2]->hasAttribute("autoplay"));
    EXPECT_EQ(all[2]->attribute("x-webkit-airplay"), "allow");

    EXPECT_EQ(all[3]->kind(), TextAttachmentKind::Iframe);
    EXPECT_EQ(all[3]->displaySize(), Size(320, 180));
    // Fallback content of an embedded page is not text of the page.
    EXPECT_EQ(s.plainText().find("fallback"), std::string::npos);
    // One replacement character stands in the text for each attachment.
    EXPECT_EQ(s.qstring().count(QChar(RichTextString::kObjectReplacement)), 4);
}

TEST(HTMLReader, AttachmentSizeSetLaterBecomesItsDisplaySizeOnce)
{
    TextAttachment a(TextAttachmentKind::Image, std::nullopt, {});
    EXPECT_EQ(a.displaySize(), Size());
    a.setOriginalSize(Size(10, 20));
    EXPECT_EQ(a.displaySize(), Size(10, 20));
    a.setOriginalSize(Size(30, 40));
    // Only the first size set becomes the display size: 10 by 20 stays after 30 by 40 is set.
    EXPECT_EQ(a.displaySize(), Size(10, 20));
}

TEST(HTMLReader, StyleSheetsClassesAndInlineStylesCascade)
{
    auto s = HTMLReader::read(
        "<style type='text/css'>div { font-family: 'Avenir Next'; color: #222; padding-left: 10px; }"
        "    div.headline { font-size: 24px; font-weight: bold; line-height: 26px; padding-top: 35px; }"
        "    div.spacer { line-height: 14px; }    a { color: #554; text-decoration: none; }</style>"
        "<div class='headline'>Title</div><div class='spacer'>&nbsp;</div>"
        "<div>body <a href='http://x.org'>link</a> <span style='color: rgb(255, 0, 0); font-size: 2em'>red</span></div>");
    const QString text = s.qstring();
    auto title = s.attributesAt(int(text.indexOf(QStringLiteral("Title"))));
    // "Title" matches both div and div.headline. Family, colour and padding-left come from div;
    // size, weight, line height and padding-top come from div.headline. The paddings show up as
    // marginLeft and marginTop.
    EXPECT_EQ(title.font.family, "Avenir Next");
    EXPECT_EQ(title.font.size, 24);
    EXPECT_TRUE(title.font.bold);
    EXPECT_EQ(title.color, Color::rgb255(0x22, 0x22, 0x22));
    ASSERT_TRUE(title.paragraphStyle);
    EXPECT_EQ(title.paragraphStyle->lineHeight, 26);
    EXPECT_EQ(title.paragraphStyle->marginTop, 35);
    EXPECT_EQ(title.paragraphStyle->marginLeft, 10);

    // The spacer's only text is the no-break space, found by its code 0xa0.
    auto spacer = s.attributesAt(int(text.indexOf(QChar(0xa0))));
    ASSERT_TRUE(spacer.paragraphStyle);
    EXPECT_EQ(spacer.paragraphStyle->lineHeight, 14);
    EXPECT_FALSE(spacer.font.bold);

    auto link = s.attributesAt(int(text.indexOf(QStringLiteral("link"))));
    // The a rule overrides the link's default colour and underline; #554 expands each digit,
    // giving 0x55, 0x55, 0x44.
    EXPECT_EQ(link.color, Color::rgb255(0x55, 0x55, 0x44));
    EXPECT_FALSE(link.underline);
    auto red = s.attributesAt(int(text.indexOf(QStringLiteral("red"))));
    EXPECT_EQ(red.color, Color::rgb255(255, 0, 0));
    // 2em is relative to the enclosing size; no rule sets one for div, so the result is twice the
    // default.
    EXPECT_EQ(red.font.size, 2 * HTMLReader::kDefaultFontSize);
}

TEST(HTMLReader, DefaultsAndMarginsBetweenParagraphsCollapse)
{
    auto s = HTMLReader::read("<p>a</p><p>b</p><h1>c</h1>");
    const QString text = s.qstring();
    auto a = s.attributesAt(0), b = s.attributesAt(int(text.indexOf(u'b'))),
         c = s.attributesAt(int(text.indexOf(u'c')));
    EXPECT_EQ(a.font.size, HTMLReader::kDefaultFontSize);
    EXPECT_EQ(a.font.family, HTMLReader::kDefaultFontFamily);
    // Two paragraphs' 1em margins make one 1em gap, not two.
    EXPECT_EQ(b.paragraphStyle->marginTop, HTMLReader::kDefaultFontSize);
    EXPECT_EQ(c.font.size, 2 * HTMLReader::kDefaultFontSize);
    // h1 is 2em and its margin is 0.67em of its own size, 1.34 times the default; that beats p's
    // 1em bottom margin, so the collapsed gap is the h1's.
    EXPECT_DOUBLE_EQ(c.paragraphStyle->marginTop, 0.67 * 2 * HTMLReader::kDefaultFontSize);
    // What is left below the last block stays below it.
    EXPECT_DOUBLE_EQ(c.paragraphStyle->marginBottom, 0.67 * 2 * HTMLReader::kDefaultFontSize);
}

TEST(HTMLReader, MalformedAndHostileInputGivesWhatItCan)
{
    EXPECT_EQ(HTMLReader::read("<div><p>unclosed <b>bold").plainText(), "unclosed bold\n");
    // End tags with nothing to close are dropped, and the text around them stays one paragraph.
    EXPECT_EQ(HTMLReader::read("text</div></b> more").plainText(), "text more\n");
    // A stray end of paragraph is an empty paragraph, as in browsers.
    EXPECT_EQ(HTMLReader::read("text</p> more").plainText(), "text\nmore\n");
    // Input holding a NUL still reads; only the text before it is checked.
    EXPECT_EQ(HTMLReader::read(std::string("a\0b", 3)).plainText().substr(0, 1), "a");
    // An empty src still gives an attachment, but one with no URL.
    EXPECT_EQ(HTMLReader::read("<img src=''>").attachments().front()->contentURL(), std::nullopt);
    // Marks that mean something in rich text cannot be smuggled in as text.
    auto marks = HTMLReader::read("a\xEF\xBF\xBC"
                                  " b\xE2\x80\xA9"
                                  "c");
    EXPECT_TRUE(marks.attachments().empty());
    // As the expected text shows, the first mark vanishes without becoming an attachment and the
    // second ends a paragraph.
    EXPECT_EQ(marks.plainText(), "a b\nc\n");

    // Absurd sizes are clamped so no layout can grow without bound.
    auto huge = HTMLReader::read(
        "<div style='font-size: 99999px; line-height: 99999999px; margin-top: -99999999px'>x</div>"
        "<img width='999999999' height='5' src='a'>");
    EXPECT_LE(huge.attributesAt(0).font.size, 500);
    EXPECT_LE(*huge.attributesAt(0).paragraphStyle->lineHeight, 10000);
    EXPECT_GE(huge.attributesAt(0).paragraphStyle->marginTop, -10000);
    EXPECT_LE(huge.attachments().front()->displaySize().width, 10000);

    // Deep nesting ends.
    std::string deep;
    // 5000 pairs leave 10000 elements open at once, none of them closed.
    for (int i = 0; i < 5000; ++i)
        deep += "<div><span>";
    deep += "x";
    EXPECT_NO_THROW(HTMLReader::read(deep));

    // Nothing is fetched: an external entity or a style import stays text.
    auto external = HTMLReader::read(
        "<!DOCTYPE html SYSTEM 'file:///etc/passwd'><style>@import url(file:///etc/passwd);"
        "p{color:red}</style><p>x</p>");
    // The DOCTYPE and the @import are ignored, while the rule after the import still makes the
    // paragraph red.
    EXPECT_EQ(external.plainText(), "x\n");
    EXPECT_EQ(external.attributesAt(0).color, Color::rgb255(255, 0, 0));
}

TEST(HTMLReader, SubstringKeepsAttributesAndPlainTextDropsAttachments)
{
    auto s = HTMLReader::read("<a href='http://x.org'>link</a> and <img src='p.png'> picture");
    auto link = s.substring(0, 4);
    EXPECT_EQ(link.string(), "link");
    EXPECT_EQ(link.attributesAt(0).linkURL->absoluteString(), "http://x.org");
    // The image's replacement character is dropped, leaving the two spaces that surrounded it.
    EXPECT_EQ(s.plainText(), "link and  picture\n");
    // Out-of-range bounds are clamped to the string.
    EXPECT_EQ(s.substring(-5, 1000).length(), s.length());
}

TEST(HTMLReader, ManyRulesOverDeepNestingStillEnd)
{
    // Each element would be compared with every rule through every
    // ancestor; the reader's matching budget keeps this bounded.
    std::string html = "<style>";
    // 600 rules, each a descendant selector seven elements deep, over 250 nested b and 3000 i
    // elements.
    for (int i = 0; i < 600; ++i)
        html += "u b b b b b i { color: red } ";
    html += "</style>";
    for (int i = 0; i < 250; ++i)
        html += "<b>";
    for (int i = 0; i < 3000; ++i)
        html += "<i>x</i>";
    auto s = HTMLReader::read(html);
    // 3000 x characters plus the closing newline.
    EXPECT_EQ(s.plainText().size(), 3001u);
}
