#include "kit/audio/SoundPlayer.h"

#include "kit/foundation/Bundle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <thread>

namespace {

using kit::SoundPlayer;
using kit::URL;

// No device here: the dummy driver plays in real time, silently. Set before
// the first player starts audio.
const bool kDummyAudio = ::setenv("SDL_AUDIODRIVER", "dummy", 1) == 0;

URL fixture(const char* name)
{
    return URL::fileURL(std::filesystem::path(ZORVANE_TEST_DATA_DIR) / name);
}

// The scene's theme lasts over half a minute: where a test checks that a
// sound was not reported, a long one cannot end on its own while a busy
// machine keeps the test waiting between two steps, as the beep could.
std::shared_ptr<SoundPlayer> longSound()
{
    auto path = kit::Bundle::main().pathForResource("theme", "aif");
    return path ? SoundPlayer::create(URL::fileURL(*path)) : nullptr;
}

class Recorder : public kit::SoundPlayerDelegate {
public:
    void audioPlayerDidFinishPlaying(const std::shared_ptr<SoundPlayer>& player, bool successfully) override
    {
        std::lock_guard lock(m_mutex);
        ++m_finished;
        m_successfully = successfully;
        m_saw_playing = player->isPlaying();
        m_thread = std::this_thread::get_id();
        // What the space scene does: let go of the player from inside.
        if (m_holder && *m_holder == player)
            m_holder->reset();
        m_changed.notify_all();
    }

    bool waitForFinish(double seconds)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return m_finished > 0; });
    }

    int finished()
    {
        std::lock_guard lock(m_mutex);
        return m_finished;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_finished { 0 };
    bool m_successfully { false };
    bool m_saw_playing { true };
    std::thread::id m_thread;
    std::shared_ptr<SoundPlayer>* m_holder { nullptr };
};

class SoundPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kDummyAudio);
        if (!SoundPlayer::isAudioAvailable())
            GTEST_SKIP() << "SDL cannot open even its dummy audio driver here";
    }
};

TEST_F(SoundPlayerTest, StartsTheDriverItIsToldOrTheDummyOne)
{
    EXPECT_EQ(SoundPlayer::audioDriverName(), "dummy");
}

// Starting audio with the desktop's own driver where there is no sound card
// fails inside ALSA, which prints every failed step of its probe to standard
// error; the probe stays quiet and the player goes on with the dummy driver.
// In a process of its own, since audio starts once per process.
TEST(SoundStart, ProbingForADeviceLeavesStandardErrorQuiet)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::unsetenv("SDL_AUDIODRIVER");
            const bool available = SoundPlayer::isAudioAvailable();
            std::fprintf(stderr, "driver: %s\n", available ? SoundPlayer::audioDriverName().c_str() : "none");
            std::fflush(stderr);
            std::_Exit(available ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "^driver: [a-z0-9_]+\n$");
}

TEST_F(SoundPlayerTest, FilesThatAreNoSoundGiveNoPlayer)
{
    const auto folder = std::filesystem::path(::testing::TempDir()) / "not-sounds";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "text.aif") << "FORM but not really an AIFF file at all";
    std::ofstream(folder / "empty.aif");

    struct Case {
        std::optional<URL> url;
        long code;
    };
    const Case cases[] = {
        { fixture("missing.aif"), 1 },
        { URL::parse("http://localhost/theme.aif"), 1 },
        { URL::fileURL(folder), 1 },
        { URL::fileURL(folder / "text.aif"), 2 },
        { URL::fileURL(folder / "empty.aif"), 2 },
    };
    for (const Case& test : cases) {
        ASSERT_TRUE(test.url);
        SCOPED_TRACE(test.url->absoluteString());
        std::optional<kit::Error> error;
        EXPECT_EQ(SoundPlayer::create(*test.url, &error), nullptr);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain, "kit.sound");
        EXPECT_EQ(error->code, test.code);
        EXPECT_EQ(SoundPlayer::create(*test.url), nullptr);
    }
}

TEST_F(SoundPlayerTest, PlaysToTheEndAndTellsItsDelegateOffTheCallingThread)
{
    auto player = SoundPlayer::create(fixture("beep.aif"));
    ASSERT_NE(player, nullptr);
    EXPECT_NEAR(player->duration(), 0.2, 0.01);
    EXPECT_FALSE(player->isPlaying());

    auto recorder = std::make_shared<Recorder>();
    std::shared_ptr<SoundPlayer> held = player;
    recorder->m_holder = &held;
    player->setDelegate(recorder);
    std::weak_ptr<SoundPlayer> watched = player;
    player.reset();

    ASSERT_TRUE(held->play());
    EXPECT_TRUE(held->isPlaying());
    EXPECT_TRUE(held->play()); // already playing: nothing new
    ASSERT_TRUE(recorder->waitForFinish(60));
    EXPECT_TRUE(recorder->m_successfully);
    EXPECT_FALSE(recorder->m_saw_playing);
    EXPECT_NE(recorder->m_thread, std::this_thread::get_id());

    // The delegate let go of the last reference: the player is gone.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!watched.expired() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(recorder->finished(), 1);
}

TEST_F(SoundPlayerTest, StoppedAndPausedSoundsAreNotReportedAndAResumedOnePlaysToItsEnd)
{
    auto player = longSound();
    ASSERT_NE(player, nullptr);
    auto recorder = std::make_shared<Recorder>();
    player->setDelegate(recorder);

    ASSERT_TRUE(player->play());
    player->stop();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(recorder->waitForFinish(0.5));

    player->pause(); // not playing: nothing to pause
    ASSERT_TRUE(player->play());
    player->pause();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(recorder->waitForFinish(0.4));
    ASSERT_TRUE(player->play());
    EXPECT_TRUE(player->isPlaying());
    player->stop();

    auto beep = SoundPlayer::create(fixture("beep.aif"));
    ASSERT_NE(beep, nullptr);
    auto resumed = std::make_shared<Recorder>();
    beep->setDelegate(resumed);
    ASSERT_TRUE(beep->play());
    beep->pause();
    EXPECT_FALSE(beep->isPlaying());
    ASSERT_TRUE(beep->play());
    EXPECT_TRUE(resumed->waitForFinish(60));
    EXPECT_EQ(resumed->finished(), 1);
    EXPECT_EQ(recorder->finished(), 0);
}

TEST_F(SoundPlayerTest, VolumeIsClampedAndEachPlayersOwn)
{
    auto first = SoundPlayer::create(fixture("beep.aif"));
    auto second = SoundPlayer::create(fixture("beep.aif"));
    ASSERT_TRUE(first && second);
    EXPECT_FLOAT_EQ(first->volume(), 1);
    first->setVolume(0.5f);
    EXPECT_FLOAT_EQ(first->volume(), 0.5f);
    EXPECT_FLOAT_EQ(second->volume(), 1);
    first->setVolume(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(first->volume(), 0.5f);
    first->setVolume(3);
    EXPECT_FLOAT_EQ(first->volume(), 1);
    first->setVolume(-1);
    EXPECT_FLOAT_EQ(first->volume(), 0);

    // Both play at once, each to its end, while the volume moves.
    auto one = std::make_shared<Recorder>();
    auto two = std::make_shared<Recorder>();
    first->setDelegate(one);
    second->setDelegate(two);
    ASSERT_TRUE(first->play());
    ASSERT_TRUE(second->play());
    for (int i = 0; i <= 10; ++i)
        second->setVolume(1 - i / 10.0f);
    EXPECT_TRUE(one->waitForFinish(60));
    EXPECT_TRUE(two->waitForFinish(60));
}

// The theme plays through the whole space scene (about 33 s) and the
// meteor's sound through its 18-s flight, so the scene's fade over the
// flight's last 3 s is what ends it.
TEST_F(SoundPlayerTest, TheSceneSoundsLastAsLongAsTheirPartsOfTheScene)
{
    struct Case {
        const char* name;
        double atLeast;
    };
    for (const Case c : { Case { "theme", 33 }, Case { "meteor", 18 } }) {
        SCOPED_TRACE(c.name);
        auto path = kit::Bundle::main().pathForResource(c.name, "aif");
        ASSERT_TRUE(path);
        EXPECT_LT(std::filesystem::file_size(*path), 2u * 1024 * 1024);
        auto player = SoundPlayer::create(URL::fileURL(*path));
        ASSERT_NE(player, nullptr);
        EXPECT_GE(player->duration(), c.atLeast);
        EXPECT_LT(player->duration(), c.atLeast + 4);
    }
}

TEST_F(SoundPlayerTest, ManyPlayersAliveAtOnceEachGetAChannel)
{
    std::vector<std::shared_ptr<SoundPlayer>> players;
    for (int i = 0; i < 20; ++i) {
        players.push_back(i == 19 ? longSound() : SoundPlayer::create(fixture("beep.aif")));
        ASSERT_NE(players.back(), nullptr) << i;
    }
    auto last = std::make_shared<Recorder>();
    players.back()->setDelegate(last);
    for (auto& player : players)
        EXPECT_TRUE(player->play());
    players.resize(10); // dropping playing players silences them unreported
    EXPECT_FALSE(last->waitForFinish(0.5));
}

} // namespace
