#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct _xmlNode;

namespace kit::xml {

// A handle on one element of a Document. It is only valid while its
// Document lives. Names are matched by local name: feed documents come with
// and without namespaces, and prefixes carry no meaning for us.
class Element {
public:
    std::string localName() const;

    // Direct children only: nested elements of the same name are not ours.
    std::optional<Element> firstChild(std::string_view localName) const;
    std::vector<Element> children(std::string_view localName) const;

    // nullopt when the attribute is missing, which differs from "".
    std::optional<std::string> attribute(std::string_view localName) const;

    // All character data inside, nested elements included; "" without any.
    std::string text() const;

private:
    friend class Document;
    explicit Element(_xmlNode* node) : m_node(node) {}
    _xmlNode* m_node { nullptr };
};

} // namespace kit::xml
