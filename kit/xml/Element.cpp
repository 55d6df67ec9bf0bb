#include "kit/xml/Element.h"

#include <libxml/entities.h>
#include <libxml/tree.h>

namespace kit::xml {

namespace {

std::string_view view(const xmlChar* s)
{
    return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

// A prefix whose namespace was never declared stays part of the name when
// libxml2 recovers ("atom:entry"); the local name is what follows it.
std::string_view localPart(std::string_view name)
{
    auto colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string_view localNameOf(const xmlNode* node)
{
    std::string_view name = view(node->name);
    return node->ns ? name : localPart(name);
}

// Internal entities are expanded as text, but a document of nested entity
// references could multiply its size without end; past this much text no
// further entity is expanded.
constexpr size_t kMaxExpandedText = 16 * 1024 * 1024;

void appendText(const xmlNode* node, std::string& out, int depth)
{
    for (const xmlNode* child = node->children; child; child = child->next) {
        switch (child->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
            out.append(view(child->content));
            break;
        case XML_ELEMENT_NODE:
            appendText(child, out, depth);
            break;
        case XML_ENTITY_REF_NODE: {
            auto* entity = reinterpret_cast<const xmlEntity*>(child->children);
            if (entity && entity->etype == XML_INTERNAL_GENERAL_ENTITY && depth < 8 && out.size() < kMaxExpandedText)
                appendText(reinterpret_cast<const xmlNode*>(entity), out, depth + 1);
            break;
        }
        default:
            break;
        }
    }
}

} // namespace

std::string Element::localName() const
{
    return std::string(localNameOf(m_node));
}

std::optional<Element> Element::firstChild(std::string_view localName) const
{
    for (xmlNode* child = m_node->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && localNameOf(child) == localName)
            return Element(child);
    }
    return std::nullopt;
}

std::vector<Element> Element::children(std::string_view localName) const
{
    std::vector<Element> result;
    for (xmlNode* child = m_node->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && localNameOf(child) == localName)
            result.push_back(Element(child));
    }
    return result;
}

std::optional<std::string> Element::attribute(std::string_view localName) const
{
    for (xmlAttr* attr = m_node->properties; attr; attr = attr->next) {
        std::string_view name = view(attr->name);
        if ((attr->ns ? name : localPart(name)) != localName)
            continue;
        std::string value;
        appendText(reinterpret_cast<const xmlNode*>(attr), value, 0);
        return value;
    }
    return std::nullopt;
}

std::string Element::text() const
{
    std::string out;
    appendText(m_node, out, 0);
    return out;
}

} // namespace kit::xml
