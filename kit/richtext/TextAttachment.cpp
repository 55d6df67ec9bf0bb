#include "kit/richtext/TextAttachment.h"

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

} // namespace kit
