#include "kit/ui/IndexPath.h"

namespace kit {

std::string IndexPath::description() const
{
    return "[" + std::to_string(m_section) + ", " + std::to_string(m_row) + "]";
}

} // namespace kit
