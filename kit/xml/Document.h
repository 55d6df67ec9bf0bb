#pragma once

#include "kit/xml/Element.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit::xml {

// A parsed XML document, read into a compact tree: the element names, the
// attributes and all character data, each element's text being one span of
// the document's text. Parsing recovers from errors so that a broken or
// truncated document still yields the elements read before the damage; it
// never touches the network and never loads external entities or DTDs.
class Document {
public:
    // Never null: input with nothing readable (empty, not XML) gives a
    // document without a root.
    static std::unique_ptr<Document> parse(std::string_view bytes);

    // Always reads through libxml2's own tree, the way documents with a
    // document type are read; the fuzz target holds both ways to one result.
    static std::unique_ptr<Document> parseThroughTreeForTesting(std::string_view bytes);
    // Every element with its depth, attributes and text, one to a line.
    std::string dumpForTesting() const;

    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    std::optional<Element> root() const;

private:
    friend class Element;
    friend class TreeBuilder;

    Document() = default;

    // Offsets into m_strings (names, attribute values) and m_text.
    struct Node {
        uint32_t name { 0 };
        uint32_t nameLength { 0 };
        uint32_t firstChild { kNone };
        uint32_t nextSibling { kNone };
        uint32_t firstAttribute { 0 };
        uint32_t attributeCount { 0 };
        uint32_t textBegin { 0 };
        uint32_t textEnd { 0 };
    };
    struct Attribute {
        uint32_t name { 0 };
        uint32_t nameLength { 0 };
        uint32_t value { 0 };
        uint32_t valueLength { 0 };
    };
    static constexpr uint32_t kNone = UINT32_MAX;

    std::string_view string(uint32_t offset, uint32_t length) const
    {
        return std::string_view(m_strings).substr(offset, length);
    }

    std::vector<Node> m_nodes; // the root first, then in document order
    std::vector<Attribute> m_attributes;
    std::string m_strings;
    std::string m_text;
};

} // namespace kit::xml
