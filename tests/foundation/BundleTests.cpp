/*
 * Checks how Bundle finds resource files by name and type in a folder tree, reads a JSON settings
 * file into typed lookups, serves a process-wide main bundle with test overrides, and falls back
 * to an empty dictionary. Each test builds its folder under the test support's temporary home,
 * most of them through makeResources.
 */
#include "kit/foundation/Bundle.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

using kit::Bundle;
using kit::InfoDictionary;

namespace {

std::filesystem::path makeResources()
{
    auto dir = kit::testing::temporaryHome() / "resources";
    std::filesystem::create_directories(dir / "images");
    std::filesystem::create_directories(dir / "sounds");
    std::ofstream(dir / "cache.xml") << "<feed/>";
    std::ofstream(dir / "images" / "creep.png") << "png";
    std::ofstream(dir / "sounds" / "meteor.aiff") << "aiff";
    std::ofstream(dir / "Info.json") << R"({"ZFRootHostname": "comics.example", "ZFRootHostIsHTTPS": false,
                                           "Count": 3, "Keys": {"a": 1}})";
    // This file sits beside the folder, not inside it, so the escape checks in the first test have
    // a real file that they must not find.
    std::ofstream(kit::testing::temporaryHome() / "secret.txt") << "outside";
    return dir;
}

} // namespace

TEST(Bundle, FindsResourcesByNameAndTypeInTheFolderAndItsSubfolders)
{
    Bundle bundle(makeResources());
    EXPECT_EQ(bundle.pathForResource("cache", "xml"), bundle.resourcesDir() / "cache.xml");
    // An empty type means the name already carries its extension; the file is still found one
    // level down, in images.
    EXPECT_EQ(bundle.pathForResource("creep.png", ""), bundle.resourcesDir() / "images" / "creep.png");
    EXPECT_EQ(bundle.pathForResource("meteor", "aiff"), bundle.resourcesDir() / "sounds" / "meteor.aiff");
    EXPECT_EQ(bundle.pathForResource("missing", "png"), std::nullopt);
    // The same name with another extension is no match.
    EXPECT_EQ(bundle.pathForResource("cache", "json"), std::nullopt);
    // Names never reach outside the folder.
    EXPECT_EQ(bundle.pathForResource("../secret", "txt"), std::nullopt);
    // An absolute path to the same outside file is refused as well.
    EXPECT_EQ(bundle.pathForResource((kit::testing::temporaryHome() / "secret").string(), "txt"), std::nullopt);
}

TEST(Bundle, SettingsFileGivesTypedValuesAndTellsAbsentKeys)
{
    Bundle bundle(makeResources());
    const auto& info = bundle.infoDictionary();
    EXPECT_EQ(info.stringForKey("ZFRootHostname"), "comics.example");
    EXPECT_EQ(info.boolForKey("ZFRootHostIsHTTPS"), false);
    EXPECT_EQ(info.integerForKey("Count"), 3);
    EXPECT_EQ(info.objectForKey("Keys"), (nlohmann::json { { "a", 1 } }));
    EXPECT_FALSE(info.hasKey("Missing"));
    EXPECT_EQ(info.stringForKey("Missing"), std::nullopt);
    EXPECT_EQ(info.boolForKey("Missing"), std::nullopt);
    // Count holds an integer, so the string lookup gives nothing rather than converting it.
    EXPECT_EQ(info.stringForKey("Count"), std::nullopt) << "a value of another type is not a text";
}

TEST(Bundle, MainBundleFollowsTheEnvironmentAndCanBeReplacedInTests)
{
    // Before any override, main takes its folder from ZORVANE_RESOURCES_DIR.
    EXPECT_EQ(Bundle::main().resourcesDir(), std::filesystem::path(std::getenv("ZORVANE_RESOURCES_DIR")));

    auto dir = makeResources();
    Bundle::setMainForTesting(dir);
    EXPECT_EQ(Bundle::main().infoDictionary().stringForKey("ZFRootHostname"), "comics.example");
    // Replacing the dictionary drops every key the file gave, yet resource lookup keeps using the
    // folder set just before, as the last check shows.
    Bundle::setMainInfoDictionaryForTesting(InfoDictionary(nlohmann::json { { "ZFRootHostIsHTTPS", true } }));
    EXPECT_EQ(Bundle::main().infoDictionary().stringForKey("ZFRootHostname"), std::nullopt);
    EXPECT_EQ(Bundle::main().infoDictionary().boolForKey("ZFRootHostIsHTTPS"), true);
    EXPECT_EQ(Bundle::main().pathForResource("cache", "xml"), dir / "cache.xml");
}

TEST(Bundle, DamagedOrMissingSettingsFileIsEmpty)
{
    auto dir = kit::testing::temporaryHome() / "broken";
    std::filesystem::create_directories(dir);
    // With no Info.json at all, the dictionary is empty.
    EXPECT_TRUE(Bundle(dir).infoDictionary().json().empty());
    // An array is valid JSON but not an object, and it also leaves the dictionary empty.
    std::ofstream(dir / "Info.json") << "[\"not an object\"]";
    EXPECT_TRUE(Bundle(dir).infoDictionary().json().empty());
}
