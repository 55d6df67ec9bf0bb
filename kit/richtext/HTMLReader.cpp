/*
 * Turns HTML into a RichTextString. libxml2's forgiving HTML parser builds a tree; a Builder first
 * gathers every style element into one style sheet, then walks the tree in document order. For
 * each element it merges a cascade of built-in defaults, declarations derived from presentational
 * attributes, matching sheet rules and the inline style, and resolves them into an inherited Style
 * plus a Display and margin and padding boxes. Text is collected as pieces of the current
 * paragraph; each block boundary flushes them into the result with one shared paragraph style and
 * a paragraph separator, carrying the collapsed vertical gap into the next paragraph's top margin.
 * Anchors are kept against piece offsets until their paragraph is flushed.
 */
#include "kit/richtext/HTMLReader.h"

#include "kit/foundation/Hex.h"
#include "kit/richtext/HTMLStyleSheet.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <set>

namespace kit {

namespace {

// Hostile texts must not make layouts of absurd sizes.
constexpr double kMaxLength = 10000;
// Font sizes are clamped to between 1 and this many points after each font-size is resolved.
constexpr double kMaxFontSize = 500;
// Elements nested deeper than this are dropped with their content by walkElement, and
// collectStyleSheets stops descending at the same depth.
constexpr int kMaxDepth = 400;

// NaN and infinities become 0; anything else is clamped, so 1e9 becomes 10000.
double clampLength(double v)
{
    return std::isfinite(v) ? std::clamp(v, -kMaxLength, kMaxLength) : 0;
}

// ASCII lowercase byte by byte; the cast to unsigned char keeps bytes above 127 valid for tolower.
std::string lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string trimmed(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return std::string(s);
}

// Takes the longest run of digits, dots and signs after trimming and parses it with from_chars,
// which refuses a leading plus, hence the skip: "+3em" gives 3 with unit "em". The unit is what
// follows the parsed number, trimmed and lowercased, and lives in a thread-local string, so it
// stays valid only until the next call on the same thread.
std::optional<double> leadingNumber(std::string_view s, std::string_view* unit = nullptr)
{
    std::string t = trimmed(s);
    size_t i = 0;
    while (i < t.size()
           && (std::isdigit(static_cast<unsigned char>(t[i])) || t[i] == '.' || t[i] == '-' || t[i] == '+'))
        ++i;
    if (i == 0)
        return std::nullopt;
    double v = 0;
    const char* first = t.data();
    if (*first == '+')
        ++first;
    auto [end, ec] = std::from_chars(first, t.data() + i, v);
    if (ec != std::errc() || !std::isfinite(v))
        return std::nullopt;
    if (unit) {
        static thread_local std::string kept;
        kept = lower(trimmed(std::string_view(t).substr(size_t(end - t.data()))));
        *unit = kept;
    }
    return v;
}

// A CSS length in points: px and pt count as points, em and % as parts of
// `emSize`. Bare numbers are taken as pixels, as lenient browsers do.
std::optional<double> cssLength(std::string_view value, double emSize)
{
    std::string_view unit;
    auto n = leadingNumber(value, &unit);
    if (!n)
        return std::nullopt;
    double v = *n;
    // em and rem both scale by `emSize`, ex by half of it and % by hundredths: 50% with an emSize
    // of 16 is 8. Absolute units convert at 72 points per inch, so 2.54cm is 72.
    if (unit == "em" || unit == "rem")
        v *= emSize;
    else if (unit == "ex")
        v *= emSize / 2;
    else if (unit == "%")
        v *= emSize / 100;
    else if (unit == "in")
        v *= 72;
    else if (unit == "cm")
        v *= 72 / 2.54;
    else if (unit == "mm")
        v *= 72 / 25.4;
    else if (!unit.empty() && unit != "px" && unit != "pt")
        return std::nullopt;
    return clampLength(v);
}

std::optional<Color> cssColor(std::string_view text)
{
    std::string v = lower(trimmed(text));
    if (v.empty())
        return std::nullopt;
    // Every character is checked as a hex digit before any is indexed. Three digits repeat each
    // one (times 17, so "f" is 255); six or eight give bytes, the eighth pair being alpha over
    // 255; any other count, such as four, is rejected.
    if (v[0] == '#') {
        std::string h = v.substr(1);
        for (char c : h) {
            if (hexDigitValue(c) < 0)
                return std::nullopt;
        }
        if (h.size() == 3)
            return Color::rgb255(hexDigitValue(h[0]) * 17, hexDigitValue(h[1]) * 17, hexDigitValue(h[2]) * 17);
        if (h.size() == 6 || h.size() == 8) {
            auto byte = [&](size_t i) { return hexDigitValue(h[i]) * 16 + hexDigitValue(h[i + 1]); };
            return Color::rgb255(byte(0), byte(2), byte(4), h.size() == 8 ? byte(6) / 255.0 : 1.0);
        }
        return std::nullopt;
    }
    // Matches "rgb" and "rgba". Up to four comma-separated numbers: a percentage counts 2.55 per
    // point for the three channels and a hundredth for alpha, so "rgb(100%, 0, 50%)" gives 255, 0
    // and 127.5, then 1, 0 and 0.5 after clamping and dividing. A trailing comma leaves an empty
    // piece, which rejects the whole colour.
    if (v.rfind("rgb", 0) == 0) {
        size_t open = v.find('('), close = v.find(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            return std::nullopt;
        std::string inner = v.substr(open + 1, close - open - 1);
        std::vector<double> parts;
        size_t start = 0;
        while (start <= inner.size() && parts.size() < 4) {
            size_t comma = inner.find(',', start);
            std::string piece = inner.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            std::string_view unit;
            auto n = leadingNumber(piece, &unit);
            if (!n)
                return std::nullopt;
            parts.push_back(unit == "%" ? *n * (parts.size() < 3 ? 2.55 : 0.01) : *n);
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        // Fewer than three numbers is no colour; a fourth, unitless, is alpha clamped to 0..1.
        if (parts.size() < 3)
            return std::nullopt;
        auto channel = [](double c) { return std::clamp(c, 0.0, 255.0) / 255.0; };
        return Color(channel(parts[0]), channel(parts[1]), channel(parts[2]),
                     parts.size() == 4 ? std::clamp(parts[3], 0.0, 1.0) : 1.0);
    }
    // Only these names are known; any other word, like a colour function this code does not read,
    // yields no colour and the inherited one stays.
    static const std::map<std::string, Color> named {
        { "black", Color::rgb255(0, 0, 0) },       { "white", Color::rgb255(255, 255, 255) },
        { "red", Color::rgb255(255, 0, 0) },       { "green", Color::rgb255(0, 128, 0) },
        { "blue", Color::rgb255(0, 0, 255) },      { "gray", Color::rgb255(128, 128, 128) },
        { "grey", Color::rgb255(128, 128, 128) },  { "silver", Color::rgb255(192, 192, 192) },
        { "maroon", Color::rgb255(128, 0, 0) },    { "purple", Color::rgb255(128, 0, 128) },
        { "fuchsia", Color::rgb255(255, 0, 255) }, { "lime", Color::rgb255(0, 255, 0) },
        { "olive", Color::rgb255(128, 128, 0) },   { "yellow", Color::rgb255(255, 255, 0) },
        { "navy", Color::rgb255(0, 0, 128) },      { "teal", Color::rgb255(0, 128, 128) },
        { "aqua", Color::rgb255(0, 255, 255) },    { "orange", Color::rgb255(255, 165, 0) },
        { "transparent", Color::clear() },
    };
    auto it = named.find(v);
    if (it == named.end())
        return std::nullopt;
    return it->second;
}

// Read as a browser reads a link: what a browser would take for a script
// with a tab in its scheme is one here too, so the one rule sees it.
std::optional<URL> urlFromAttribute(const std::string& text)
{
    std::string t = browserLinkText(text);
    if (t.empty())
        return std::nullopt;
    // A text that does not parse as it is gets a second try with percent escapes added.
    if (auto url = URL::parse(t))
        return url;
    return URL::parse(addPercentEscapes(t));
}

std::string nextLinkIdentifier()
{
    // Shared by every read on every thread, so each linked element gets its own identifier,
    // "link-1", "link-2" and on; all runs inside one link carry the same one.
    static std::atomic<unsigned long long> counter { 0 };
    return "link-" + std::to_string(++counter);
}

// Default look of the elements, in the style sheet language.
const char* defaultDeclarations(const std::string& tag)
{
    static const std::map<std::string, const char*> table {
        { "p", "display: block; margin-top: 1em; margin-bottom: 1em" },
        { "h1", "display: block; font-size: 2em; font-weight: bold; margin-top: 0.67em; margin-bottom: 0.67em" },
        { "h2", "display: block; font-size: 1.5em; font-weight: bold; margin-top: 0.83em; margin-bottom: 0.83em" },
        { "h3", "display: block; font-size: 1.17em; font-weight: bold; margin-top: 1em; margin-bottom: 1em" },
        { "h4", "display: block; font-weight: bold; margin-top: 1.33em; margin-bottom: 1.33em" },
        { "h5", "display: block; font-size: 0.83em; font-weight: bold; margin-top: 1.67em; margin-bottom: 1.67em" },
        { "h6", "display: block; font-size: 0.67em; font-weight: bold; margin-top: 2.33em; margin-bottom: 2.33em" },
        { "ul", "display: block; margin-top: 1em; margin-bottom: 1em; padding-left: 40px" },
        { "ol", "display: block; margin-top: 1em; margin-bottom: 1em; padding-left: 40px" },
        { "li", "display: list-item" },
        { "blockquote", "display: block; margin: 1em 40px" },
        { "pre", "display: block; font-family: monospace; white-space: pre; margin-top: 1em; margin-bottom: 1em" },
        { "dd", "display: block; margin-left: 40px" },
        { "center", "display: block; text-align: center" },
        { "b", "font-weight: bold" },
        { "strong", "font-weight: bold" },
        { "th", "font-weight: bold" },
        { "i", "font-style: italic" },
        { "em", "font-style: italic" },
        { "cite", "font-style: italic" },
        { "var", "font-style: italic" },
        { "dfn", "font-style: italic" },
        { "address", "display: block; font-style: italic" },
        { "u", "text-decoration: underline" },
        { "ins", "text-decoration: underline" },
        { "s", "text-decoration: line-through" },
        { "strike", "text-decoration: line-through" },
        { "del", "text-decoration: line-through" },
        { "code", "font-family: monospace" },
        { "tt", "font-family: monospace" },
        { "kbd", "font-family: monospace" },
        { "samp", "font-family: monospace" },
        { "small", "font-size: smaller" },
        { "big", "font-size: larger" },
        { "sub", "font-size: smaller; vertical-align: sub" },
        { "sup", "font-size: smaller; vertical-align: super" },
    };
    static const std::set<std::string> blocks { "html",    "body",     "div",     "article", "aside",  "footer",
                                                "header",  "main",     "nav",     "section", "figure", "figcaption",
                                                "form",    "fieldset", "details", "summary", "dl",     "dt",
                                                "tr",      "table",    "tbody",   "thead",   "tfoot",  "hgroup",
                                                "caption", "legend" };
    // The table wins over the block set; a tag in neither gets no declarations, so it is inline
    // and inherits everything.
    auto it = table.find(tag);
    if (it != table.end())
        return it->second;
    return blocks.count(tag) ? "display: block" : "";
}

// Elements whose content is no text of the page.
bool isSkipped(const std::string& tag)
{
    // walkElement returns before pushing such an element on the selector chain, so nothing in its
    // subtree, anchors included, reaches the result.
    static const std::set<std::string> skipped { "head",     "script",   "style",    "title",  "template",
                                                 "noscript", "meta",     "link",     "object", "embed",
                                                 "applet",   "select",   "textarea", "input",  "svg",
                                                 "math",     "canvas",   "audio",    "source", "track",
                                                 "map",      "frameset", "frame",    "param",  "base" };
    return skipped.count(tag) != 0;
}

// ListItem and Block both begin and end a block; only ListItem gets a marker.
enum class Display { Inline, Block, ListItem, None };

// The inherited state of a run: walkElement copies the parent's and lets the element's
// declarations change it. lineHeightFactor is kept apart from lineHeight so a factor is recomputed
// against each descendant's own font size, while an absolute height passes down unchanged.
// indentLeft and indentRight add up the margins and paddings of every enclosing block.
struct Style {
    RichTextFont font { HTMLReader::kDefaultFontFamily, HTMLReader::kDefaultFontSize };
    Color color { Color::black() };
    std::optional<Color> background;
    bool underline { false };
    bool strike { false };
    RichTextBaseline baseline { RichTextBaseline::Normal };
    std::optional<URL> link;
    std::string linkIdentifier;
    std::optional<double> lineHeight;
    std::optional<double> lineHeightFactor;
    TextAlignment alignment { TextAlignment::Natural };
    bool pre { false };
    double textIndent { 0 };
    bool listMarkers { true };
    double indentLeft { 0 };
    double indentRight { 0 };

    // Only the run-level fields: alignment, indents and line height reach the text through the
    // paragraph style that startParagraph builds instead.
    RichTextAttributes attributes() const
    {
        RichTextAttributes a;
        a.font = font;
        a.color = color;
        a.backgroundColor = background;
        a.underline = underline;
        a.strikethrough = strike;
        a.baseline = baseline;
        a.linkURL = link;
        a.linkIdentifier = linkIdentifier;
        return a;
    }
};

struct Box {
    double top { 0 }, bottom { 0 }, left { 0 }, right { 0 };
};

// An absent attribute and an empty one both give an empty string; the libxml copy is freed once
// copied.
std::string attributeOf(xmlNode* node, const char* name)
{
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value)
        return {};
    std::string out(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return out;
}

bool hasAttribute(xmlNode* node, const char* name)
{
    return xmlHasProp(node, reinterpret_cast<const xmlChar*>(name)) != nullptr;
}

// Every attribute, names lowercased, values with entities expanded; two names that differ only in
// case keep the later value.
std::map<std::string, std::string> attributesOf(xmlNode* node)
{
    std::map<std::string, std::string> out;
    for (xmlAttr* a = node->properties; a; a = a->next) {
        if (!a->name)
            continue;
        xmlChar* value = xmlNodeListGetString(node->doc, a->children, 1);
        out[lower(reinterpret_cast<const char*>(a->name))] = value ? reinterpret_cast<const char*>(value) : "";
        if (value)
            xmlFree(value);
    }
    return out;
}

// Used in a fixed order: collectStyleSheets over the whole tree, walkChildren from the root, then
// finish; `result` is complete only after finish.
class Builder {
public:
    RichTextString result;

    // Runs before the walk so a style element anywhere applies to elements before it as well; the
    // content of a style element is parsed as a sheet, and its children are not searched.
    void collectStyleSheets(xmlNode* node, int depth)
    {
        for (xmlNode* n = node; n && depth < kMaxDepth; n = n->next) {
            if (n->type != XML_ELEMENT_NODE)
                continue;
            if (lower(reinterpret_cast<const char*>(n->name)) == "style") {
                xmlChar* text = xmlNodeGetContent(n);
                if (text) {
                    m_sheet.parse(reinterpret_cast<const char*>(text));
                    xmlFree(text);
                }
                continue;
            }
            collectStyleSheets(n->children, depth + 1);
        }
    }

    // Each element is walked one level deeper; text and CDATA take the enclosing style, and other
    // node kinds such as comments add nothing.
    void walkChildren(xmlNode* first, const Style& style, int depth)
    {
        for (xmlNode* n = first; n; n = n->next) {
            if (n->type == XML_ELEMENT_NODE)
                walkElement(n, style, depth + 1);
            else if ((n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) && n->content)
                appendText(QString::fromUtf8(reinterpret_cast<const char*>(n->content)), style);
        }
    }

    void finish()
    {
        // The gap left after the last block becomes extra bottom margin of the last paragraph, and
        // anchors after all text point at its end.
        flush();
        if (m_last_paragraph)
            m_last_paragraph->marginBottom += m_gap_padding + m_gap_margin;
        for (const auto& anchor : m_pending_anchors)
            result.addAnchor(anchor.first, result.length());
    }

private:
    struct Piece {
        QString text;
        RichTextAttributes attributes;
    };
    struct List {
        bool ordered { false };
        int counter { 0 };
    };

    void walkElement(xmlNode* node, const Style& parent, int depth)
    {
        if (depth > kMaxDepth)
            return;
        // Lowercased once here, so every tag comparison below is against lowercase names.
        const std::string tag = lower(reinterpret_cast<const char*>(node->name));
        if (isSkipped(tag))
            return;

        HTMLStyleSheet::Element info;
        info.tag = tag;
        info.id = attributeOf(node, "id");
        {
            std::string classes = attributeOf(node, "class");
            size_t i = 0;
            while (i < classes.size()) {
                while (i < classes.size() && std::isspace(static_cast<unsigned char>(classes[i])))
                    ++i;
                size_t start = i;
                while (i < classes.size() && !std::isspace(static_cast<unsigned char>(classes[i])))
                    ++i;
                if (i > start)
                    info.classes.push_back(classes.substr(start, i - start));
            }
        }
        // The chain holds this element's ancestors plus itself, for the sheet's selectors; every
        // return after this push pops it.
        m_chain.push_back(info);

        const bool isLink = tag == "a" && hasAttribute(node, "href");
        // Built-in defaults, then link colour and underline, then <font> and align attributes: all
        // of these come before the author's rules and the inline style, so either overrides them.
        HTMLStyleSheet::Declarations declarations = HTMLStyleSheet::parseDeclarations(defaultDeclarations(tag));
        if (isLink) {
            declarations.emplace_back("color", "#0000EE");
            declarations.emplace_back("text-decoration", "underline");
        }
        if (tag == "font") {
            if (std::string color = attributeOf(node, "color"); !color.empty())
                declarations.emplace_back("color", color);
            if (std::string face = attributeOf(node, "face"); !face.empty())
                declarations.emplace_back("font-family", face);
            if (auto size = leadingNumber(attributeOf(node, "size"))) {
                // Sizes 1 to 7 map to the table, clamped: size 3 is 12px, 0 becomes 8px and 9
                // becomes 36px.
                static const double sizes[] = { 8, 10, 12, 14, 18, 24, 36 };
                declarations.emplace_back("font-size", std::to_string(sizes[std::clamp(int(*size), 1, 7) - 1]) + "px");
            }
        }
        if (std::string align = lower(attributeOf(node, "align")); !align.empty() && tag != "img")
            declarations.emplace_back("text-align", align);
        auto inlineStyle = HTMLStyleSheet::parseDeclarations(attributeOf(node, "style"));
        // Cascade order: defaults and attributes, the sheet's matching rules in the order it gives
        // them, the inline style last, so later entries win.
        std::vector<const HTMLStyleSheet::Declarations*> cascade { &declarations };
        for (const auto* authored : m_sheet.matching(m_chain))
            cascade.push_back(authored);
        cascade.push_back(&inlineStyle);

        Style style = parent;
        // vertical-align is not inherited: each element starts at Normal unless its own
        // declarations set it.
        style.baseline = RichTextBaseline::Normal;
        Display display = Display::Inline;
        Box margin, padding;
        // Later declarations win; a shorthand is spread over its sides here
        // so that it and the sides' own properties keep their order.
        std::map<std::string, std::string> last;
        for (const auto* list : cascade)
            for (const auto& [name, value] : *list) {
                // Shorthand sides follow the usual one-to-four value pattern: "1em 40px" gives top
                // and bottom 1em, left and right 40px; "1 2 3" gives top 1, left and right 2,
                // bottom 3. Values past the fourth are ignored, and an empty shorthand leaves the
                // earlier sides.
                if (name == "margin" || name == "padding") {
                    std::vector<std::string> parts;
                    std::string rest = value;
                    size_t i = 0;
                    while (i < rest.size() && parts.size() < 4) {
                        while (i < rest.size() && std::isspace(static_cast<unsigned char>(rest[i])))
                            ++i;
                        size_t start = i;
                        while (i < rest.size() && !std::isspace(static_cast<unsigned char>(rest[i])))
                            ++i;
                        if (i > start)
                            parts.push_back(rest.substr(start, i - start));
                    }
                    if (parts.empty())
                        continue;
                    const std::string top = parts[0], right = parts.size() > 1 ? parts[1] : top,
                                      bottom = parts.size() > 2 ? parts[2] : top,
                                      left = parts.size() > 3 ? parts[3] : right;
                    last[name + "-top"] = top;
                    last[name + "-right"] = right;
                    last[name + "-bottom"] = bottom;
                    last[name + "-left"] = left;
                    continue;
                }
                last[name] = value;
            }
        computeStyle(last, parent, style, display, margin, padding);

        // A hidden element drops its content and leaves no anchor.
        if (display == Display::None) {
            m_chain.pop_back();
            return;
        }
        // Anchors are recorded before the content, so they point at where the element starts.
        if (!info.id.empty())
            addAnchor(info.id);
        if (tag == "a" && hasAttribute(node, "name"))
            addAnchor(attributeOf(node, "name"));
        if (isLink) {
            style.link = urlFromAttribute(attributeOf(node, "href"));
            // The identifier is assigned even when the href yields no URL.
            style.linkIdentifier = nextLinkIdentifier();
        }

        if (tag == "br") {
            appendLineBreak(style);
        } else if (tag == "img" || tag == "video" || tag == "iframe") {
            appendAttachment(node, tag, style, inlineStyle);
        } else if (tag == "hr") {
            beginBlock(margin, padding);
            endBlock(margin, padding);
        } else {
            const bool block = display != Display::Inline;
            if (block) {
                beginBlock(margin, padding);
                // Passed to the children, so nested blocks stack: a list with 40 points of padding
                // inside a blockquote with a 40-point margin indents its items by 80.
                style.indentLeft += margin.left + padding.left;
                style.indentRight += margin.right + padding.right;
            }
            if (tag == "ul" || tag == "ol")
                m_lists.push_back({ tag == "ol", 0 });
            // The marker drops link state so a link in the item does not cover its bullet or
            // number; an item outside any list gets a bullet.
            if (display == Display::ListItem && style.listMarkers) {
                QString marker = QStringLiteral("\u2022 ");
                if (!m_lists.empty() && m_lists.back().ordered)
                    marker = QString::number(++m_lists.back().counter) + QStringLiteral(". ");
                Style markerStyle = style;
                markerStyle.link.reset();
                markerStyle.linkIdentifier.clear();
                addPiece(marker, markerStyle.attributes(), style);
            }
            // Table cells are kept apart by one space when the text before them does not already
            // end in a space or line break.
            if ((tag == "td" || tag == "th") && hasContent() && !endsWithSpace())
                addPiece(QStringLiteral(" "), style.attributes(), style);
            walkChildren(node->children, style, depth);
            if (tag == "ul" || tag == "ol")
                m_lists.pop_back();
            if (block)
                endBlock(margin, padding);
        }
        m_chain.pop_back();
    }

    void computeStyle(const std::map<std::string, std::string>& d, const Style& parent, Style& style, Display& display,
                      Box& margin, Box& padding)
    {
        auto get = [&](const char* name) -> const std::string* {
            auto it = d.find(name);
            return it == d.end() ? nullptr : &it->second;
        };
        // Relative sizes resolve against the parent's size: "smaller" under 12 is 9.96, 150% under
        // 12 is 18. A value that parses as none of these keeps the inherited size.
        const double parentSize = parent.font.size;
        if (auto* v = get("font-size")) {
            static const std::map<std::string, double> keywords { { "xx-small", 7 }, { "x-small", 9 },
                                                                  { "small", 10 },   { "medium", 12 },
                                                                  { "large", 14 },   { "x-large", 18 },
                                                                  { "xx-large", 24 } };
            std::string k = lower(*v);
            if (auto it = keywords.find(k); it != keywords.end())
                style.font.size = it->second;
            else if (k == "smaller")
                style.font.size = parentSize * 0.83;
            else if (k == "larger")
                style.font.size = parentSize * 1.2;
            else if (auto len = cssLength(k, parentSize))
                style.font.size = *len;
            style.font.size = std::clamp(style.font.size, 1.0, kMaxFontSize);
        }
        // Every other em length below uses the element's own, newly resolved size.
        const double em = style.font.size;
        if (auto* v = get("font-family")) {
            // Only the first family, with quotes removed: "'Helvetica Neue', Arial" gives
            // Helvetica Neue.
            std::string first = v->substr(0, v->find(','));
            first.erase(std::remove(first.begin(), first.end(), '\''), first.end());
            first.erase(std::remove(first.begin(), first.end(), '"'), first.end());
            first = trimmed(first);
            if (!first.empty())
                style.font.family = first;
        }
        if (auto* v = get("font-weight")) {
            std::string k = lower(*v);
            auto n = leadingNumber(k);
            // Any other value, "normal" or "lighter" or a weight under 600, clears inherited bold.
            style.font.bold = k == "bold" || k == "bolder" || (n && *n >= 600);
        }
        if (auto* v = get("font-style")) {
            std::string k = lower(*v);
            style.font.italic = k == "italic" || k == "oblique";
        }
        if (auto* v = get("color")) {
            if (auto c = cssColor(*v))
                style.color = *c;
        }
        if (auto* v = get("background-color")) {
            if (auto c = cssColor(*v))
                style.background = c->isClear() ? std::nullopt : std::optional<Color>(*c);
        }
        if (auto* v = get("text-decoration")) {
            std::string k = lower(*v);
            // Substring tests: "none" clears both, "underline line-through" sets both.
            style.underline = k.find("underline") != std::string::npos;
            style.strike = k.find("line-through") != std::string::npos;
        }
        if (auto* v = get("vertical-align")) {
            std::string k = lower(*v);
            style.baseline = k == "super" ? RichTextBaseline::Superscript
                : k == "sub"              ? RichTextBaseline::Subscript
                : k == "middle"           ? RichTextBaseline::Middle
                                          : RichTextBaseline::Normal;
        }
        if (auto* v = get("line-height")) {
            std::string k = lower(*v);
            std::string_view unit;
            auto n = leadingNumber(k, &unit);
            style.lineHeight.reset();
            style.lineHeightFactor.reset();
            // Unitless and percentage values become a factor, lengths an absolute height: "1.5"
            // with a 16-point font gives 24. A value that parses as neither, such as "normal",
            // leaves neither set.
            if (n && unit.empty())
                style.lineHeightFactor = std::clamp(*n, 0.0, 100.0);
            else if (n && unit == "%")
                style.lineHeightFactor = std::clamp(*n / 100, 0.0, 100.0);
            else if (auto len = cssLength(k, em))
                style.lineHeight = std::max(0.0, *len);
        }
        // Recomputed for each element, so an inherited factor follows this element's own font
        // size.
        if (style.lineHeightFactor)
            style.lineHeight = *style.lineHeightFactor * em;
        if (auto* v = get("text-align")) {
            std::string k = lower(*v);
            style.alignment = k == "center" ? TextAlignment::Center
                : k == "right"              ? TextAlignment::Right
                : k == "justify"            ? TextAlignment::Justified
                : k == "left"               ? TextAlignment::Left
                                            : TextAlignment::Natural;
        }
        if (auto* v = get("white-space")) {
            std::string k = lower(*v);
            // pre, pre-wrap and pre-line all keep the text's spaces and line breaks.
            style.pre = k.rfind("pre", 0) == 0;
        }
        if (auto* v = get("text-indent"))
            style.textIndent = cssLength(*v, em).value_or(0);
        if (auto* v = get("list-style-type"))
            style.listMarkers = lower(*v) != "none";
        // Checked after list-style-type, so when both are declared list-style decides, whatever
        // their order in the cascade.
        if (auto* v = get("list-style"))
            style.listMarkers = lower(*v).find("none") == std::string::npos;
        // Any other value, such as table-cell or inline-block, is taken as inline.
        if (auto* v = get("display")) {
            std::string k = lower(*v);
            display = k == "none"  ? Display::None
                : k == "block"     ? Display::Block
                : k == "list-item" ? Display::ListItem
                                   : Display::Inline;
        }
        struct Side {
            const char* name;
            double Box::*field;
        };
        static const Side sides[] = {
            { "top", &Box::top }, { "bottom", &Box::bottom }, { "left", &Box::left }, { "right", &Box::right }
        };
        // Margins may be negative; paddings are clamped at zero, and an unparsable side counts as
        // 0.
        for (const Side& side : sides) {
            if (auto* v = get(("margin-" + std::string(side.name)).c_str()))
                margin.*side.field = cssLength(*v, em).value_or(0);
            if (auto* v = get(("padding-" + std::string(side.name)).c_str()))
                padding.*side.field = std::max(0.0, cssLength(*v, em).value_or(0));
        }
    }

    // Vertical space between paragraphs: adjacent margins collapse into the
    // larger one, paddings add up.
    void beginBlock(const Box& margin, const Box& padding)
    {
        flush();
        // Adjacent margins collapse: a bottom margin of 16 followed by a top margin of 10 leaves
        // 16. Top padding ends the collapse, folding the margin into the padding sum, so padding 5
        // after that 16 makes 21.
        m_gap_margin = std::max(m_gap_margin, margin.top);
        if (padding.top > 0) {
            m_gap_padding += m_gap_margin + padding.top;
            m_gap_margin = 0;
        }
    }

    void endBlock(const Box& margin, const Box& padding)
    {
        flush();
        if (padding.bottom > 0) {
            m_gap_padding += m_gap_margin + padding.bottom;
            m_gap_margin = 0;
        }
        // The bottom margin can still collapse with the next block's top margin.
        m_gap_margin = std::max(m_gap_margin, margin.bottom);
    }

    void addAnchor(const std::string& name)
    {
        if (name.empty())
            return;
        // Inside an open paragraph the anchor points at the current piece length; otherwise it
        // waits and is placed at offset 0 of the next paragraph, or at the text's end by finish.
        if (m_started)
            m_anchors.emplace_back(name, pieceLength());
        else
            m_pending_anchors.emplace_back(name, 0);
    }

    int pieceLength() const
    {
        int n = 0;
        // Counted in UTF-16 units, the same units the result's positions use.
        for (const Piece& p : m_pieces)
            n += int(p.text.size());
        return n;
    }

    bool hasContent() const { return !m_pieces.empty(); }

    bool endsWithSpace() const
    {
        // An empty paragraph counts as ending in space, which drops leading whitespace; an
        // attachment does not.
        if (m_pieces.empty())
            return true;
        QChar c = m_pieces.back().text.back();
        return c == QChar(u' ') || c == QChar(RichTextString::kLineSeparator);
    }

    // A paragraph opens lazily at its first piece, and its alignment, indents and line height are
    // those of that first piece's style.
    void startParagraph(const Style& style)
    {
        if (m_started)
            return;
        m_started = true;
        m_paragraph = std::make_shared<RichTextParagraphStyle>();
        m_paragraph->marginTop = m_gap_padding + m_gap_margin;
        m_paragraph->marginLeft = style.indentLeft;
        m_paragraph->marginRight = style.indentRight;
        m_paragraph->firstLineIndent = style.textIndent;
        m_paragraph->lineHeight = style.lineHeight;
        m_paragraph->alignment = style.alignment;
        // The pending gap is used up as this paragraph's top margin.
        m_gap_padding = m_gap_margin = 0;
        m_paragraph_attributes = style.attributes();
        // Without link state, for a paragraph separator that has no piece to copy from.
        m_paragraph_attributes.linkURL.reset();
        m_paragraph_attributes.linkIdentifier.clear();
        for (auto& anchor : m_pending_anchors)
            m_anchors.push_back(std::move(anchor));
        m_pending_anchors.clear();
    }

    void addPiece(const QString& text, const RichTextAttributes& attributes, const Style& style)
    {
        startParagraph(style);
        // Runs with equal attributes merge; an attachment always stays one piece of one character.
        if (!m_pieces.empty() && !attributes.attachment && !m_pieces.back().attributes.attachment
            && m_pieces.back().attributes == attributes) {
            m_pieces.back().text += text;
            return;
        }
        m_pieces.push_back({ text, attributes });
    }

    void appendText(const QString& raw, const Style& style)
    {
        // Characters with a meaning of their own in rich text cannot come
        // from the page: an object mark without its attachment is dropped,
        // a paragraph mark becomes a line break.
        QString text = raw;
        text.remove(QChar(RichTextString::kObjectReplacement));
        text.replace(QChar(u'\u2029'), QChar(RichTextString::kLineSeparator));
        // In preformatted text every line ending, \r\n, \r or \n, becomes one line separator and
        // spaces are kept.
        if (style.pre) {
            QString t = text;
            t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            t.replace(QChar(u'\r'), QChar(u'\n'));
            t.replace(QChar(u'\n'), QChar(RichTextString::kLineSeparator));
            if (!t.isEmpty())
                addPiece(t, style.attributes(), style);
            return;
        }
        QString collapsed;
        collapsed.reserve(text.size());
        bool space = false;
        for (QChar c : text) {
            if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f') {
                space = true;
                continue;
            }
            // Runs of space, tab, newline, carriage return or form feed collapse to one space,
            // dropped at the start of a paragraph or after a space: "  a \n b" after "x" adds " a
            // b". Other spaces such as no-break spaces are kept.
            if (space && !(collapsed.isEmpty() && endsWithSpace()))
                collapsed.append(QChar(u' '));
            space = false;
            collapsed.append(c);
        }
        if (space && !(collapsed.isEmpty() && endsWithSpace()))
            collapsed.append(QChar(u' '));
        if (!collapsed.isEmpty())
            addPiece(collapsed, style.attributes(), style);
    }

    void trimTrailingSpaces()
    {
        // Spaces are removed back across pieces, emptied pieces dropped, until an attachment or
        // another character is reached; line separators are not trimmed.
        while (!m_pieces.empty()) {
            QString& t = m_pieces.back().text;
            if (m_pieces.back().attributes.attachment)
                return;
            while (!t.isEmpty() && t.back() == QChar(u' '))
                t.chop(1);
            if (!t.isEmpty())
                return;
            m_pieces.pop_back();
        }
    }

    void appendLineBreak(const Style& style)
    {
        trimTrailingSpaces();
        addPiece(QString(QChar(RichTextString::kLineSeparator)), style.attributes(), style);
    }

    void appendAttachment(xmlNode* node, const std::string& tag, const Style& style,
                          const HTMLStyleSheet::Declarations& inlineStyle)
    {
        std::string src = attributeOf(node, "src");
        // A video without src takes the src of its first source child that has one; its other
        // children are not walked.
        if (tag == "video" && src.empty()) {
            for (xmlNode* c = node->children; c && src.empty(); c = c->next) {
                if (c->type == XML_ELEMENT_NODE && lower(reinterpret_cast<const char*>(c->name)) == "source")
                    src = attributeOf(c, "src");
            }
        }
        const TextAttachmentKind kind = tag == "img" ? TextAttachmentKind::Image
            : tag == "video"                         ? TextAttachmentKind::Video
                                                     : TextAttachmentKind::Iframe;
        auto attachment = std::make_shared<TextAttachment>(kind, urlFromAttribute(src), attributesOf(node));

        // The last matching inline style declaration wins; otherwise the attribute, but only
        // unitless or in px, so width="50%" gives no width. Zero, negative or non-finite values
        // are dropped, and the rest capped at 10000.
        auto dimension = [&](const char* name) -> std::optional<double> {
            std::optional<double> value;
            for (const auto& [property, v] : inlineStyle) {
                if (property == name)
                    value = cssLength(v, style.font.size);
            }
            if (!value) {
                std::string_view unit;
                std::string text = attributeOf(node, name);
                auto n = leadingNumber(text, &unit);
                if (n && (unit.empty() || unit == "px"))
                    value = n;
            }
            if (value && (*value <= 0 || !std::isfinite(*value)))
                value.reset();
            return value ? std::optional<double>(std::min(*value, kMaxLength)) : std::nullopt;
        };
        auto width = dimension("width");
        auto height = dimension("height");
        // The size is set only when both dimensions are known.
        if (width && height)
            attachment->setOriginalSize(Size(*width, *height));
        // Only images carry their enclosing link.
        if (kind == TextAttachmentKind::Image && style.link)
            attachment->setHyperLink(style.link, style.linkIdentifier);

        RichTextAttributes attributes = style.attributes();
        attributes.attachment = attachment;
        addPiece(QString(QChar(RichTextString::kObjectReplacement)), attributes, style);
    }

    void flush()
    {
        // Nothing to flush when no paragraph is open, so consecutive block boundaries make no
        // empty paragraphs.
        if (!m_started)
            return;
        trimTrailingSpaces();
        int total = pieceLength();
        if (!m_pieces.empty() && !m_pieces.back().attributes.attachment
            && m_pieces.back().text.back() == QChar(RichTextString::kLineSeparator)) {
            // A break that ends a paragraph makes no line of its own, unless
            // it is all the paragraph holds: then it is one empty line.
            m_pieces.back().text.chop(1);
            if (m_pieces.back().text.isEmpty())
                m_pieces.pop_back();
            // Anchors that pointed past the removed break are clamped to the new length below.
            total -= 1;
        }
        const int start = result.length();
        for (Piece& p : m_pieces) {
            p.attributes.paragraphStyle = m_paragraph;
            result.append(p.text, p.attributes);
        }
        // The separator takes the last piece's attributes without attachment or link, or the
        // paragraph's own when no piece is left, such as a paragraph that held only a line break.
        RichTextAttributes end = m_pieces.empty() ? m_paragraph_attributes : m_pieces.back().attributes;
        end.attachment.reset();
        end.linkURL.reset();
        end.linkIdentifier.clear();
        end.paragraphStyle = m_paragraph;
        result.append(QString(QChar(RichTextString::kParagraphSeparator)), end);
        for (const auto& [name, position] : m_anchors)
            result.addAnchor(name, start + std::min(position, total));
        m_anchors.clear();
        m_pieces.clear();
        m_last_paragraph = m_paragraph;
        m_paragraph.reset();
        m_started = false;
    }

    HTMLStyleSheet m_sheet;
    // Ancestors of the element being walked, outermost first, with that element last.
    std::vector<HTMLStyleSheet::Element> m_chain;
    std::vector<List> m_lists;
    std::vector<Piece> m_pieces;
    std::vector<std::pair<std::string, int>> m_anchors;
    std::vector<std::pair<std::string, int>> m_pending_anchors;
    bool m_started { false };
    std::shared_ptr<RichTextParagraphStyle> m_paragraph;
    std::shared_ptr<RichTextParagraphStyle> m_last_paragraph;
    RichTextAttributes m_paragraph_attributes;
    // The vertical space waiting for the next paragraph: the collapsing margin, and the paddings
    // and margins folded into them so far.
    double m_gap_margin { 0 };
    double m_gap_padding { 0 };
};

} // namespace

RichTextString HTMLReader::read(std::string_view html)
{
    // The parser takes an int length, so larger input, like empty input, gives an empty result.
    if (html.empty() || html.size() > size_t(std::numeric_limits<int>::max()))
        return {};
    // NONET and no entity loading: a text from outside reaches nothing.
    const int options = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING;
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        htmlReadMemory(html.data(), int(html.size()), nullptr, "UTF-8", options), &xmlFreeDoc);
    if (!doc)
        return {};
    xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root)
        return {};
    Builder builder;
    builder.collectStyleSheets(root, 0);
    // Starts at the root itself, so the root element is walked as an element at depth 1.
    builder.walkChildren(root, Style {}, 0);
    builder.finish();
    return std::move(builder.result);
}

} // namespace kit
