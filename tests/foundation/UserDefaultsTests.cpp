/*
 * Tests a key-value store backed by a JSON file. It covers typed setters and getters and the gap
 * between an absent key and a stored false, zero or empty value. It also covers persistence
 * through synchronize, the standard instance saved at normal exit, recovery from a damaged file,
 * and concurrent writers. Each test uses its own file under the temporary home, deleted first so
 * nothing leaks in from an earlier run.
 */
#include "kit/foundation/Paths.h"
#include "kit/foundation/UserDefaults.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using kit::UserDefaults;

namespace {

// Creates the directory and deletes any leftover file, returning a path that does not exist yet.
std::filesystem::path freshFile(const std::string& name)
{
    auto dir = kit::testing::temporaryHome() / "defaults-tests";
    std::filesystem::create_directories(dir);
    auto file = dir / name;
    std::filesystem::remove(file);
    return file;
}

} // namespace

TEST(UserDefaults, AbsentIsDistinctFromFalseZeroAndEmpty)
{
    UserDefaults defaults(freshFile("absent.json"));
    EXPECT_FALSE(defaults.hasKey("VULGAR_MENU_KEY"));
    // Typed getters on an absent key fall back to false, 0, nullopt or null, so only hasKey tells
    // absence apart.
    EXPECT_FALSE(defaults.boolForKey("VULGAR_MENU_KEY"));
    EXPECT_EQ(defaults.integerForKey("SINCE_TIMESTAMP"), 0);
    EXPECT_EQ(defaults.stringForKey("S"), std::nullopt);
    EXPECT_TRUE(defaults.objectForKey("N").is_null());

    defaults.setBool("VULGAR_MENU_KEY", false);
    defaults.setInteger("SINCE_TIMESTAMP", 0);
    defaults.setString("S", "");
    EXPECT_TRUE(defaults.hasKey("VULGAR_MENU_KEY"));
    EXPECT_EQ(defaults.valueForKey("VULGAR_MENU_KEY"), nlohmann::json(false));
    EXPECT_EQ(defaults.valueForKey("SINCE_TIMESTAMP"), nlohmann::json(0));
    EXPECT_EQ(defaults.stringForKey("S"), "");

    defaults.removeObjectForKey("S");
    // Storing null removes the key just as removeObjectForKey does.
    defaults.setObject("VULGAR_MENU_KEY", nullptr);
    EXPECT_FALSE(defaults.hasKey("S"));
    EXPECT_FALSE(defaults.hasKey("VULGAR_MENU_KEY"));
}

TEST(UserDefaults, TypedReadsConvertBetweenKinds)
{
    UserDefaults defaults(freshFile("convert.json"));
    defaults.setInteger("int", 1'700'000'000'123);
    defaults.setDouble("double", 2.75);
    defaults.setString("yes", "YES");
    defaults.setString("number", "12");
    defaults.setBool("true", true);
    EXPECT_EQ(defaults.integerForKey("int"), 1'700'000'000'123);
    // A double read as an integer is truncated: 2.75 gives 2.
    EXPECT_EQ(defaults.integerForKey("double"), 2);
    EXPECT_DOUBLE_EQ(defaults.doubleForKey("double"), 2.75);
    // Strings convert: "YES" reads as true and "12" as 12. A non-zero integer reads as true and
    // true reads as 1, but a bool is never returned as a string.
    EXPECT_TRUE(defaults.boolForKey("yes"));
    EXPECT_TRUE(defaults.boolForKey("int"));
    EXPECT_EQ(defaults.integerForKey("number"), 12);
    EXPECT_EQ(defaults.integerForKey("true"), 1);
    EXPECT_EQ(defaults.stringForKey("true"), std::nullopt);
}

TEST(UserDefaults, SynchronizedValuesSurviveARestart)
{
    auto file = freshFile("restart.json");
    nlohmann::json notice = {
        { "id", "n-7" }, { "subject", "Hello" }, { "content", "Text" }, { "url", "https://x/y" }
    };
    {
        UserDefaults defaults(file);
        defaults.setBool("RELOADED_CACHE_IN_VERSION_2.1.1", true);
        defaults.setInteger("SINCE_TIMESTAMP", 1'717'200'000);
        defaults.setObject("CURRENT_QMB_NOTIFICATION", notice);
        defaults.setString("LAST_RESPONDED_QMB_NOTIFICATION", "n-6");
        ASSERT_TRUE(defaults.synchronize());
        // Written after the last synchronize and expected absent on reopening, so leaving scope
        // does not save it.
        defaults.setString("UNSAVED", "x");
    }
    UserDefaults reopened(file);
    EXPECT_TRUE(reopened.boolForKey("RELOADED_CACHE_IN_VERSION_2.1.1"));
    EXPECT_EQ(reopened.integerForKey("SINCE_TIMESTAMP"), 1'717'200'000);
    EXPECT_EQ(reopened.objectForKey("CURRENT_QMB_NOTIFICATION"), notice);
    EXPECT_EQ(reopened.stringForKey("LAST_RESPONDED_QMB_NOTIFICATION"), "n-6");
    EXPECT_FALSE(reopened.hasKey("UNSAVED"));
    // Nothing of the atomic write is left beside the file.
    for (auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST(UserDefaults, StandardDefaultsLiveInTheConfigFolderAndSurviveAProcessRestart)
{
    // A child process writes and exits normally without synchronizing; the
    // parent, as the next launch, reads what it left.
    pid_t child = ::fork();
    // Both processes share the standard defaults file; the child writes and the parent reads.
    ASSERT_GE(child, 0);
    if (child == 0) {
        UserDefaults::standard().setBool("DRAMATIC_RANDOM_COMIC", true);
        // std::exit runs exit-time handlers, unlike _exit, so the standard instance's save at exit
        // happens in the child.
        std::exit(0); // the exit-time save is part of what is tested
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Drops the parent's cached standard instance so it reloads from disk and sees the child's
    // write.
    UserDefaults::resetStandardForTesting();
    EXPECT_EQ(UserDefaults::standard().file(), kit::paths::configHome() / "zorvane" / "defaults.json");
    EXPECT_TRUE(UserDefaults::standard().boolForKey("DRAMATIC_RANDOM_COMIC"));
}

TEST(UserDefaults, ADamagedFileIsKeptAsideAndTheSetStartsEmpty)
{
    auto file = freshFile("damaged.json");
    // Three kinds of damage: truncated JSON, a top-level array instead of an object, and bytes
    // that are not JSON at all.
    for (const char* damage : { "{\"SINCE_TIMESTAMP\": 17", "[1, 2]", "\x01\x02 not json" }) {
        std::ofstream(file, std::ios::trunc) << damage;
        UserDefaults defaults(file);
        EXPECT_FALSE(defaults.hasKey("SINCE_TIMESTAMP")) << damage;
        // The damaged text is set aside unchanged; the copy is deleted each round so the next case
        // starts clean.
        ASSERT_TRUE(defaults.damagedFileKeptAt().has_value()) << damage;
        std::ifstream kept(*defaults.damagedFileKeptAt());
        std::string content((std::istreambuf_iterator<char>(kept)), {});
        EXPECT_EQ(content, damage);
        std::filesystem::remove(*defaults.damagedFileKeptAt());

        // And the application goes on saving normally.
        defaults.setInteger("SINCE_TIMESTAMP", 5);
        ASSERT_TRUE(defaults.synchronize());
        // A fresh instance on the same path reads the value back, showing the save replaced the
        // damaged content.
        EXPECT_EQ(UserDefaults(file).integerForKey("SINCE_TIMESTAMP"), 5);
    }
}

TEST(UserDefaults, ConcurrentWritersAndSavesLeaveAReadableFile)
{
    auto file = freshFile("concurrent.json");
    UserDefaults defaults(file);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                // Each thread owns one key and saves after every write, so each key ends at 49,
                // the last loop index.
                defaults.setInteger("k" + std::to_string(t), i);
                defaults.synchronize();
            }
        });
    for (auto& thread : threads)
        thread.join();
    UserDefaults reopened(file);
    // No damaged file was set aside, so no save left half-written JSON.
    EXPECT_FALSE(reopened.damagedFileKeptAt().has_value());
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(reopened.integerForKey("k" + std::to_string(t)), 49);
}
