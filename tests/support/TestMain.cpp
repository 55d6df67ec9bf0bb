// The main of every test program: the main thread is marked first, and Qt
// runs without a display. Every test starts as a fresh process would: it
// gets a home of its own (so the store, user defaults and caches of one test
// never meet another's), and when it ends, the background work it started
// is let finish and every process-wide state goes back to its launch value.
// Whatever a test makes on disk goes inside its home, so removing the home
// leaves nothing behind: the runtime folder (without one, the sound
// library's PulseAudio client makes /tmp/pulse-* folders that outlive the
// home linking to them) and the test framework's temporary folder too.

#include "kit/foundation/Error.h"
#include "kit/foundation/ProcessState.h"
#include "kit/foundation/RunLoop.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace {

// Background work left by a test gets this long (real time) to finish.
constexpr double kSettleSeconds = 120.0;

std::string makeTemporaryHome()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "zorvane-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return {};
    std::filesystem::path home = pattern;
    for (const char* sub : { ".local/share", ".config", ".cache", ".run", "tmp" })
        std::filesystem::create_directories(home / sub);
    // A runtime folder is its owner's alone, or clients refuse it.
    std::filesystem::permissions(home / ".run", std::filesystem::perms::owner_all);
    return home.string();
}

void useHome(const std::string& home)
{
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("ZORVANE_TEST_HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home + "/.run").c_str(), 1);
    ::setenv("TEST_TMPDIR", (home + "/tmp/").c_str(), 1);
}

void removeHome(const std::string& home)
{
    if (home.empty() || std::getenv("ZORVANE_KEEP_TEST_HOME"))
        return;
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
}

class FreshStartForEachTest : public ::testing::EmptyTestEventListener {
public:
    explicit FreshStartForEachTest(std::string processHome) : m_process_home(std::move(processHome)) { }

    void OnTestStart(const ::testing::TestInfo&) override
    {
        m_home = makeTemporaryHome();
        if (m_home.empty()) {
            std::fprintf(stderr, "cannot make a temporary home for the test; it shares the program's\n");
            return;
        }
        useHome(m_home);
    }

    // Runs after the fixture is gone.
    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        if (!kit::testing::settleBackgroundWork(kSettleSeconds))
            std::fprintf(stderr, "%s.%s: background work still running %.0f s after the test ended\n",
                         test.test_suite_name(), test.name(), kSettleSeconds);
        kit::resetProcessStateForTesting();
        removeHome(m_home);
        m_home.clear();
        useHome(m_process_home);
    }

private:
    std::string m_process_home;
    std::string m_home;
};

} // namespace

int main(int argc, char** argv)
{
    kit::installTerminateHandler();
    kit::RunLoop::main();

    // A death test's child process runs this main again; it shares the home
    // of the test that started it (it inherits the variables) and leaves its
    // removal to the parent, as it ends by dying.
    bool deathTestChild = false;
    for (int i = 1; i < argc; ++i)
        deathTestChild = deathTestChild || std::string_view(argv[i]).starts_with("--gtest_internal_run_death_test");
    const char* inherited = std::getenv("ZORVANE_TEST_HOME");
    const std::string home = deathTestChild && inherited ? std::string(inherited) : makeTemporaryHome();
    if (home.empty()) {
        std::fprintf(stderr, "cannot make a temporary home\n");
        return 2;
    }
    useHome(home);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("ZORVANE_RESOURCES_DIR", ZORVANE_SOURCE_RESOURCES_DIR, 0);

    ::testing::InitGoogleTest(&argc, argv);
    if (!deathTestChild)
        ::testing::UnitTest::GetInstance()->listeners().Append(new FreshStartForEachTest(home));
    const int result = RUN_ALL_TESTS();

    if (!deathTestChild)
        removeHome(home);
    return result;
}
