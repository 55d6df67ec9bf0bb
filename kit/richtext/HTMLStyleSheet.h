#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kit {

// The small part of CSS that HTML texts of the application use: rules of
// type, class and id selectors (compound, and descendants joined by
// blanks), and declarations as property-value texts. Rules it cannot read
// (pseudo-classes, attribute selectors, at-rules) are skipped. Work is
// bounded: at most kMaxRules rules are kept.
class HTMLStyleSheet {
public:
    using Declaration = std::pair<std::string, std::string>; // lower-case property, trimmed value
    using Declarations = std::vector<Declaration>;

    struct Element {
        std::string tag; // lower case
        std::vector<std::string> classes;
        std::string id;
    };

    static constexpr size_t kMaxRules = 512;
    // Selector comparisons one sheet may make over a whole text; once spent,
    // the rest of the text keeps the defaults, so hostile nesting and rule
    // counts cannot make reading slow.
    static constexpr size_t kMatchBudget = 20'000'000;

    // "color: #222; font-size: 15px" (an inline style attribute).
    static Declarations parseDeclarations(std::string_view text);

    void parse(std::string_view css);
    // The declarations of every rule that applies to the last element of
    // `chain` (its ancestors before it, root first), lower specificity
    // first and, within one specificity, in sheet order.
    // (Pointers into the sheet, valid while it lives.)
    std::vector<const Declarations*> matching(const std::vector<Element>& chain) const;
    size_t ruleCount() const { return m_rules.size(); }

private:
    struct Compound {
        std::string tag; // empty: any
        std::vector<std::string> classes;
        std::string id;
    };
    struct Rule {
        std::vector<Compound> selector; // outermost first
        int specificity { 0 };
        size_t order { 0 };
        Declarations declarations;
    };
    static bool parseSelector(std::string_view text, std::vector<Compound>& out);
    static bool matches(const Compound& c, const Element& e);
    bool matches(const Rule& rule, const std::vector<Element>& chain) const;

    std::vector<Rule> m_rules;
    mutable size_t m_budget { kMatchBudget };
};

} // namespace kit
