/*
 * Finds element attributes and works out an attachment's room: its column fill when set, otherwise
 * its display size shrunk to the column.
 */
#include "kit/richtext/TextAttachment.h"

#include <cmath>

namespace kit {

std::optional<std::string> TextAttachment::attribute(const std::string& name) const
{
    auto it = m_attributes.find(name);
    if (it == m_attributes.end())
        return std::nullopt;
    return it->second;
}

void TextAttachment::setOriginalSize(const Size& size)
{
    m_original_size = size;
    if (!m_display_size)
        m_display_size = size;
}

Size TextAttachment::sizeInColumn(double width) const
{
    if (m_column_fill && width >= 0) {
        // For a column 300 wide, with 0.75 height per width and 20 extra, the result is 300 by
        // 245; a non-finite height falls back to the display size.
        const double height = width * m_column_fill->heightPerWidth + m_column_fill->extraHeight;
        if (std::isfinite(height))
            return Size(width, height);
    }
    return fittedToWidth(displaySize(), width);
}

} // namespace kit
