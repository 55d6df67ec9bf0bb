/*
 * Parses a small subset of CSS into rules and matches them against a chain of elements. parse
 * strips comments, skips at-rules that have no block, splits each selector list on commas, and
 * keeps up to kMaxRules rules, each with its specificity and sheet position. matching tests every
 * rule against the chain's last element and then its ancestors, spending one budget shared by all
 * calls that is never refilled. It returns the declarations of the rules that apply, ordered by
 * specificity. parseDeclarations reads both rule bodies and inline style attributes.
 */
#include "kit/richtext/HTMLStyleSheet.h"

#include <algorithm>
#include <cctype>

namespace kit {

namespace {

std::string_view trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string withoutComments(std::string_view css)
{
    std::string out;
    out.reserve(css.size());
    for (size_t i = 0; i < css.size();) {
        if (css.compare(i, 2, "/*") == 0) {
            size_t end = css.find("*/", i + 2);
            if (end == std::string_view::npos)
                break;
            i = end + 2;
            out.push_back(' ');
        } else {
            out.push_back(css[i++]);
        }
    }
    return out;
}

// Bytes with the high bit set count as name characters, so UTF-8 class and id names are accepted.
bool isNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'
        || (static_cast<unsigned char>(c) & 0x80);
}

} // namespace

HTMLStyleSheet::Declarations HTMLStyleSheet::parseDeclarations(std::string_view text)
{
    Declarations out;
    std::string clean = withoutComments(text);
    std::string_view rest = clean;
    while (!rest.empty()) {
        size_t semi = rest.find(';');
        std::string_view item = rest.substr(0, semi);
        // The last item may lack a ';' and is still read.
        rest = semi == std::string_view::npos ? std::string_view {} : rest.substr(semi + 1);
        size_t colon = item.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string_view name = trim(item.substr(0, colon));
        std::string_view value = trim(item.substr(colon + 1));
        // Everything from '!' on is cut off, so "red !important" is stored as "red" with no
        // importance kept.
        if (size_t bang = value.find('!'); bang != std::string_view::npos)
            value = trim(value.substr(0, bang));
        if (name.empty() || value.empty())
            continue;
        out.emplace_back(lower(name), std::string(value));
    }
    return out;
}

bool HTMLStyleSheet::parseSelector(std::string_view text, std::vector<Compound>& out)
{
    text = trim(text);
    if (text.empty())
        return false;
    size_t i = 0;
    while (i < text.size()) {
        // A '>' is skipped like a blank, so a child selector is read as a descendant selector.
        while (i < text.size() && (std::isspace(static_cast<unsigned char>(text[i])) || text[i] == '>'))
            ++i;
        if (i >= text.size())
            break;
        Compound c;
        bool any = false;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != '>') {
            char kind = text[i];
            // A '*' sets nothing, so a compound of only '*' matches every element.
            if (kind == '*') {
                ++i;
                any = true;
                continue;
            }
            if (kind == '.' || kind == '#')
                ++i;
            else if (!isNameChar(kind))
                return false; // pseudo-classes, attributes, siblings: not ours
            size_t start = i;
            while (i < text.size() && isNameChar(text[i]))
                ++i;
            if (i == start)
                return false;
            std::string name(text.substr(start, i - start));
            if (kind == '.')
                c.classes.push_back(name);
            else if (kind == '#')
                c.id = name;
            else
                c.tag = lower(name);
            any = true;
        }
        if (!any)
            return false;
        out.push_back(std::move(c));
        // A selector with more than 8 compounds is rejected whole.
        if (out.size() > 8)
            return false;
    }
    return !out.empty();
}

void HTMLStyleSheet::parse(std::string_view css)
{
    std::string clean = withoutComments(css);
    std::string_view rest = clean;
    while (!rest.empty() && m_rules.size() < kMaxRules) {
        while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front())))
            rest.remove_prefix(1);
        // An at-rule without a block (@import, @charset) ends at its ";"
        // and is not followed: nothing is ever fetched.
        if (!rest.empty() && rest.front() == '@') {
            // If the '{' comes before any ';', or there is no ';', the at-rule is treated as a
            // block below.
            size_t semi = rest.find(';'), brace = rest.find('{');
            if (semi != std::string_view::npos && semi < brace) {
                rest.remove_prefix(semi + 1);
                continue;
            }
        }
        size_t open = rest.find('{');
        if (open == std::string_view::npos)
            break;
        std::string_view selectors = trim(rest.substr(0, open));
        // Find the matching close, skipping nested blocks of at-rules.
        size_t depth = 1, i = open + 1;
        for (; i < rest.size() && depth > 0; ++i) {
            if (rest[i] == '{')
                ++depth;
            else if (rest[i] == '}')
                --depth;
        }
        // For an unclosed block (depth still above zero) the body runs to the end of the text.
        std::string_view body = rest.substr(open + 1, (depth == 0 ? i - 1 : i) - open - 1);
        rest = rest.substr(i);
        // A body that holds its own braces (an at-rule block with nested rules) is dropped whole.
        if (selectors.empty() || selectors.front() == '@' || body.find('{') != std::string_view::npos)
            continue;
        Declarations declarations = parseDeclarations(body);
        if (declarations.empty())
            continue;
        std::string_view list = selectors;
        while (!list.empty() && m_rules.size() < kMaxRules) {
            size_t comma = list.find(',');
            std::string_view one = list.substr(0, comma);
            list = comma == std::string_view::npos ? std::string_view {} : list.substr(comma + 1);
            Rule rule;
            // A bad selector in a list drops only itself; the other selectors of the list still
            // get the declarations.
            if (!parseSelector(one, rule.selector))
                continue;
            for (const Compound& c : rule.selector)
                rule.specificity += (c.id.empty() ? 0 : 10000) + int(c.classes.size()) * 100 + (c.tag.empty() ? 0 : 1);
            rule.order = m_rules.size();
            rule.declarations = declarations;
            m_rules.push_back(std::move(rule));
        }
    }
}

// An empty tag or id in the compound matches anything; every listed class must be among the
// element's classes.
bool HTMLStyleSheet::matches(const Compound& c, const Element& e)
{
    if (!c.tag.empty() && c.tag != e.tag)
        return false;
    if (!c.id.empty() && c.id != e.id)
        return false;
    for (const std::string& cls : c.classes) {
        if (std::find(e.classes.begin(), e.classes.end(), cls) == e.classes.end())
            return false;
    }
    return true;
}

bool HTMLStyleSheet::matches(const Rule& rule, const std::vector<Element>& chain) const
{
    // The budget lives in the sheet and is spent by const calls across a whole text; at zero, no
    // rule matches.
    if (m_budget == 0)
        return false;
    --m_budget;
    if (chain.empty() || !matches(rule.selector.back(), chain.back()))
        return false;
    // Ancestors, nearest first, matched greedily against the remaining
    // compounds from the inside out.
    size_t next = rule.selector.size() - 1;
    // Walks the ancestors from nearest to root, and each match consumes the next compound outward.
    // For "div p" against [body, div, p], p matches the last compound, then div matches "div" and
    // next reaches 0. A spent budget ends the walk with no match unless every compound was found.
    for (size_t i = chain.size() - 1; i-- > 0 && next > 0 && m_budget > 0;) {
        --m_budget;
        if (matches(rule.selector[next - 1], chain[i]))
            --next;
    }
    return next == 0;
}

std::vector<const HTMLStyleSheet::Declarations*> HTMLStyleSheet::matching(const std::vector<Element>& chain) const
{
    std::vector<const Rule*> hits;
    for (const Rule& rule : m_rules) {
        if (matches(rule, chain)) {
            hits.push_back(&rule);
            // Applying costs too.
            m_budget -= std::min(m_budget, rule.declarations.size());
        }
    }
    // The stable sort keeps rules of equal specificity in m_rules order, which is sheet order, so
    // later rules come later.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const Rule* a, const Rule* b) { return a->specificity < b->specificity; });
    std::vector<const Declarations*> out;
    out.reserve(hits.size());
    for (const Rule* rule : hits)
        out.push_back(&rule->declarations);
    return out;
}

} // namespace kit
