#pragma once

#include "kit/audio/SoundPlayerDelegate.h"
#include "kit/foundation/Error.h"
#include "kit/foundation/URL.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

struct Mix_Chunk;

namespace kit {

// Plays one sound file (16-bit AIFF or WAV) through SDL2_mixer, each player
// on a mixer channel of its own, so its volume is its own.
//
// Audio starts once per process, at the first player: with SDL's default
// driver, else with its "dummy" driver, which plays in real time without a
// device. Where neither starts there is no sound and players cannot be
// made; the application goes on silently.
//
// Every operation may be called from any thread.
class SoundPlayer : public std::enable_shared_from_this<SoundPlayer> {
public:
    // nullptr, with `error` set if given, when the URL is no file URL, the
    // file is missing or holds no sound, or there is no audio.
    static std::shared_ptr<SoundPlayer> create(const URL& fileURL, std::optional<Error>* error = nullptr);

    // Starts audio if it has not started; false where it cannot. The name
    // of the driver in use, or "" without audio.
    static bool isAudioAvailable();
    static std::string audioDriverName();

    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // Plays once from the start, or on from where pause() left it. While
    // playing it does nothing and answers true.
    bool play();
    void pause();
    // Ends the sound without telling the delegate; the next play() starts
    // from the beginning.
    void stop();
    bool isPlaying() const;

    // Seconds of sound in the file.
    double duration() const { return m_duration; }

    // 0 (silent) to 1 (as recorded, the start value); values beyond are
    // clamped, a value that is no number is ignored. Applies at once, also
    // while playing.
    float volume() const { return m_volume.load(); }
    void setVolume(float volume);

    // Held weakly.
    void setDelegate(std::weak_ptr<SoundPlayerDelegate> delegate);
    std::shared_ptr<SoundPlayerDelegate> delegate() const;

    const URL& url() const { return m_url; }

    // Shared with the audio thread, which must never touch the player.
    struct PlayState;

private:
    SoundPlayer(URL url, Mix_Chunk* chunk, int channel, double duration);
    void finished(unsigned long generation);
    friend struct SoundSystem;

    URL m_url;
    Mix_Chunk* m_chunk { nullptr };
    int m_channel { -1 };
    double m_duration { 0 };
    std::atomic<float> m_volume { 1.0f };
    std::shared_ptr<PlayState> m_state;
    mutable std::mutex m_mutex;
    bool m_paused { false };
    std::weak_ptr<SoundPlayerDelegate> m_delegate;
};

} // namespace kit
