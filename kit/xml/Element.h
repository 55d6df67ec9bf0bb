#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit::xml {

class Document;

// A handle on one element of a Document. It is only valid while its
// Document lives, and so are the views it gives. Names are matched by local
// name: feed documents come with and without namespaces, and prefixes carry
// no meaning for us.
class Element {
public:
    std::string localName() const { return std::string(localNameView()); }
    std::string_view localNameView() const;

    // Direct children only: nested elements of the same name are not ours.
    std::optional<Element> firstChild(std::string_view localName) const;
    std::vector<Element> children(std::string_view localName) const;

    // nullopt when the attribute is missing, which differs from "".
    std::optional<std::string> attribute(std::string_view localName) const;
    std::optional<std::string_view> attributeView(std::string_view localName) const;

    // All character data inside, nested elements included; "" without any.
    std::string text() const { return std::string(textView()); }
    std::string_view textView() const;

private:
    friend class Document;
    Element(const Document* document, uint32_t index) : m_document(document), m_index(index) { }

    const Document* m_document { nullptr };
    uint32_t m_index { 0 };
};

} // namespace kit::xml
