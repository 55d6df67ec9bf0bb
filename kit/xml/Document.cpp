#include "kit/xml/Document.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <mutex>

namespace kit::xml {

namespace {

void initialiseParserOnce()
{
    // xmlInitParser is not safe to race with a first parse on another thread.
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// Without XML_PARSE_NOENT entities stay references (no external entity is
// ever loaded); without XML_PARSE_DTDLOAD no external DTD is fetched.
constexpr int kParseOptions = XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

} // namespace

std::unique_ptr<Document> Document::parse(const std::string& bytes)
{
    initialiseParserOnce();
    xmlDocPtr doc = nullptr;
    if (!bytes.empty() && bytes.size() <= static_cast<size_t>(INT_MAX))
        doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, kParseOptions);
    return std::unique_ptr<Document>(new Document(doc));
}

Document::~Document()
{
    if (m_doc)
        xmlFreeDoc(m_doc);
}

std::optional<Element> Document::root() const
{
    if (!m_doc)
        return std::nullopt;
    xmlNodePtr node = xmlDocGetRootElement(m_doc);
    if (!node)
        return std::nullopt;
    return Element(node);
}

} // namespace kit::xml
