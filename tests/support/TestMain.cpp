// The main of every test program: the main thread is marked first, the
// process gets a home of its own (so the store, user defaults and caches of
// one test never meet another's), and Qt runs without a display.

#include "kit/foundation/Error.h"
#include "kit/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace {

std::string makeTemporaryHome()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "zorvane-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return {};
    std::filesystem::path home = pattern;
    for (const char* sub : { ".local/share", ".config", ".cache" })
        std::filesystem::create_directories(home / sub);
    return home.string();
}

} // namespace

int main(int argc, char** argv)
{
    kit::installTerminateHandler();
    kit::RunLoop::main();

    // A death test's child process runs this main again; it shares its
    // parent's home (it inherits the variables) and leaves its removal to
    // the parent, as it ends by dying.
    bool deathTestChild = false;
    for (int i = 1; i < argc; ++i)
        deathTestChild = deathTestChild || std::string_view(argv[i]).starts_with("--gtest_internal_run_death_test");
    const char* inherited = std::getenv("ZORVANE_TEST_HOME");
    const std::string home = deathTestChild && inherited ? std::string(inherited) : makeTemporaryHome();
    if (home.empty()) {
        std::fprintf(stderr, "cannot make a temporary home\n");
        return 2;
    }
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("ZORVANE_TEST_HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("ZORVANE_RESOURCES_DIR", ZORVANE_SOURCE_RESOURCES_DIR, 0);

    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();

    if (!deathTestChild && !std::getenv("ZORVANE_KEEP_TEST_HOME")) {
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
    return result;
}
