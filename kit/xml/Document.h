#pragma once

#include "kit/xml/Element.h"

#include <memory>
#include <optional>
#include <string>

struct _xmlDoc;

namespace kit::xml {

// A parsed XML document. Parsing recovers from errors so that a broken or
// truncated document still yields the elements read before the damage; it
// never touches the network and never loads external entities or DTDs.
class Document {
public:
    // Never null: input with nothing readable (empty, not XML) gives a
    // document without a root.
    static std::unique_ptr<Document> parse(const std::string& bytes);

    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    std::optional<Element> root() const;

private:
    explicit Document(_xmlDoc* doc) : m_doc(doc) {}
    _xmlDoc* m_doc { nullptr };
};

} // namespace kit::xml
