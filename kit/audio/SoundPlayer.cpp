#include "kit/audio/SoundPlayer.h"

#include "kit/foundation/DispatchQueue.h"
#include "kit/foundation/Log.h"

#include <alsa/asoundlib.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace kit {

namespace {

constexpr const char* kSoundErrorDomain = "kit.sound";
enum : long {
    kSoundErrorNoFile = 1,
    kSoundErrorNotASound = 2,
    kSoundErrorNoAudio = 3,
    kSoundErrorNoChannel = 4,
};
// A bound on channels, i.e. on players alive at once.
constexpr int kMostChannels = 256;

int mixerVolume(float volume)
{
    return static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

} // namespace

struct SoundPlayer::PlayState {
    std::weak_ptr<SoundPlayer> player;
    std::atomic<bool> playing { false };
    // Set while the player itself ends the sound, so that its end is not
    // reported as finished.
    std::atomic<bool> halting { false };
    std::atomic<unsigned long> generation { 0 };
};

// The process's audio: opened once, never closed (the mixer's thread may
// call in until the very end, so nothing here is ever destroyed).
//
// Locks, always taken in this order: a player's own mutex, `allocation`,
// the audio thread's lock (inside every Mix_ call), `slotsMutex`. The audio
// thread holds its lock when it reports a finished channel and then takes
// `slotsMutex`, so no Mix_ call is ever made while holding `slotsMutex`.
struct SoundSystem {
    static SoundSystem& shared()
    {
        static SoundSystem* system = new SoundSystem;
        return *system;
    }

    bool start()
    {
        std::call_once(m_started, [this] {
            SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
            // ALSA prints every failed probe of a card to standard error;
            // its lines go to the sound log instead.
            snd_lib_error_set_handler(&SoundSystem::alsaMessage);
            if (!open()) {
                // Where there is no device the default driver fails.
                qCInfo(logSound) << "no sound device:" << SDL_GetError() << "- playing to the dummy driver";
                SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
                if (!open()) {
                    qCWarning(logSound) << "sound is off: the audio could not be opened:" << SDL_GetError();
                    return;
                }
            }
            const char* name = SDL_GetCurrentAudioDriver();
            driver = name ? name : "";
            queue = DispatchQueue::createSerial(std::string(kReverseDomain) + ".sound");
            slots.resize(static_cast<std::size_t>(std::max(0, Mix_AllocateChannels(-1))));
            Mix_ChannelFinished(&SoundSystem::channelFinished);
            available = true;
        });
        return available;
    }

    static void alsaMessage(const char* file, int line, const char* function, int error, const char* format, ...)
    {
        if (!logSound().isDebugEnabled())
            return;
        char text[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        qCDebug(logSound).nospace() << "ALSA " << file << ":" << line << " " << function << ": " << text
                                    << (error ? QByteArray(": ") + snd_strerror(error) : QByteArray());
    }

    static bool open()
    {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, AUDIO_S16SYS, 2, 1024) != 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        return true;
    }

    // A channel of the player's own for its whole life, or -1.
    int reserveChannel(const std::shared_ptr<SoundPlayer::PlayState>& state)
    {
        std::lock_guard allocationLock(allocation);
        std::size_t count = 0;
        {
            std::lock_guard lock(slotsMutex);
            auto free = std::find(slots.begin(), slots.end(), nullptr);
            if (free != slots.end()) {
                *free = state;
                return static_cast<int>(free - slots.begin());
            }
            count = slots.size();
        }
        const int wanted = std::min(kMostChannels, std::max(8, static_cast<int>(count) * 2));
        if (wanted <= static_cast<int>(count) || Mix_AllocateChannels(wanted) != wanted)
            return -1;
        std::lock_guard lock(slotsMutex);
        slots.resize(static_cast<std::size_t>(wanted));
        slots[count] = state;
        return static_cast<int>(count);
    }

    void releaseChannel(int channel)
    {
        std::lock_guard lock(slotsMutex);
        if (channel >= 0 && static_cast<std::size_t>(channel) < slots.size())
            slots[static_cast<std::size_t>(channel)] = nullptr;
    }

    // On the audio thread, with its lock held: only notes the end and hands
    // the report to the sound queue.
    static void channelFinished(int channel)
    {
        SoundSystem& system = shared();
        std::shared_ptr<SoundPlayer::PlayState> state;
        {
            std::lock_guard lock(system.slotsMutex);
            if (channel < 0 || static_cast<std::size_t>(channel) >= system.slots.size())
                return;
            state = system.slots[static_cast<std::size_t>(channel)];
        }
        if (!state)
            return;
        state->playing = false;
        if (state->halting)
            return;
        const unsigned long generation = state->generation;
        system.queue->async([state, generation] {
            if (auto player = state->player.lock())
                player->finished(generation);
        });
    }

    std::once_flag m_started;
    bool available { false };
    std::string driver;
    std::shared_ptr<DispatchQueue> queue;
    std::mutex allocation;
    std::mutex slotsMutex;
    std::vector<std::shared_ptr<SoundPlayer::PlayState>> slots;
};

bool SoundPlayer::isAudioAvailable()
{
    return SoundSystem::shared().start();
}

std::string SoundPlayer::audioDriverName()
{
    return isAudioAvailable() ? SoundSystem::shared().driver : std::string();
}

std::shared_ptr<SoundPlayer> SoundPlayer::create(const URL& fileURL, std::optional<Error>* error)
{
    auto fail = [&](long code, std::string text) -> std::shared_ptr<SoundPlayer> {
        if (error)
            *error = Error { kSoundErrorDomain, code, std::move(text) };
        return nullptr;
    };
    if (!fileURL.isFileURL())
        return fail(kSoundErrorNoFile, "Sounds are played from files only.");
    const std::filesystem::path path = fileURL.filePath();
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored))
        return fail(kSoundErrorNoFile, "The sound file does not exist.");
    if (!isAudioAvailable())
        return fail(kSoundErrorNoAudio, "No sound can be played on this computer.");

    Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
    if (!chunk || chunk->alen == 0) {
        if (chunk)
            Mix_FreeChunk(chunk);
        return fail(kSoundErrorNotASound, "The file holds no sound that can be played.");
    }
    int frequency = 0;
    Uint16 format = 0;
    int channels = 0;
    double duration = 0;
    if (Mix_QuerySpec(&frequency, &format, &channels) && frequency > 0 && channels > 0)
        duration = double(chunk->alen) / (SDL_AUDIO_BITSIZE(format) / 8 * channels) / frequency;

    auto state = std::make_shared<PlayState>();
    const int channel = SoundSystem::shared().reserveChannel(state);
    if (channel < 0) {
        Mix_FreeChunk(chunk);
        return fail(kSoundErrorNoChannel, "Too many sounds are loaded at once.");
    }
    std::shared_ptr<SoundPlayer> player(new SoundPlayer(fileURL, chunk, channel, duration));
    player->m_state = state;
    state->player = player;
    Mix_Volume(channel, MIX_MAX_VOLUME);
    return player;
}

SoundPlayer::SoundPlayer(URL url, Mix_Chunk* chunk, int channel, double duration)
    : m_url(std::move(url))
    , m_chunk(chunk)
    , m_channel(channel)
    , m_duration(duration)
{
}

SoundPlayer::~SoundPlayer()
{
    m_state->halting = true;
    Mix_HaltChannel(m_channel);
    SoundSystem::shared().releaseChannel(m_channel);
    Mix_FreeChunk(m_chunk);
}

bool SoundPlayer::play()
{
    std::lock_guard lock(m_mutex);
    if (m_paused) {
        m_paused = false;
        Mix_Resume(m_channel);
        return true;
    }
    if (m_state->playing)
        return true;
    ++m_state->generation;
    m_state->halting = false;
    m_state->playing = true;
    Mix_Volume(m_channel, mixerVolume(m_volume));
    if (Mix_PlayChannel(m_channel, m_chunk, 0) < 0) {
        m_state->playing = false;
        return false;
    }
    return true;
}

void SoundPlayer::pause()
{
    std::lock_guard lock(m_mutex);
    if (!m_state->playing || m_paused)
        return;
    Mix_Pause(m_channel);
    m_paused = true;
}

void SoundPlayer::stop()
{
    std::lock_guard lock(m_mutex);
    m_state->halting = true;
    ++m_state->generation;
    Mix_HaltChannel(m_channel);
    m_state->playing = false;
    m_paused = false;
}

bool SoundPlayer::isPlaying() const
{
    std::lock_guard lock(m_mutex);
    return m_state->playing && !m_paused;
}

void SoundPlayer::setVolume(float volume)
{
    if (std::isnan(volume))
        return;
    std::lock_guard lock(m_mutex);
    m_volume = std::clamp(volume, 0.0f, 1.0f);
    // The channel is this player's alone, so this never touches another's.
    Mix_Volume(m_channel, mixerVolume(m_volume));
}

void SoundPlayer::setDelegate(std::weak_ptr<SoundPlayerDelegate> delegate)
{
    std::lock_guard lock(m_mutex);
    m_delegate = std::move(delegate);
}

std::shared_ptr<SoundPlayerDelegate> SoundPlayer::delegate() const
{
    std::lock_guard lock(m_mutex);
    return m_delegate.lock();
}

void SoundPlayer::finished(unsigned long generation)
{
    std::shared_ptr<SoundPlayerDelegate> target;
    {
        std::lock_guard lock(m_mutex);
        // Stopped or started again since: that end is no longer news.
        if (generation != m_state->generation || m_state->playing)
            return;
        m_paused = false;
        target = m_delegate.lock();
    }
    if (target)
        target->audioPlayerDidFinishPlaying(shared_from_this(), true);
}

} // namespace kit
