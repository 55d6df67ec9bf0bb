/*
 * Tests the include-layer checker against a fixture tree whose layers.md holds the module table.
 * readLayers parses that table into a map from each module to the modules it may use, and
 * checkLayers checks the table itself for cycles and missing rows. checkTree then scans a source
 * tree against the table and reports each offending include as a file, a line and a message. Most
 * cases copy the fixture into a new temporary tree with one added file, so any finding comes from
 * that file.
 */
#include "tests/support/TestSupport.h"
#include "tools/includecheck/IncludeCheck.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using includecheck::Finding;

namespace {

// Anchored at the source directory macro, so the fixture is found from any build directory.
const fs::path kFixture = fs::path(ZORVANE_SOURCE_DIR) / "tests/architecture/fixture";

// Records the parser's error as a failure and returns an empty Layers, so the later checks still
// run instead of touching an empty optional.
includecheck::Layers fixtureLayers()
{
    std::string error;
    auto layers = includecheck::readLayers(kFixture / "layers.md", error);
    EXPECT_TRUE(layers) << error;
    return layers.value_or(includecheck::Layers {});
}

// A copy of the fixture tree with one more file.
fs::path treeWith(const std::string& file, const std::string& text)
{
    // The counter gives each call its own directory (tree-1, tree-2, ...). remove_all clears what
    // an earlier run left there before the copy.
    static int count = 0;
    const fs::path root = kit::testing::temporaryHome() / ("tree-" + std::to_string(++count));
    fs::remove_all(root);
    fs::copy(kFixture, root, fs::copy_options::recursive);
    // Creates the parent folders, since the added file may live in a folder the fixture lacks,
    // such as app/stray.
    fs::create_directories((root / file).parent_path());
    std::ofstream(root / file) << text;
    return root;
}

// Joins the findings as "file:line: message" lines for failure output.
std::string describe(const std::vector<Finding>& findings)
{
    std::string out;
    for (const auto& f : findings)
        out += f.file + ":" + std::to_string(f.line) + ": " + f.message + "\n";
    return out;
}

} // namespace

TEST(IncludeCheck, TheFixtureKeepsToItsLayers)
{
    const auto layers = fixtureLayers();
    // Five module rows: app/top may use only app/screens, and kit/base may use nothing.
    EXPECT_EQ(layers.uses.size(), 5u);
    EXPECT_EQ(layers.uses.at("app/top"), std::set<std::string> { "app/screens" });
    EXPECT_TRUE(layers.uses.at("kit/base").empty());
    EXPECT_TRUE(includecheck::checkLayers(layers).empty());
    const auto findings = includecheck::checkTree(kFixture, layers);
    EXPECT_TRUE(findings.empty()) << describe(findings);
}

TEST(IncludeCheck, EachWrongIncludeIsNamedWithItsFileAndLine)
{
    struct Case {
        const char* file;
        const char* include;
        const char* message;
    };
    const Case cases[] = {
        { "kit/base/Low.h", "kit/views/View.h", "kit/base may not include kit/views (kit/views/View.h)" },
        { "kit/views/Up.cpp", "app/screens/Screen.h", "kit/views may not include app/screens (app/screens/Screen.h)" },
        { "app/screens/Shell.cpp", "app/top/Top.h", "app/screens may not include app/top (app/top/Top.h)" },
        { "app/top/Test.cpp", "tests/Helper.h", "app/top may not include tests/Helper.h (outside the layers)" },
        { "app/top/Gone.cpp", "app/gone/Gone.h", "includes app/gone/Gone.h, which belongs to no module" },
    };
    const auto layers = fixtureLayers();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path root = treeWith(c.file, std::string("// First line.\n#include \"") + c.include + "\"\n");
        const auto findings = includecheck::checkTree(root, layers);
        ASSERT_EQ(findings.size(), 1u) << describe(findings);
        EXPECT_EQ(findings[0].file, c.file);
        EXPECT_EQ(findings[0].line, 2);
        EXPECT_EQ(findings[0].message, c.message);
    }
}

TEST(IncludeCheck, AFolderOutsideEveryModuleIsNamedOnce)
{
    // Two files in the same unknown folder must give one finding for the folder, not one per file.
    const fs::path root = treeWith("app/stray/One.cpp", "#include \"kit/base/Base.h\"\n");
    std::ofstream(root / "app/stray/Two.h") << "#pragma once\n";
    const auto findings = includecheck::checkTree(root, fixtureLayers());
    ASSERT_EQ(findings.size(), 1u) << describe(findings);
    EXPECT_EQ(findings[0].message, "app/stray belongs to no module of the layers");
}

TEST(IncludeCheck, ATableWithACycleOrAModuleWithoutARowIsRefused)
{
    includecheck::Layers cycle;
    cycle.uses = { { "kit/a", { "kit/b" } }, { "kit/b", { "kit/c" } }, { "kit/c", { "kit/a" } } };
    auto findings = includecheck::checkLayers(cycle);
    ASSERT_EQ(findings.size(), 1u) << describe(findings);
    EXPECT_EQ(findings[0].message, "the layers form a cycle: kit/a -> kit/b -> kit/c -> kit/a");

    includecheck::Layers missing;
    missing.uses = { { "kit/a", { "kit/nowhere" } } };
    findings = includecheck::checkLayers(missing);
    ASSERT_EQ(findings.size(), 1u) << describe(findings);
    EXPECT_EQ(findings[0].message, "kit/a uses kit/nowhere, which has no row of its own");

    std::string error;
    // A source file holds no module table, so reading it fails with an error that says so.
    EXPECT_FALSE(includecheck::readLayers(kFixture / "kit/base/Base.h", error));
    EXPECT_NE(error.find("no module table"), std::string::npos) << error;
}
