#include "kit/ui/IndexPath.h"

namespace kit {

std::string IndexPath::description() const
{
    // Appended piece by piece: GCC 12 warns (-Wrestrict, wrongly) about
    // "literal" + std::string when optimising.
    std::string text = "[";
    text += std::to_string(m_section);
    text += ", ";
    text += std::to_string(m_row);
    text += ']';
    return text;
}

} // namespace kit
