/*
 * Keeps a QString and a sorted list of attribute runs over it, and edits both together. Every
 * change ends in normalise(), which drops empty runs and joins touching runs with equal
 * attributes, so runs stay maximal. setAttributes and addAttributes both go through restyle();
 * they differ only in whether the old attributes are replaced or merged under the new ones.
 */
#include "kit/graphics/AttributedString.h"

#include <algorithm>
#include <functional>

namespace kit {

namespace {

template<typename T>
void take(std::optional<T>& into, const std::optional<T>& from)
{
    // Only a set value overwrites, so an unset field in `over` keeps the base's value.
    if (from)
        into = from;
}

} // namespace

TextAttributes TextAttributes::merged(const TextAttributes& over) const
{
    TextAttributes r = *this;
    take(r.font, over.font);
    take(r.foregroundColor, over.foregroundColor);
    take(r.backgroundColor, over.backgroundColor);
    take(r.shadow, over.shadow);
    take(r.strokeColor, over.strokeColor);
    take(r.strokeWidth, over.strokeWidth);
    take(r.link, over.link);
    return r;
}

AttributedString::AttributedString(const std::string& text, const TextAttributes& attributes)
    : m_text(QString::fromStdString(text))
{
    // Empty text gets no run at all.
    if (!m_text.isEmpty())
        m_runs.push_back({ 0, int(m_text.size()), attributes });
}

void AttributedString::append(const AttributedString& other)
{
    int offset = length();
    m_text += other.m_text;
    for (auto run : other.m_runs) {
        // Shifts the other string's runs past this text: appending "cd" to "ab" moves a run at 0
        // to 2.
        run.start += offset;
        m_runs.push_back(std::move(run));
    }
    normalise();
}

void AttributedString::append(const std::string& text, const TextAttributes& attributes)
{
    append(AttributedString(text, attributes));
}

void AttributedString::setAttributes(const TextAttributes& attributes, int start, int len)
{
    restyle(start, len, [&](const TextAttributes&) { return attributes; });
}

void AttributedString::addAttributes(const TextAttributes& attributes, int start, int len)
{
    restyle(start, len, [&](const TextAttributes& old) { return old.merged(attributes); });
}

// Splits the runs at the range's ends and gives every piece inside it the
// attributes `style` makes of its old ones; characters the runs did not
// cover yet get style({}).
void AttributedString::restyle(int start, int len, const std::function<TextAttributes(const TextAttributes&)>& style)
{
    int s = std::clamp(start, 0, length());
    // A negative length counts as zero; length 5, start 3 and len 10 clamp to [3, 5).
    int e = std::clamp(start + std::max(len, 0), 0, length());
    if (e <= s)
        return;
    std::vector<Run> out;
    int covered = s;
    for (const auto& run : m_runs) {
        int rs = run.start, re = run.start + run.length;
        if (re <= s || rs >= e) {
            out.push_back(run);
            continue;
        }
        if (rs < s)
            out.push_back({ rs, s - rs, run.attributes });
        int is = std::max(rs, s), ie = std::min(re, e);
        // A gap between runs inside the range gets a run of its own, styled from default
        // attributes.
        if (is > covered)
            out.push_back({ covered, is - covered, style({}) });
        out.push_back({ is, ie - is, style(run.attributes) });
        covered = ie;
        if (re > e)
            out.push_back({ e, re - e, run.attributes });
    }
    if (covered < e)
        out.push_back({ covered, e - covered, style({}) });
    // A piece for an uncovered tail is pushed after any runs lying past the range, so sorting by
    // start restores the order normalise needs. Example: one run [0, 5) restyled over (1, 2)
    // becomes [0, 1) old, [1, 3) styled, [3, 5) old.
    std::sort(out.begin(), out.end(), [](const Run& x, const Run& y) { return x.start < y.start; });
    m_runs = std::move(out);
    normalise();
}

TextAttributes AttributedString::attributesAt(int index) const
{
    for (const auto& run : m_runs) {
        if (index >= run.start && index < run.start + run.length)
            return run.attributes;
    }
    // Indexes outside every run, including past the end, get attributes with nothing set.
    return {};
}

void AttributedString::normalise()
{
    std::vector<Run> out;
    for (auto& run : m_runs) {
        if (run.length <= 0)
            continue;
        if (!out.empty() && out.back().attributes == run.attributes
            && out.back().start + out.back().length == run.start) {
            out.back().length += run.length;
            continue;
        }
        out.push_back(std::move(run));
    }
    m_runs = std::move(out);
}

bool AttributedString::operator==(const AttributedString& o) const
{
    if (m_text != o.m_text || m_runs.size() != o.m_runs.size())
        return false;
    for (size_t i = 0; i < m_runs.size(); ++i) {
        const auto& a = m_runs[i];
        const auto& b = o.m_runs[i];
        // Run has no operator==, so its fields are compared one by one, in run order.
        if (a.start != b.start || a.length != b.length || !(a.attributes == b.attributes))
            return false;
    }
    return true;
}

} // namespace kit
