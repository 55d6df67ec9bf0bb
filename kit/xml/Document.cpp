#include "kit/xml/Document.h"

#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/SAX2.h>
#include <libxml/tree.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <utility>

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

// Larger input is not read at all: every offset of the tree must fit in 32
// bits, and text may grow to three times its bytes when it is converted
// from a one-byte encoding to UTF-8.
constexpr size_t kMaxInput = size_t(1) << 30;

// Internal entities are expanded as text, but a document of nested entity
// references could multiply its size without end; past this much expanded
// text no further entity is expanded.
constexpr size_t kMaxExpandedText = 16 * 1024 * 1024;
constexpr int kMaxEntityDepth = 8;

// libxml2 compares every attribute of a start tag with every one before it,
// so a tag of n attributes costs n² before any event reaches us (300,000
// attributes: most of a minute). No feed element needs more than a few; an
// element with more than this many ends the document: it and everything
// after it are not read, everything before it is.
constexpr int kMaxAttributes = 1000;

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

// The document handed to libxml2 a piece at a time, so that a start tag
// with too many attributes is cut short while it is being read: the parser
// asks for more input between attributes, and once its table of one tag's
// attributes has grown far past kMaxAttributes, the input ends there. The
// table holds five entries an attribute and at least doubles when it grows.
class PiecewiseInput {
public:
    explicit PiecewiseInput(std::string_view bytes) : m_rest(bytes) { }

    // Owned by the caller; nullptr when libxml2 could not make one.
    xmlParserCtxtPtr makeContext()
    {
        m_context = xmlCreateIOParserCtxt(nullptr, nullptr, &PiecewiseInput::read, nullptr, this,
                                          XML_CHAR_ENCODING_NONE);
        if (m_context)
            xmlCtxtUseOptions(m_context, kParseOptions);
        return m_context;
    }

private:
    static int read(void* self, char* buffer, int length)
    {
        auto& input = *static_cast<PiecewiseInput*>(self);
        if (input.m_context && input.m_context->maxatts > 20 * kMaxAttributes)
            return 0;
        const size_t n = std::min(input.m_rest.size(), static_cast<size_t>(std::max(length, 0)));
        std::copy_n(input.m_rest.data(), n, buffer);
        input.m_rest.remove_prefix(n);
        return static_cast<int>(n);
    }

    std::string_view m_rest;
    xmlParserCtxtPtr m_context { nullptr };
};

} // namespace

// Fills a Document's arrays, one element at a time in document order: an
// element's attributes straight after it, its text span from where its
// character data starts to where its end tag is met.
class TreeBuilder {
public:
    explicit TreeBuilder(Document& document) : m_document(document) { }

    void open(std::string_view name)
    {
        auto index = static_cast<uint32_t>(m_document.m_nodes.size());
        Document::Node node;
        auto [offset, length] = intern(name);
        node.name = offset;
        node.nameLength = length;
        node.firstAttribute = static_cast<uint32_t>(m_document.m_attributes.size());
        node.textBegin = static_cast<uint32_t>(m_document.m_text.size());
        m_document.m_nodes.push_back(node);
        if (!m_open.empty()) {
            auto& parent = m_open.back();
            if (parent.lastChild == Document::kNone)
                m_document.m_nodes[parent.index].firstChild = index;
            else
                m_document.m_nodes[parent.lastChild].nextSibling = index;
            parent.lastChild = index;
        }
        m_open.push_back({ index, Document::kNone });
    }

    void addAttribute(std::string_view name, std::string_view value)
    {
        if (m_open.empty())
            return;
        auto [offset, length] = intern(name);
        auto valueOffset = static_cast<uint32_t>(m_document.m_strings.size());
        m_document.m_strings.append(value);
        m_document.m_attributes.push_back({ offset, length, valueOffset, static_cast<uint32_t>(value.size()) });
        ++m_document.m_nodes[m_open.back().index].attributeCount;
    }

    // Character data outside every element belongs to none.
    std::string* text() { return m_open.empty() ? nullptr : &m_document.m_text; }

    void close()
    {
        if (m_open.empty())
            return;
        m_document.m_nodes[m_open.back().index].textEnd = static_cast<uint32_t>(m_document.m_text.size());
        m_open.pop_back();
    }

    // Closes elements until no more than depth are open. A truncated
    // document leaves elements open; they end with it.
    void closeDeeperThan(size_t depth)
    {
        while (m_open.size() > depth)
            close();
    }
    void finish() { closeDeeperThan(0); }

private:
    std::pair<uint32_t, uint32_t> intern(std::string_view name)
    {
        auto found = m_names.find(name);
        if (found != m_names.end())
            return found->second;
        auto offset = static_cast<uint32_t>(m_document.m_strings.size());
        m_document.m_strings.append(name);
        std::pair<uint32_t, uint32_t> entry { offset, static_cast<uint32_t>(name.size()) };
        m_names.emplace(std::string(name), entry);
        return entry;
    }

    struct Open {
        uint32_t index;
        uint32_t lastChild;
    };
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view> {}(name); }
    };

    Document& m_document;
    std::vector<Open> m_open;
    std::unordered_map<std::string, std::pair<uint32_t, uint32_t>, NameHash, std::equal_to<>> m_names;
};

namespace {

// Reading straight from the parser's events, without libxml2's own tree,
// takes about half the time for a feed of thousands of entries. A document
// type may declare entities, whose references only libxml2's tree resolves:
// the reader stops at a document type, and the document is read through
// the tree instead.
class EventReader {
public:
    explicit EventReader(TreeBuilder& builder) : m_builder(builder) { }

    // false when the document has a document type and must be read again.
    bool read(std::string_view bytes)
    {
        PiecewiseInput input(bytes);
        xmlParserCtxtPtr context = input.makeContext();
        if (!context)
            return true;
        xmlSAXHandler* sax = context->sax;
        sax->startElementNs = &EventReader::startElement;
        sax->endElementNs = &EventReader::endElement;
        sax->characters = &EventReader::characters;
        sax->ignorableWhitespace = &EventReader::characters;
        sax->cdataBlock = &EventReader::characters;
        sax->reference = &EventReader::ignoreReference;
        sax->comment = &EventReader::ignoreComment;
        sax->processingInstruction = &EventReader::ignoreInstruction;
        sax->internalSubset = &EventReader::documentType;
        context->_private = this;
        xmlParseDocument(context);
        if (context->myDoc)
            xmlFreeDoc(context->myDoc);
        context->myDoc = nullptr;
        xmlFreeParserCtxt(context);
        m_builder.finish();
        return !m_saw_document_type;
    }

private:
    // The reader of the parser's events, its elements first closed down to
    // the parser's own depth: a start tag the parser cannot finish is given
    // up without an end event, and what follows belongs to its parent.
    static EventReader& of(void* context)
    {
        auto* parser = static_cast<xmlParserCtxtPtr>(context);
        auto& reader = *static_cast<EventReader*>(parser->_private);
        reader.m_builder.closeDeeperThan(static_cast<size_t>(std::max(parser->nameNr, 0)));
        return reader;
    }

    // The names the tree reader gives: the local name when a namespace was
    // found, else what follows the last colon of the name as written. Names
    // come from the parser's dictionary, so each is looked at once.
    std::string_view nameOf(const xmlChar* localName, bool hasNamespace)
    {
        auto& cached = m_names[{ localName, hasNamespace }];
        if (cached.data() == nullptr)
            cached = hasNamespace ? view(localName) : localPart(view(localName));
        return cached;
    }

    static void startElement(void* context, const xmlChar* localName, const xmlChar*, const xmlChar* uri, int,
                             const xmlChar**, int attributeCount, int, const xmlChar** attributes)
    {
        auto& reader = of(context);
        if (attributeCount > kMaxAttributes) {
            xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
            return;
        }
        reader.m_builder.open(reader.nameOf(localName, uri != nullptr));
        for (int i = 0; i < attributeCount; ++i) {
            const xmlChar** attribute = attributes + 5 * i;
            auto name = reader.nameOf(attribute[0], attribute[2] != nullptr);
            std::string_view raw(reinterpret_cast<const char*>(attribute[3]),
                                 static_cast<size_t>(attribute[4] - attribute[3]));
            reader.m_builder.addAttribute(name, decodeAttribute(raw, reader.m_value));
        }
    }

    // The parser hands an ampersand of a value on as "&#38;", to be read
    // again when the value becomes text; everything else is plain already.
    static std::string_view decodeAttribute(std::string_view raw, std::string& buffer)
    {
        if (raw.find('&') == std::string_view::npos)
            return raw;
        buffer.clear();
        while (!raw.empty()) {
            auto at = raw.find("&#38;");
            buffer.append(raw.substr(0, at));
            if (at == std::string_view::npos)
                break;
            buffer += '&';
            raw.remove_prefix(at + 5);
        }
        return buffer;
    }

    static void endElement(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
    {
        of(context).m_builder.close();
    }

    static void characters(void* context, const xmlChar* text, int length)
    {
        if (auto* out = of(context).m_builder.text())
            out->append(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
    }

    static void documentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
    {
        of(context).m_saw_document_type = true;
        xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
    }

    // Without a document type the only references are to entities never
    // declared, which stand for nothing.
    static void ignoreReference(void*, const xmlChar*) { }
    static void ignoreComment(void*, const xmlChar*) { }
    static void ignoreInstruction(void*, const xmlChar*, const xmlChar*) { }

    struct NameKey {
        const xmlChar* name;
        bool hasNamespace;
        bool operator==(const NameKey&) const = default;
    };
    struct NameKeyHash {
        size_t operator()(const NameKey& key) const
        {
            return std::hash<const void*>()(key.name) ^ size_t(key.hasNamespace);
        }
    };

    TreeBuilder& m_builder;
    std::unordered_map<NameKey, std::string_view, NameKeyHash> m_names;
    std::string m_value;
    bool m_saw_document_type { false };
};

// Reading libxml2's tree, where entity references are resolved: internal
// entities are expanded as text, nested up to kMaxEntityDepth and while
// less than kMaxExpandedText has been expanded in the whole document.
class TreeReader {
public:
    explicit TreeReader(TreeBuilder& builder) : m_builder(builder) { }

    void read(std::string_view bytes)
    {
        PiecewiseInput input(bytes);
        xmlParserCtxtPtr context = input.makeContext();
        if (!context)
            return;
        context->sax->startElementNs = &TreeReader::startElement;
        xmlParseDocument(context);
        xmlDocPtr doc = context->myDoc;
        context->myDoc = nullptr;
        xmlFreeParserCtxt(context);
        if (!doc)
            return;
        if (xmlNodePtr root = xmlDocGetRootElement(doc))
            addElement(root);
        xmlFreeDoc(doc);
        m_builder.finish();
    }

private:
    // libxml2's own tree building, which also walks all earlier attributes
    // for each new one, sees no element with too many.
    static void startElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
                             int namespaceCount, const xmlChar** namespaces, int attributeCount, int defaulted,
                             const xmlChar** attributes)
    {
        if (attributeCount > kMaxAttributes) {
            xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
            return;
        }
        xmlSAX2StartElementNs(context, localName, prefix, uri, namespaceCount, namespaces, attributeCount, defaulted,
                              attributes);
    }

    static std::string_view localNameOf(const xmlNode* node)
    {
        std::string_view name = view(node->name);
        return node->ns ? name : localPart(name);
    }

    void addElement(const xmlNode* node)
    {
        m_builder.open(localNameOf(node));
        for (const xmlAttr* attr = node->properties; attr; attr = attr->next) {
            std::string_view name = view(attr->name);
            std::string value;
            appendText(reinterpret_cast<const xmlNode*>(attr), value, 0);
            m_builder.addAttribute(attr->ns ? name : localPart(name), value);
        }
        for (const xmlNode* child = node->children; child; child = child->next) {
            if (child->type == XML_ELEMENT_NODE)
                addElement(child);
            else if (auto* out = m_builder.text())
                appendNode(child, *out, 0);
        }
        m_builder.close();
    }

    // Elements met inside an entity's text add their text, not themselves.
    void appendText(const xmlNode* parent, std::string& out, int depth)
    {
        for (const xmlNode* child = parent->children; child; child = child->next) {
            if (child->type == XML_ELEMENT_NODE)
                appendText(child, out, depth);
            else
                appendNode(child, out, depth);
        }
    }

    void appendNode(const xmlNode* node, std::string& out, int depth)
    {
        switch (node->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE: {
            std::string_view text = view(node->content);
            out.append(text);
            if (depth > 0)
                m_expanded += text.size();
            break;
        }
        case XML_ENTITY_REF_NODE: {
            auto* entity = reinterpret_cast<const xmlEntity*>(node->children);
            if (entity && entity->etype == XML_INTERNAL_GENERAL_ENTITY && depth < kMaxEntityDepth
                && m_expanded < kMaxExpandedText)
                appendText(reinterpret_cast<const xmlNode*>(entity), out, depth + 1);
            break;
        }
        default: break;
        }
    }

    TreeBuilder& m_builder;
    size_t m_expanded { 0 };
};

bool readable(std::string_view bytes)
{
    initialiseParserOnce();
    return !bytes.empty() && bytes.size() <= kMaxInput;
}

} // namespace

std::unique_ptr<Document> Document::parse(std::string_view bytes)
{
    std::unique_ptr<Document> document(new Document);
    if (!readable(bytes))
        return document;
    {
        TreeBuilder builder(*document);
        if (EventReader(builder).read(bytes))
            return document;
    }
    document.reset(new Document);
    TreeBuilder builder(*document);
    TreeReader(builder).read(bytes);
    return document;
}

std::unique_ptr<Document> Document::parseThroughTreeForTesting(std::string_view bytes)
{
    std::unique_ptr<Document> document(new Document);
    if (!readable(bytes))
        return document;
    TreeBuilder builder(*document);
    TreeReader(builder).read(bytes);
    return document;
}

std::string Document::dumpForTesting() const
{
    std::string out;
    std::vector<std::pair<uint32_t, int>> pending;
    if (!m_nodes.empty())
        pending.push_back({ 0, 0 });
    while (!pending.empty()) {
        auto [index, depth] = pending.back();
        pending.pop_back();
        const Node& node = m_nodes[index];
        out += std::to_string(depth) + " <" + std::string(string(node.name, node.nameLength)) + ">";
        for (uint32_t i = 0; i < node.attributeCount; ++i) {
            const Attribute& attribute = m_attributes[node.firstAttribute + i];
            out += " [" + std::string(string(attribute.name, attribute.nameLength)) + "="
                + std::string(string(attribute.value, attribute.valueLength)) + "]";
        }
        out += " {" + m_text.substr(node.textBegin, node.textEnd - node.textBegin) + "}\n";
        std::vector<uint32_t> children;
        for (uint32_t child = node.firstChild; child != kNone; child = m_nodes[child].nextSibling)
            children.push_back(child);
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            pending.push_back({ *child, depth + 1 });
    }
    return out;
}

std::optional<Element> Document::root() const
{
    if (m_nodes.empty())
        return std::nullopt;
    return Element(this, 0);
}

} // namespace kit::xml
