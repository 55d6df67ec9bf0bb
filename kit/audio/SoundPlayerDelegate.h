#pragma once

#include <memory>

namespace kit {

class SoundPlayer;

// Told about a SoundPlayer's sound. Calls arrive on the sound system's own
// serial queue ("<kReverseDomain>.sound"), never on the main thread and
// never inside the audio thread, so a delegate may call back into the
// player, drop it, or hop to another queue. Calls for one player come in
// order.
class SoundPlayerDelegate {
public:
    virtual ~SoundPlayerDelegate() = default;

    // The sound played to its end. Not called after stop(), nor for a
    // sound that was started again before the call could be made.
    virtual void audioPlayerDidFinishPlaying(const std::shared_ptr<SoundPlayer>& player, bool successfully) = 0;

    // Desktop audio has no interruptions (SDL reports none), so these never
    // come; they are here for delegates written to handle them.
    virtual void audioPlayerBeginInterruption(const std::shared_ptr<SoundPlayer>&) { }
    // `options` 1 means playback should resume.
    virtual void audioPlayerEndInterruption(const std::shared_ptr<SoundPlayer>&, unsigned long /*options*/) { }
};

} // namespace kit
