#pragma once

#include "kit/store/Value.h"

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kit::store {

// What fills one %@ of a predicate format: a value, or a list for IN.
struct PredicateArgument {
    PredicateArgument(Value v) : value(std::move(v)) { }
    PredicateArgument(const char* s) : value(std::string(s)) { }
    PredicateArgument(std::string s) : value(std::move(s)) { }
    PredicateArgument(kit::Date d) : value(d) { }
    PredicateArgument(bool b) : value(b) { }
    PredicateArgument(int i) : value(int64_t(i)) { }
    PredicateArgument(int64_t i) : value(i) { }
    PredicateArgument(double d) : value(d) { }
    PredicateArgument(std::vector<Value> l) : list(std::move(l)), isList(true) { }
    PredicateArgument(const std::vector<std::string>& l) : list(l.begin(), l.end()), isList(true) { }

    Value value;
    std::vector<Value> list;
    bool isList { false };
};

// A condition on the attributes of a fetched entity: comparisons of a key
// with a value (a value of no value compares as NULL: "key == NULL"), IN a
// list, and AND. Immutable and cheap to copy.
class Predicate {
public:
    enum class Operator { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual, In };

    struct Comparison {
        std::string key;
        Operator op { Operator::Equal };
        Value value;             // every operator but In
        std::vector<Value> list; // In
    };
    struct Conjunction {
        std::vector<Predicate> terms;
    };

    static Predicate compare(std::string key, Operator op, Value value);
    static Predicate in(std::string key, std::vector<Value> list);
    static Predicate isNull(std::string key) { return compare(std::move(key), Operator::Equal, Value {}); }
    static Predicate andOf(std::vector<Predicate> terms);

    // Reads the format language of the screens and merges:
    //   "deletedDate == NULL AND category == %@", "(itemID IN %@)",
    //   "created >= %@ AND favorite == YES".
    // Operators == = != <> < <= > >= IN, AND (also &&), parentheses, NULL/nil,
    // YES/NO/TRUE/FALSE, numbers, quoted texts and %@ for each argument in
    // order. A malformed format throws kit::NamedException
    // "NSInvalidArgumentException", as a programming error.
    static Predicate format(std::string_view text, std::vector<PredicateArgument> arguments = {});

    const std::variant<Comparison, Conjunction>& node() const { return *m_node; }
    std::string description() const;

private:
    explicit Predicate(std::shared_ptr<const std::variant<Comparison, Conjunction>> node) : m_node(std::move(node)) { }
    std::shared_ptr<const std::variant<Comparison, Conjunction>> m_node;
};

} // namespace kit::store
