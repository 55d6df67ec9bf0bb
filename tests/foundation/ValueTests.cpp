/*
 * Tests small foundation helpers. JSON reading accepts only an array or object at top level and
 * limits nesting. A regex wrapper uses ICU semantics and reports UTF-8 byte ranges. A bounded
 * uniform random source can be scripted in tests. Named exceptions are printed by the terminate
 * handler, and data, config and cache directories follow the XDG variables.
 */
#include "kit/foundation/Error.h"
#include "kit/foundation/JSON.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Random.h"
#include "kit/foundation/Regex.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

TEST(JSON, ReadsOnlyAnArrayOrAnObjectAtTopLevel)
{
    auto array = kit::readJSON(R"([{"id": "n1", "subject": "S"}])");
    ASSERT_TRUE(array.value);
    EXPECT_FALSE(array.error);
    EXPECT_EQ((*array.value)[0]["id"], "n1");
    EXPECT_TRUE(kit::readJSON(R"({"a": [1, 2.5, null, true]})").value);

    // Empty or blank text, scalars, null, truncated or malformed input, HTML and invalid UTF-8 all
    // fail with a JSON-domain error and a non-empty description.
    for (const char* bad : { "", "   ", "42", "\"text\"", "null", "[1, 2", "{\"a\": }", "<html>", "[\"\xff\"]" }) {
        SCOPED_TRACE(bad);
        auto result = kit::readJSON(bad);
        EXPECT_FALSE(result.value);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->domain, kit::kJSONErrorDomain);
        EXPECT_FALSE(result.error->localizedDescription.empty());
    }
    // A well-formed scalar fails with the top-level code rather than a syntax error.
    EXPECT_EQ(kit::readJSON("7").error->code, kit::kJSONErrorTopLevel);
}

TEST(JSON, RefusesNestingDeepEnoughToExhaustTheStack)
{
    // 100000 nested brackets must be refused with an error rather than recursed into; 100 levels
    // still parse.
    std::string deep(100000, '[');
    auto result = kit::readJSON(deep + std::string(100000, ']'));
    EXPECT_FALSE(result.value);
    EXPECT_TRUE(result.error);
    EXPECT_TRUE(kit::readJSON(std::string(100, '[') + std::string(100, ']')).value);
    EXPECT_EQ(kit::writeJSON(nlohmann::json { { "a", "b" } }), R"({"a":"b"})");
}

TEST(Regex, MatchesWithICUSemanticsAndUTF8ByteRanges)
{
    // Case-sensitive by default, plain spaces only.
    kit::Regex articles(" (a|the) ");
    auto found = articles.matches("Once a cat saw the dog,\ta bird and The end; caf\xc3\xa9 the x");
    ASSERT_EQ(found.size(), 3u);
    // " a " starts at byte 4 and is 3 bytes long, with its group "a" at byte 5; the tab-led "a"
    // and the capitalised "The" do not match.
    EXPECT_EQ(found[0].range, (kit::RegexRange { 4, 3 }));
    EXPECT_EQ(found[0].groups.at(0), (kit::RegexRange { 5, 1 }));
    EXPECT_EQ(found[1].range, (kit::RegexRange { 14, 5 }));
    // After the two-byte "é" offsets are bytes, not characters.
    EXPECT_EQ(found[2].range, (kit::RegexRange { 49, 5 }));

    kit::Regex breaks("<br\\s*[/]*>", true);
    // Case-insensitive: <br>, <BR /> and <Br//> are removed, while <br/ > stays because the
    // pattern allows no space after the slash.
    EXPECT_EQ(breaks.replaceAll("a<br>b<BR />c<br/ >d<Br//>e", ""), "abc<br/ >de");
    // $2 refers to a group while \$ is a literal dollar, so "\\$1" yields "$1".
    EXPECT_EQ(kit::Regex("(\\w+)@(\\w+)").replaceAll("me@host", "$2 at \\$1"), "host at $1");

    kit::Regex optional("a(x)?b");
    auto m = optional.firstMatch("--ab");
    ASSERT_TRUE(m);
    // An optional group that took no part reports not found rather than an empty range.
    EXPECT_FALSE(m->groups.at(0).found());
    EXPECT_FALSE(optional.search("AB"));
    EXPECT_TRUE(kit::Regex("ab", true).search("xAbx"));
}

TEST(Regex, InvalidPatternIsReportedAndMatchesNothing)
{
    kit::Regex broken("(unclosed");
    EXPECT_FALSE(broken.isValid());
    ASSERT_TRUE(broken.error());
    EXPECT_EQ(broken.error()->domain, kit::kRegexErrorDomain);
    EXPECT_TRUE(broken.matches("(unclosed").empty());
    // A pattern that failed to compile leaves the text unchanged.
    EXPECT_EQ(broken.replaceAll("text", "x"), "text");
}

TEST(Random, UniformBelowABoundAndScriptableInTests)
{
    std::array<int, 7> counts {};
    for (int i = 0; i < 70000; ++i) {
        uint32_t r = kit::randomUniform(7);
        ASSERT_LT(r, 7u);
        ++counts[r];
    }
    for (int c : counts) // 10000 expected each; 8 sigma is about 760
        EXPECT_NEAR(c, 10000, 800);
    EXPECT_EQ(kit::randomUniform(0), 0u);
    EXPECT_EQ(kit::randomUniform(1), 0u);

    // 2^32 mod 3 = 1, so 0 would favour the result 0 and must be redrawn.
    std::vector<uint32_t> script { 0, 0, 5 };
    size_t next = 0;
    // The script cycles 0, 0, 5: random32 takes the first 0, then randomUniform(3) draws 0,
    // rejects it and uses 5.
    kit::setRandomSourceForTesting([&] { return script[next++ % script.size()]; });
    EXPECT_EQ(kit::random32(), 0u);
    EXPECT_EQ(kit::randomUniform(3), 2u); // 0 redrawn, 5 % 3
    kit::setRandomSourceForTesting(nullptr);
}

TEST(NamedException, UncaughtStopsTheProcessPrintingNameAndReason)
{
    // The threadsafe style re-runs the test binary for the death statement instead of forking the
    // current multithreaded process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            kit::installTerminateHandler();
            // Thrown through a function that may not throw: nothing catches it.
            []() noexcept { kit::raise("ZFNoRootHostnameException", "Could not get a hostname from Info.plist!"); }();
        },
        "\\*\\*\\* Terminating app due to uncaught exception 'ZFNoRootHostnameException', reason: 'Could not "
        "get a hostname from Info.plist!'");
    try {
        kit::raise("N", "R");
    } catch (const kit::NamedException& e) {
        EXPECT_EQ(e.name(), "N");
        EXPECT_EQ(e.reason(), "R");
    }
}

TEST(Paths, FollowTheXDGVariablesAndFallBackUnderHome)
{
    using kit::testing::ScopedEnvironment;
    auto home = kit::testing::temporaryHome();
    // An absolute XDG_DATA_HOME is used as given; with XDG_CONFIG_HOME unset and a relative
    // XDG_CACHE_HOME, both fall back to folders under the home.
    ScopedEnvironment data("XDG_DATA_HOME", (home / "d").string());
    ScopedEnvironment config("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnvironment cache("XDG_CACHE_HOME", "relative/ignored");
    EXPECT_EQ(kit::paths::dataHome(), home / "d");
    EXPECT_EQ(kit::paths::configHome(), home / ".config");
    EXPECT_EQ(kit::paths::cacheHome(), home / ".cache");
    EXPECT_EQ(kit::paths::appDataDir(), home / "d" / "zorvane");
    // appDataDir also creates the directory it returns.
    EXPECT_TRUE(std::filesystem::is_directory(home / "d" / "zorvane"));
}
