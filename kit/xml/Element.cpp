/*
 * Element methods read a Document's flat arrays through an index. A name or attribute value is an
 * offset and a length resolved by Document::string into the shared strings buffer. Children are
 * found by following firstChild and then nextSibling until kNone. An element's attributes are one
 * contiguous run starting at firstAttribute. Its text is a span of the document's text. The
 * std::string variants copy what the view variants return, and every match is an exact comparison
 * with the stored local name.
 */
#include "kit/xml/Element.h"

#include "kit/xml/Document.h"

namespace kit::xml {

std::string_view Element::localNameView() const
{
    const auto& node = m_document->m_nodes[m_index];
    return m_document->string(node.name, node.nameLength);
}

std::optional<Element> Element::firstChild(std::string_view localName) const
{
    const auto& nodes = m_document->m_nodes;
    // The chain is in document order, because TreeBuilder links each new child after the previous
    // last child.
    for (uint32_t child = nodes[m_index].firstChild; child != Document::kNone; child = nodes[child].nextSibling) {
        if (m_document->string(nodes[child].name, nodes[child].nameLength) == localName)
            return Element(m_document, child);
    }
    return std::nullopt;
}

std::vector<Element> Element::children(std::string_view localName) const
{
    std::vector<Element> result;
    const auto& nodes = m_document->m_nodes;
    for (uint32_t child = nodes[m_index].firstChild; child != Document::kNone; child = nodes[child].nextSibling) {
        // Unlike firstChild this collects every match; it gives an empty vector when none matches.
        if (m_document->string(nodes[child].name, nodes[child].nameLength) == localName)
            result.push_back(Element(m_document, child));
    }
    return result;
}

std::optional<std::string_view> Element::attributeView(std::string_view localName) const
{
    const auto& node = m_document->m_nodes[m_index];
    // Two attributes can share a local name, such as "a:href" and "b:href", which both become
    // "href". Only the first in document order is ever returned.
    for (uint32_t i = 0; i < node.attributeCount; ++i) {
        const auto& attribute = m_document->m_attributes[node.firstAttribute + i];
        if (m_document->string(attribute.name, attribute.nameLength) == localName)
            return m_document->string(attribute.value, attribute.valueLength);
    }
    return std::nullopt;
}

std::optional<std::string> Element::attribute(std::string_view localName) const
{
    if (auto value = attributeView(localName))
        return std::string(*value);
    return std::nullopt;
}

std::string_view Element::textView() const
{
    const auto& node = m_document->m_nodes[m_index];
    // Nested elements append to the same text buffer inside their parent's span. For
    // <a>x<b>y</b>z</a> this gives a the text "xyz" and b the text "y".
    return std::string_view(m_document->m_text).substr(node.textBegin, node.textEnd - node.textBegin);
}

} // namespace kit::xml
