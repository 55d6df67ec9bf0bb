/*
 * Holds rich text as one QString plus attribute runs, each a start and length in text order, and
 * named anchors at text positions. Every edit goes through append(text, attributes), which grows
 * the last run when its attributes compare equal and the new piece has no attachment, so a run
 * with an attachment is never extended. substring and append(other) rebuild through it, moving
 * anchors by their offset. attributesAt finds the run covering an index by binary search over run
 * starts. RichTextFont::toQFont maps generic and common family names to fixed font lists; other
 * names go through Font::named.
 */
#include "kit/richtext/RichTextString.h"

#include "kit/graphics/Font.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

// Compares the trimmed, lower-cased family, so " Arial " matches "arial"; the names given must be
// lower-case to ever match.
bool familyIs(const std::string& family, std::initializer_list<const char*> names)
{
    QString f = QString::fromStdString(family).trimmed().toLower();
    for (const char* n : names) {
        if (f == QLatin1String(n))
            return true;
    }
    return false;
}

} // namespace

QFont RichTextFont::toQFont() const
{
    QFont f;
    const QStringList fallbacks { QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Color Emoji") };
    if (familyIs(family, { "serif", "times", "times new roman", "georgia", "timesnewromanpsmt" })) {
        f.setFamilies(QStringList { QStringLiteral("Nimbus Roman"), QStringLiteral("DejaVu Serif") } + fallbacks);
    } else if (familyIs(family, { "monospace", "courier", "courier new", "menlo", "monaco" })) {
        f.setFamilies(QStringList { QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Nimbus Mono PS") } + fallbacks);
    } else if (familyIs(family, { "sans-serif", "helvetica", "arial" })) {
        f.setFamilies(QStringList { QStringLiteral("Nimbus Sans") } + fallbacks);
    } else {
        // Application font names go through the one font table.
        f = Font::named(family, size).toQFont();
    }
    // Weight is only raised, never cleared, so a bold weight coming from Font::named stays when
    // bold is false.
    if (bold)
        f.setWeight(QFont::Bold);
    f.setItalic(italic);
    // Pixel size replaces any size Font::named set; it is rounded half away from zero and kept at
    // least 1, e.g. 12.5 gives 13 and 0.3 gives 1.
    f.setPixelSize(std::max(1, int(std::lround(size))));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

bool RichTextAttributes::operator==(const RichTextAttributes& o) const
{
    return font == o.font && color == o.color && backgroundColor == o.backgroundColor && underline == o.underline
        && strikethrough == o.strikethrough && baseline == o.baseline && linkURL == o.linkURL
        && linkIdentifier == o.linkIdentifier && attachment == o.attachment && paragraphStyle == o.paragraphStyle;
}

std::string RichTextString::plainText() const
{
    QString out;
    out.reserve(m_text.size());
    for (QChar c : m_text) {
        if (c == QChar(kObjectReplacement))
            continue;
        out.append(c == QChar(kLineSeparator) ? QChar(u'\n') : c);
    }
    return out.toStdString();
}

void RichTextString::append(const QString& text, const RichTextAttributes& attributes)
{
    // Empty text adds nothing, so no run ever has length zero.
    if (text.isEmpty())
        return;
    const int start = length();
    m_text.append(text);
    // An attachment's character is a run of its own, so every run with an
    // attachment is exactly one character.
    if (!m_runs.empty() && !attributes.attachment && m_runs.back().attributes == attributes) {
        m_runs.back().length += int(text.size());
        return;
    }
    // Each new run starts at the old length, so runs stay sorted and touching, which
    // attributesAt's binary search relies on.
    m_runs.push_back({ start, int(text.size()), attributes });
}

void RichTextString::append(const RichTextString& other)
{
    // Taken before appending; other's first run may merge into this string's last run, but anchors
    // still move by the old length.
    const int offset = length();
    for (const Run& run : other.m_runs)
        append(other.m_text.mid(run.start, run.length), run.attributes);
    for (const Anchor& a : other.m_anchors)
        m_anchors.push_back({ a.name, a.position + offset });
}

RichTextAttributes RichTextString::attributesAt(int index) const
{
    // Finds the first run starting after index; the one before it is the only run that can cover
    // index, e.g. runs {0,3} and {3,2}, index 4: the second run.
    auto it = std::upper_bound(m_runs.begin(), m_runs.end(), index,
                               [](int i, const Run& run) { return i < run.start; });
    if (it == m_runs.begin())
        return {};
    --it;
    // An index before the first run or at or past the end gives default attributes.
    if (index >= it->start + it->length)
        return {};
    return it->attributes;
}

RichTextString RichTextString::substring(int start, int len) const
{
    RichTextString out;
    start = std::clamp(start, 0, length());
    // A negative len gives an empty result; start 8, len 5 in a 10-character string ends at 10.
    const int end = std::clamp(start + std::max(0, len), start, length());
    for (const Run& run : m_runs) {
        const int a = std::max(start, run.start);
        const int b = std::min(end, run.start + run.length);
        if (a < b)
            out.append(m_text.mid(a, b - a), run.attributes);
    }
    for (const Anchor& anchor : m_anchors) {
        // An anchor exactly at end is kept, so one just after the last character survives.
        if (anchor.position >= start && anchor.position <= end)
            out.m_anchors.push_back({ anchor.name, anchor.position - start });
    }
    return out;
}

std::optional<int> RichTextString::positionOfAnchor(const std::string& name) const
{
    // With duplicate names the first anchor added wins.
    for (const Anchor& a : m_anchors) {
        if (a.name == name)
            return a.position;
    }
    return std::nullopt;
}

std::vector<std::shared_ptr<TextAttachment>> RichTextString::attachments() const
{
    std::vector<std::shared_ptr<TextAttachment>> out;
    for (const Run& run : m_runs) {
        if (run.attributes.attachment)
            out.push_back(run.attributes.attachment);
    }
    return out;
}

} // namespace kit
