// libFuzzer target: feed documents are read with the XML element reader.
// Every entry is walked the way the feed items read theirs: children by
// name, their attributes, their text and the dates in them.
#include "fuzz/foundation/FuzzCheck.h"
#include "kit/foundation/FeedDate.h"
#include "kit/xml/Document.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Past the reader's cap on expanded entities a parent's text may stop
// short of a child's, so containment is only checked below it.
constexpr std::size_t kContainmentLimit = 1024 * 1024;

void checkTextHolds(const std::string& parentText, const kit::xml::Element& child)
{
    if (parentText.size() >= kContainmentLimit)
        return;
    FUZZ_CHECK(parentText.find(child.text()) != std::string::npos, "an element's text holds its children's");
}

void walkEntry(const kit::xml::Element& entry)
{
    const std::string text = entry.text();
    for (const char* name : { "id", "title", "content", "updated", "created", "deleted_date" }) {
        for (const auto& child : entry.children(name)) {
            FUZZ_CHECK(child.localName() == name, "children are found by their local name");
            checkTextHolds(text, child);
            (void)child.attribute("type");
        }
    }
    for (const char* name : { "updated", "created", "deleted_date" })
        if (auto child = entry.firstChild(name))
            (void)kit::parseFeedDate(child->text());
    if (auto category = entry.firstChild("category"))
        (void)category->attribute("term");
    for (const auto& link : entry.children("link")) {
        (void)link.attribute("rel");
        (void)link.attribute("href");
    }
    for (const auto& author : entry.children("author")) {
        checkTextHolds(text, author);
        if (auto name = author.firstChild("name"))
            checkTextHolds(author.text(), *name);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto document = kit::xml::Document::parse(bytes);
    FUZZ_CHECK(document != nullptr, "parsing always gives a document");
    FUZZ_CHECK(document->dumpForTesting() == kit::xml::Document::parseThroughTreeForTesting(bytes)->dumpForTesting(),
               "reading from the parser's events gives what reading libxml2's tree gives");
    auto root = document->root();
    if (!root)
        return 0;
    (void)root->localName();
    (void)root->attribute("xmlns");
    const std::string rootText = root->text();
    for (const auto& entry : root->children("entry")) {
        FUZZ_CHECK(entry.localName() == "entry", "children are found by their local name");
        checkTextHolds(rootText, entry);
        walkEntry(entry);
    }
    FUZZ_CHECK(root->firstChild("entry").has_value() == !root->children("entry").empty(),
               "a first child exactly when there are children");
    return 0;
}
