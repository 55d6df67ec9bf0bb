#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <string>

namespace kit {

// A place in a sectioned list: a section and a row (tables) or item
// (collection views) within it. Ordered section first.
class IndexPath {
public:
    constexpr IndexPath() = default;
    constexpr IndexPath(long section, long row) : m_section(section), m_row(row) { }

    static constexpr IndexPath forRow(long row, long section) { return { section, row }; }
    static constexpr IndexPath forItem(long item, long section) { return { section, item }; }

    constexpr long section() const { return m_section; }
    constexpr long row() const { return m_row; }
    constexpr long item() const { return m_row; }

    constexpr auto operator<=>(const IndexPath&) const = default;

    std::string description() const;

private:
    long m_section { 0 };
    long m_row { 0 };
};

} // namespace kit

template<>
struct std::hash<kit::IndexPath> {
    size_t operator()(const kit::IndexPath& p) const noexcept
    {
        return std::hash<long>()(p.section()) * 1'000'003u ^ std::hash<long>()(p.row());
    }
};
