/*
 * Turns predicate text into immutable Predicate trees and turns trees back into text. Parser reads
 * the text by recursive descent (conjunction, then term, then scalar or list) and always holds one
 * token of lookahead: advance() replaces m_token and the constructor reads the first one. Each %@
 * takes the next entry of the argument vector in order, and parse() requires every argument to be
 * used. description() walks the finished tree, rendering values with describe() and wrapping
 * nested conjunctions in parentheses.
 */
#include "kit/store/Predicate.h"

#include "kit/foundation/Error.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <sstream>

namespace kit::store {

// A plain comparison keeps its operand in value and leaves list empty; in() does the reverse, so
// In nodes carry an empty value.
Predicate Predicate::compare(std::string key, Operator op, Value value)
{
    return Predicate(std::make_shared<const std::variant<Comparison, Conjunction>>(
        Comparison { std::move(key), op, std::move(value), {} }));
}

Predicate Predicate::in(std::string key, std::vector<Value> list)
{
    return Predicate(std::make_shared<const std::variant<Comparison, Conjunction>>(
        Comparison { std::move(key), Operator::In, {}, std::move(list) }));
}

Predicate Predicate::andOf(std::vector<Predicate> terms)
{
    return Predicate(std::make_shared<const std::variant<Comparison, Conjunction>>(Conjunction { std::move(terms) }));
}

namespace {

enum class Tok {
    End,
    Ident,
    Op,
    LParen,
    RParen,
    LBrace,
    RBrace,
    Comma,
    Arg,
    String,
    Number,
    And,
    In,
    Null,
    True,
    False
};

struct Token {
    Tok kind { Tok::End };
    std::string text;
    Predicate::Operator op { Predicate::Operator::Equal };
};

// One parser serves one format call: m_args is borrowed from format's by-value copy, and
// m_next_arg counts how many %@ placeholders have taken an argument.
class Parser {
public:
    Parser(std::string_view text, std::vector<PredicateArgument>& args) : m_text(text), m_args(args) { advance(); }

    Predicate parse()
    {
        Predicate p = conjunction();
        if (m_token.kind != Tok::End)
            fail("unexpected '" + m_token.text + "'");
        // The counts must match in both directions: "a == %@" given two arguments fails here, and
        // given none fails in nextArgument().
        if (m_next_arg != m_args.size())
            fail("more arguments than %@ placeholders");
        return p;
    }

private:
    [[noreturn]] void fail(const std::string& why) const
    {
        throw kit::NamedException("NSInvalidArgumentException",
                                  "Unable to parse the format string \"" + std::string(m_text) + "\": " + why);
    }

    // Case-insensitive match against an upper-case literal over the whole word: "and" matches
    // "AND", but "andy" does not, because i stops at the end of b with letters of a left over.
    static bool upperEquals(std::string_view a, const char* b)
    {
        size_t i = 0;
        for (; i < a.size() && b[i]; ++i)
            if (std::toupper(static_cast<unsigned char>(a[i])) != b[i])
                return false;
        return i == a.size() && !b[i];
    }

    void advance()
    {
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
        m_token = {};
        if (m_pos >= m_text.size())
            return;
        char c = m_text[m_pos];
        // Two-character operators are tried before single characters, so "<=" is one token rather
        // than "<" followed by "=". The reversed forms "=<" and "=>" are accepted too.
        auto two = m_text.substr(m_pos, 2);
        using O = Predicate::Operator;
        struct {
            const char* text;
            O op;
        } ops[] = {
            { "==", O::Equal },          { "!=", O::NotEqual },    { "<>", O::NotEqual },
            { "<=", O::LessOrEqual },    { "=<", O::LessOrEqual }, { ">=", O::GreaterOrEqual },
            { "=>", O::GreaterOrEqual },
        };
        for (auto& o : ops) {
            if (two == o.text) {
                m_token = { Tok::Op, o.text, o.op };
                m_pos += 2;
                return;
            }
        }
        if (two == "&&") {
            m_token = { Tok::And, "&&" };
            m_pos += 2;
            return;
        }
        if (two == "%@") {
            m_token = { Tok::Arg, "%@" };
            m_pos += 2;
            return;
        }
        switch (c) {
        case '=':
            m_token = { Tok::Op, "=", O::Equal };
            ++m_pos;
            return;
        case '<':
            m_token = { Tok::Op, "<", O::Less };
            ++m_pos;
            return;
        case '>':
            m_token = { Tok::Op, ">", O::Greater };
            ++m_pos;
            return;
        case '(':
            m_token = { Tok::LParen, "(" };
            ++m_pos;
            return;
        case ')':
            m_token = { Tok::RParen, ")" };
            ++m_pos;
            return;
        case '{':
            m_token = { Tok::LBrace, "{" };
            ++m_pos;
            return;
        case '}':
            m_token = { Tok::RBrace, "}" };
            ++m_pos;
            return;
        case ',':
            m_token = { Tok::Comma, "," };
            ++m_pos;
            return;
        default: break;
        }
        // Single and double quotes both work, and the opening quote must close the string. A
        // backslash makes the next character literal with no translation: 'it\'s' gives it's. A
        // backslash as the last character is kept, and the text is then reported as unterminated.
        if (c == '"' || c == '\'') {
            std::string s;
            ++m_pos;
            while (m_pos < m_text.size() && m_text[m_pos] != c) {
                if (m_text[m_pos] == '\\' && m_pos + 1 < m_text.size())
                    ++m_pos;
                s += m_text[m_pos++];
            }
            if (m_pos >= m_text.size())
                fail("unterminated text");
            ++m_pos;
            m_token = { Tok::String, std::move(s) };
            return;
        }
        size_t start = m_pos;
        // A number starts with a digit, or with '-' directly followed by a digit. Dots are taken
        // freely, so "1.2.3" lexes as one Number and is rejected later in scalar(). A lone '-'
        // reaches the final fail.
        if (std::isdigit(static_cast<unsigned char>(c))
            || (c == '-' && m_pos + 1 < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[m_pos + 1])))) {
            ++m_pos;
            while (m_pos < m_text.size()
                   && (std::isdigit(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == '.'))
                ++m_pos;
            m_token = { Tok::Number, std::string(m_text.substr(start, m_pos - start)) };
            return;
        }
        // Dots are allowed after the first character so that key paths such as "a.b" stay one
        // Ident. Keywords are recognised case-insensitively only when they make up the whole word.
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            while (m_pos < m_text.size()
                   && (std::isalnum(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == '_'
                       || m_text[m_pos] == '.'))
                ++m_pos;
            std::string word(m_text.substr(start, m_pos - start));
            Tok kind = Tok::Ident;
            if (upperEquals(word, "AND"))
                kind = Tok::And;
            else if (upperEquals(word, "IN"))
                kind = Tok::In;
            else if (upperEquals(word, "NULL") || upperEquals(word, "NIL"))
                kind = Tok::Null;
            else if (upperEquals(word, "YES") || upperEquals(word, "TRUE"))
                kind = Tok::True;
            else if (upperEquals(word, "NO") || upperEquals(word, "FALSE"))
                kind = Tok::False;
            m_token = { kind, std::move(word) };
            return;
        }
        fail(std::string("unexpected character '") + c + "'");
    }

    void expect(Tok kind, const char* what)
    {
        if (m_token.kind != kind)
            fail(std::string("expected ") + what);
        advance();
    }

    // A single term is returned unwrapped. "a == 1 AND b == 2" gives andOf of two comparisons,
    // while a parenthesised group keeps its own nested Conjunction, which is not flattened.
    Predicate conjunction()
    {
        std::vector<Predicate> terms { term() };
        while (m_token.kind == Tok::And) {
            advance();
            terms.push_back(term());
        }
        return terms.size() == 1 ? terms.front() : Predicate::andOf(std::move(terms));
    }

    // A term is either a parenthesised conjunction or a key followed by IN or a comparison
    // operator. A value never stands on the left side.
    Predicate term()
    {
        if (m_token.kind == Tok::LParen) {
            advance();
            Predicate p = conjunction();
            expect(Tok::RParen, "')'");
            return p;
        }
        if (m_token.kind != Tok::Ident)
            fail("expected a key");
        std::string key = m_token.text;
        advance();
        if (m_token.kind == Tok::In) {
            advance();
            return Predicate::in(std::move(key), list());
        }
        if (m_token.kind != Tok::Op)
            fail("expected an operator after " + key);
        auto op = m_token.op;
        advance();
        return Predicate::compare(std::move(key), op, scalar());
    }

    PredicateArgument& nextArgument()
    {
        if (m_next_arg >= m_args.size())
            fail("fewer arguments than %@ placeholders");
        return m_args[m_next_arg++];
    }

    // The token is consumed before it is examined, so errors report the token that was found. A %@
    // here must hold a single value, not a list.
    Value scalar()
    {
        Token t = m_token;
        advance();
        switch (t.kind) {
        case Tok::Arg: {
            auto& a = nextArgument();
            if (a.isList)
                fail("a list where a value is expected");
            return a.value;
        }
        case Tok::Null: return {};
        case Tok::True: return true;
        case Tok::False: return false;
        case Tok::String: return t.text;
        case Tok::Number: {
            // Integers are tried first: "42" and "-5" become int64_t. "3.5", or a number too large
            // for int64_t such as "99999999999999999999" (from_chars reports out of range), falls
            // through to double. Trailing junk fails both parses.
            if (t.text.find('.') == std::string::npos) {
                int64_t i = 0;
                auto r = std::from_chars(t.text.data(), t.text.data() + t.text.size(), i);
                if (r.ec == std::errc() && r.ptr == t.text.data() + t.text.size())
                    return i;
            }
            double d = 0;
            auto r = std::from_chars(t.text.data(), t.text.data() + t.text.size(), d);
            if (r.ec != std::errc() || r.ptr != t.text.data() + t.text.size())
                fail("bad number " + t.text);
            return d;
        }
        default: fail("expected a value, found '" + t.text + "'");
        }
    }

    // "IN %@" takes the whole list from a list argument; moving it out is possible because the
    // parser owns the copy. Otherwise a brace literal is read, which may be empty: "{}" gives no
    // values.
    std::vector<Value> list()
    {
        if (m_token.kind == Tok::Arg) {
            advance();
            auto& a = nextArgument();
            if (!a.isList)
                fail("IN needs a list argument");
            return std::move(a.list); // each argument fills one %@
        }
        expect(Tok::LBrace, "a list");
        std::vector<Value> values;
        if (m_token.kind != Tok::RBrace) {
            values.push_back(scalar());
            while (m_token.kind == Tok::Comma) {
                advance();
                values.push_back(scalar());
            }
        }
        expect(Tok::RBrace, "'}'");
        return values;
    }

    std::string_view m_text;
    std::vector<PredicateArgument>& m_args;
    size_t m_pos { 0 };
    size_t m_next_arg { 0 };
    Token m_token;
};

// Renders one value in the format language: NULL, text in double quotes, YES/NO for bool, numbers
// through a stream, and a date as CAST(seconds since 1970, "NSDate").
std::string describe(const Value& v)
{
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return "NULL";
            else if constexpr (std::is_same_v<T, std::string>)
                return "\"" + x + "\"";
            else if constexpr (std::is_same_v<T, kit::Date>) {
                std::ostringstream s;
                s << "CAST(" << x.timeIntervalSince1970() << ", \"NSDate\")";
                return s.str();
            } else if constexpr (std::is_same_v<T, bool>)
                return x ? "YES" : "NO";
            else {
                std::ostringstream s;
                s << x;
                return s.str();
            }
        },
        v);
}

} // namespace

// The arguments are taken by value, so the Parser's reference to them stays valid for the whole
// parse.
Predicate Predicate::format(std::string_view text, std::vector<PredicateArgument> arguments)
{
    return Parser(text, arguments).parse();
}

// Terms are joined with " AND ", and a term that is itself a conjunction is wrapped in parentheses
// to keep its grouping. AND(a==1, AND(b==2, c==3)) renders as "a == 1 AND (b == 2 AND c == 3)".
std::string Predicate::description() const
{
    if (auto* c = std::get_if<Conjunction>(m_node.get())) {
        std::string out;
        for (auto& t : c->terms) {
            if (!out.empty())
                out += " AND ";
            bool nested = std::holds_alternative<Conjunction>(t.node());
            if (nested)
                out += '(';
            out += t.description();
            if (nested)
                out += ')';
        }
        return out;
    }
    auto& c = std::get<Comparison>(*m_node);
    // The symbols are indexed by the Operator value, so their order has to follow the order of the
    // enum.
    static const char* names[] = { "==", "!=", "<", "<=", ">", ">=", "IN" };
    std::string out = c.key + " " + names[int(c.op)] + " ";
    if (c.op == Operator::In) {
        out += "{";
        for (size_t i = 0; i < c.list.size(); ++i)
            out += (i ? ", " : "") + describe(c.list[i]);
        return out + "}";
    }
    return out + describe(c.value);
}

} // namespace kit::store
