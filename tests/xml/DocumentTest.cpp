/*
 * Tests the XML document reader used for feeds. They cover lookup by local name over direct
 * children only, absent versus empty text and attributes, and text gathered from nested elements,
 * CDATA and entities. They also check how damaged, binary, entity-heavy or attribute-heavy input
 * is read as far as it goes without failing. The ids helper reduces a parsed document to the id
 * texts of the root's entry children, and several tests compare against that list.
 */
#include "kit/xml/Document.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using kit::xml::Document;

namespace {

std::vector<std::string> ids(const Document& doc)
{
    std::vector<std::string> out;
    if (auto root = doc.root()) {
        for (auto& entry : root->children("entry"))
            out.push_back(entry.firstChild("id") ? entry.firstChild("id")->text() : "<none>");
    }
    return out;
}

} // namespace

TEST(XmlDocument, ReadsDirectChildrenByLocalNameIgnoringNamespaces)
{
    auto doc = Document::parse(R"(<?xml version="1.0"?>
<feed xmlns="http://www.w3.org/2005/Atom" xmlns:x="urn:x">
  <entry><id>1</id><group><entry><id>nested</id></entry></group></entry>
  <x:entry><id>2</id></x:entry>
  <undeclared:entry><id>3</id></undeclared:entry>
  <other><id>no</id></other>
</feed>)");
    // The entry nested in group is skipped. Prefixed entries match by local name, even under an
    // undeclared prefix.
    EXPECT_EQ(ids(*doc), (std::vector<std::string> { "1", "2", "3" }));
}

TEST(XmlDocument, KeepsAbsentApartFromEmpty)
{
    auto doc = Document::parse(R"(<entry><title/><content></content><link rel="" /><link/></entry>)");
    auto root = doc->root();
    ASSERT_TRUE(root);
    ASSERT_TRUE(root->firstChild("title"));
    EXPECT_EQ(root->firstChild("title")->text(), "");
    EXPECT_EQ(root->firstChild("content")->text(), "");
    EXPECT_FALSE(root->firstChild("id"));
    auto links = root->children("link");
    ASSERT_EQ(links.size(), 2u);
    // rel="" reads as an empty string, and a missing rel reads as nullopt.
    EXPECT_EQ(links[0].attribute("rel"), std::optional<std::string>(""));
    EXPECT_EQ(links[1].attribute("rel"), std::nullopt);
}

TEST(XmlDocument, TextGathersNestedCharacterDataCdataAndEntities)
{
    auto doc = Document::parse(R"(<!DOCTYPE e [<!ENTITY who "Ann">]>
<e a="x &amp; &who;">one <b>two <i>three</i></b><![CDATA[ <four> ]]>&lt;&who;</e>)");
    auto root = doc->root();
    ASSERT_TRUE(root);
    // Text joins all descendant text in order: spaces are kept, CDATA is taken verbatim and entity
    // references are expanded.
    EXPECT_EQ(root->text(), "one two three <four> <Ann");
    EXPECT_EQ(root->attribute("a"), std::optional<std::string>("x & Ann"));
    EXPECT_EQ(root->firstChild("b")->firstChild("i")->text(), "three");
}

TEST(XmlDocument, AStartTagThatCannotBeFinishedEndsThereAndItsParentGoesOn)
{
    // The tag <category.term="comic"/> cannot be finished. It becomes an empty element, and its
    // entry goes on to read the link and then the next entry.
    const std::string bytes = R"(<feed><entry><id>1</id><category.term="comic"/>tail<link rel="alternate"/></entry>)"
                              R"(<entry><id>2</id></entry></feed>)";
    auto doc = Document::parse(bytes);
    EXPECT_EQ(ids(*doc), (std::vector<std::string> { "1", "2" }));
    auto entry = doc->root()->firstChild("entry");
    ASSERT_TRUE(entry);
    ASSERT_TRUE(entry->firstChild("category.term"));
    EXPECT_EQ(entry->firstChild("category.term")->text(), "");
    ASSERT_TRUE(entry->firstChild("link"));
    EXPECT_EQ(entry->firstChild("link")->attribute("rel"), std::optional<std::string>("alternate"));
    // The event-based parse and the tree parse must give the same dump for this input.
    EXPECT_EQ(doc->dumpForTesting(), Document::parseThroughTreeForTesting(bytes)->dumpForTesting());
}

TEST(XmlDocument, FirstChildIsTheFirstOfItsName)
{
    auto doc = Document::parse("<e><id>a</id><id>b</id></e>");
    EXPECT_EQ(doc->root()->firstChild("id")->text(), "a");
}

TEST(XmlDocument, UnreadableInputGivesWhatItCanAndNeverFails)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> ids;
    };
    // Truncated input keeps every id read so far, even the unclosed last one. A stray & is dropped
    // while the spaces around it are kept. The binary case passes an explicit length of 15 so that
    // the two zero bytes stay in the string.
    const std::vector<Case> cases = {
        { "empty", "", {} },
        { "blank", "   \n", {} },
        { "html error page", "<html><body><h1>502 Bad Gateway</h1></body></html>", {} },
        { "plain text", "Internal Server Error", {} },
        { "truncated", "<feed><entry><id>1</id></entry><entry><id>2</id></entry><entry><id>3", { "1", "2", "3" } },
        { "stray ampersand", "<feed><entry><id>1 & 2</id></entry><entry><id>3</id></entry></feed>", { "1  2", "3" } },
        { "binary zeros", std::string("<feed>\0\0<entry>", 15), {} },
    };
    for (const auto& c : cases) {
        auto doc = Document::parse(c.bytes);
        ASSERT_TRUE(doc) << c.name;
        EXPECT_EQ(ids(*doc), c.ids) << c.name;
    }
}

TEST(XmlDocument, NeverLoadsExternalEntities)
{
    auto doc = Document::parse(R"(<!DOCTYPE e [<!ENTITY secret SYSTEM "file:///etc/passwd">]><e>[&secret;]</e>)");
    ASSERT_TRUE(doc->root());
    EXPECT_EQ(doc->root()->text(), "[]");
}

TEST(XmlDocument, NestedEntityExpansionStaysBounded)
{
    // a0 is 30 characters, and each of a1 to a9 is ten references to the level below, so a9 would
    // expand to 30×10^9 characters. The test only requires the text, if a root is read, to stay
    // within 17 MiB.
    std::string dtd = "<!DOCTYPE e [<!ENTITY a0 \"lollollollollollollollollollol\">";
    for (int i = 1; i < 10; ++i) {
        dtd += "<!ENTITY a" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j)
            dtd += "&a" + std::to_string(i - 1) + ";";
        dtd += "\">";
    }
    auto doc = Document::parse(dtd + "]><e>&a9;</e>");
    if (auto root = doc->root()) {
        EXPECT_LE(root->text().size(), 17u * 1024 * 1024);
    }
}

TEST(XmlDocument, AnElementWithTooManyAttributesEndsTheDocumentBeforeIt)
{
    // Read through the parser's events and, with a document type, through
    // libxml2's tree: both stop at the same element.
    auto withAttributes = [](int count, bool doctype) {
        // With doctype set, the same elements follow a document type that declares one entity.
        std::string doc = doctype ? "<!DOCTYPE feed [<!ENTITY x 'y'>]>" : "";
        doc += "<feed><entry a='&#106;'><id>before</id></entry><entry";
        for (int i = 0; i < count; ++i)
            doc += " a" + std::to_string(i) + "='v'";
        doc += "><id>many</id></entry><entry><id>after</id></entry></feed>";
        return doc;
    };
    struct Case {
        int attributes;
        std::vector<std::string> ids;
    };
    // The limit lies between 1000 and 1001 attributes. At 1001 or more, the document ends before
    // that entry, so neither it nor the entry after it is read.
    const Case cases[] = {
        { 1000, { "before", "many", "after" } },
        { 1001, { "before" } },
        { 300'000, { "before" } },
    };
    for (const auto& c : cases) {
        for (bool doctype : { false, true }) {
            SCOPED_TRACE(std::to_string(c.attributes) + (doctype ? " attributes, document type" : " attributes"));
            auto doc = Document::parse(withAttributes(c.attributes, doctype));
            EXPECT_EQ(ids(*doc), c.ids);
            ASSERT_TRUE(doc->root());
            // The first entry is read in every case, with its character reference expanded.
            EXPECT_EQ(doc->root()->firstChild("entry")->attribute("a"), std::optional<std::string>("j"));
            if (c.ids.size() == 3) {
                // With all 1000 attributes kept, the last one, a999, is read as well.
                EXPECT_EQ(doc->root()->children("entry")[1].attribute("a999"), std::optional<std::string>("v"));
            }
        }
    }
}
