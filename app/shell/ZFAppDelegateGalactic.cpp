#include "app/shell/ZFAppDelegate.h"

#include "kit/components/SoundPlayer.h"

namespace {

ZFAppDelegate::GalacticSceneState g_scene;

} // namespace

ZFAppDelegate::GalacticSceneState ZFAppDelegate::galacticSceneState()
{
    return g_scene;
}

void ZFAppDelegate::startGalacticTransformation() { }

void ZFAppDelegate::galacticModeTick() { }

void ZFAppDelegate::disableGalacticModeAnimated(bool) { }

void ZFAppDelegate::stopParticleAnimation() { }

std::shared_ptr<kit::SoundPlayer> ZFAppDelegate::galacticAudioPlayer() const
{
    std::lock_guard lock(m_sound_mutex);
    return m_galactic_audio_player;
}

void ZFAppDelegate::setGalacticAudioPlayer(std::shared_ptr<kit::SoundPlayer> player)
{
    std::lock_guard lock(m_sound_mutex);
    m_galactic_audio_player = std::move(player);
}

std::shared_ptr<kit::SoundPlayer> ZFAppDelegate::meteorAudioPlayer() const
{
    std::lock_guard lock(m_sound_mutex);
    return m_meteor_audio_player;
}

void ZFAppDelegate::setMeteorAudioPlayer(std::shared_ptr<kit::SoundPlayer> player)
{
    std::lock_guard lock(m_sound_mutex);
    m_meteor_audio_player = std::move(player);
}

void ZFAppDelegate::audioPlayerDidFinishPlaying(const std::shared_ptr<kit::SoundPlayer>&, bool) { }

void ZFAppDelegate::audioPlayerBeginInterruption(const std::shared_ptr<kit::SoundPlayer>& player)
{
    if (player)
        player->pause();
}

void ZFAppDelegate::audioPlayerEndInterruption(const std::shared_ptr<kit::SoundPlayer>& player, unsigned long options)
{
    if (player && options == 1)
        player->play();
}
