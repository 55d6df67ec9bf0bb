#pragma once

#include <compare>

namespace kit {

// A point in time: seconds since 1970-01-01 00:00:00 UTC.
class Date {
public:
    constexpr Date() = default;
    constexpr explicit Date(double seconds_since_1970) : m_seconds(seconds_since_1970) { }

    // The current time of kit::clock() (virtual in tests).
    static Date now();
    static constexpr Date fromTimeIntervalSince1970(double s) { return Date(s); }

    constexpr double timeIntervalSince1970() const { return m_seconds; }
    constexpr double timeIntervalSince(Date other) const { return m_seconds - other.m_seconds; }
    double timeIntervalSinceNow() const;
    constexpr Date addingTimeInterval(double s) const { return Date(m_seconds + s); }

    constexpr auto operator<=>(const Date&) const = default;

private:
    double m_seconds { 0 };
};

} // namespace kit
