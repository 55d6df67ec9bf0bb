#pragma once

#include <string>

namespace kit {

// A locale by its ICU identifier ("en_US", "de_DE", "en_US_POSIX").
class Locale {
public:
    explicit Locale(std::string identifier) : m_identifier(std::move(identifier)) { }

    // From the environment at the time of the call: the first non-empty of
    // LC_ALL, LC_TIME, LANG ("de_DE.UTF-8" -> "de_DE"; "C"/"POSIX" ->
    // "en_US_POSIX"); "en_US_POSIX" when none is set.
    static Locale current();
    // The fixed locale for machine-readable texts.
    static Locale posix() { return Locale("en_US_POSIX"); }

    const std::string& identifier() const { return m_identifier; }
    bool operator==(const Locale&) const = default;

private:
    std::string m_identifier;
};

} // namespace kit
