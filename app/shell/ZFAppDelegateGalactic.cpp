// The space scene: the dramatic reveal of a random comic. The shield view
// (a snapshot of the screen laid over everything by the random comic)
// spins away into a particle sky with a moon, a meteor crosses it, and the
// shield comes back showing the comic. One 0.01 s timer drives it all on
// the main thread; only the sounds are made on the background queue.

#include "app/shell/ZFAppDelegate.h"

#include "app/comics/ZFComicsViewController.h"
#include "app/comics/ZFPhotoBrowser.h"
#include "app/effects/EAGLView.h"
#include "app/effects/ES1Renderer.h"
#include "app/screenbase/ZFNavigationController.h"
#include "app/settings/ZFSettingsViewController.h"
#include "app/shell/ZFMenuViewController.h"
#include "kit/audio/SoundPlayer.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Date.h"
#include "kit/foundation/ProcessState.h"
#include "kit/foundation/Random.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/foundation/URL.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Application.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/SideMenuViewController.h"
#include "kit/ui/Snapshot.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace {

constexpr double kGalacticTickInterval = 0.01;
constexpr double kSpaceGuysSeconds = 30;
constexpr double kMeteorFlightSeconds = 18;
constexpr double kMeteorFadeSeconds = 3;
constexpr double kRestoreSeconds = 5;

// Once for the process, like the scene it describes; main thread only.
ZFAppDelegate::GalacticSceneState g_scene;

const kit::ProcessStateReset g_reset_scene { kit::ResetOrder::Screens, [] { g_scene = {}; } };
// The scene's steps follow the clock: a tick that comes late (a busy main
// thread, a slow frame) makes up the 0.01-s steps missed since the last
// one, so the spin's 1000 steps take ten seconds and the meteor crosses the
// whole screen in its eighteen, however many ticks actually fire. Every
// tick makes at least one step.
struct StepClock {
    double start { 0 };
    long done { 0 };

    void begin(double now)
    {
        start = now;
        done = 0;
    }
    long take(double now)
    {
        const long due = long(std::floor((now - start) / kGalacticTickInterval + 1e-6));
        const long steps = std::max(1L, due - done);
        done += steps;
        return steps;
    }
};
StepClock g_spin_steps;
StepClock g_flight_steps;

// A player for one of the application's sounds, or nullptr when the sound
// is missing or cannot be played: the scene then goes on without it.
std::shared_ptr<kit::SoundPlayer> makeSoundPlayer(const char* name)
{
    auto path = kit::Bundle::main().pathForResource(name, "aif");
    if (!path)
        return nullptr;
    return kit::SoundPlayer::create(kit::URL::fileURL(*path));
}

void removeIfAny(std::shared_ptr<kit::ImageView> view)
{
    if (view)
        view->removeFromSuperview();
}

} // namespace

ZFAppDelegate::GalacticSceneState ZFAppDelegate::galacticSceneState()
{
    return g_scene;
}

void ZFAppDelegate::startGalacticTransformation()
{
    // One scene at a time; the random comic already refuses while one runs.
    // The scene plays around the shield, so it needs one in the window.
    auto container = m_shield_view ? m_shield_view->superview() : nullptr;
    if (m_galactic_timer || !container)
        return;
    // A restore still under way ends now, so that its late end cannot touch
    // this scene's views; the shield stays, it shows the new snapshot.
    if (m_galactic_teardown_pending)
        finishGalacticTeardown(false);
    ++m_galactic_generation;

    if (m_menu)
        m_menu->stopAnimation();
    if (auto application = kit::Application::shared())
        application->setStatusBarHidden(true, kit::StatusBarAnimation::Slide);

    std::weak_ptr<ZFAppDelegate> weak = weak_from_this();
    if (m_background_queue) {
        m_background_queue->async([weak] {
            auto self = weak.lock();
            if (!self)
                return;
            auto player = makeSoundPlayer("theme");
            if (player)
                player->setDelegate(std::weak_ptr<kit::SoundPlayerDelegate>(self));
            self->setGalacticAudioPlayer(player);
            if (player)
                player->play();
        });
    }

    // Without OpenGL ES there is no particle view; the scene plays on
    // without its sky.
    m_eagl_view = EAGLView::make(container->bounds());
    if (m_eagl_view) {
        container->insertSubviewBelow(m_eagl_view, m_shield_view);
        m_eagl_view->startAnimation();
    }

    m_moon_view = kit::ImageView::make(kit::Image::named("moon.png"));
    m_moon_view->setFrame(kit::Rect(kit::Point(60, 60), m_moon_view->bounds().size));
    if (m_eagl_view)
        m_eagl_view->addSubview(m_moon_view);

    const unsigned figure = (kit::random32() & 3) + 1;
    m_standing_view = kit::ImageView::make(kit::Image::named("standing_" + std::to_string(figure) + ".png"));
    m_standing_view->setFrame(m_moon_view->bounds());
    m_moon_view->addSubview(m_standing_view);

    auto guysImage = kit::Image::named("space_guys.png");
    const kit::Size guysSize = guysImage ? guysImage->size() : kit::Size();
    auto guys = kit::ImageView::make(guysImage);
    guys->setFrame(kit::Rect(-2.5 * guysSize.width, 200, guysSize.width, guysSize.height));
    m_space_guys_view = guys;
    container->addSubview(guys);
    const double skyWidth = m_eagl_view ? m_eagl_view->bounds().width() : container->bounds().width();
    kit::View::animate(
        kSpaceGuysSeconds, 0, kit::Animation::CurveEaseInOut,
        [guys, guysSize, skyWidth] {
            guys->setTransform(kit::AffineTransform::makeRotation(1.5707963267948966));
            guys->setFrame(kit::Rect(-2.5 * guysSize.width + 2.5 * skyWidth, 500, guysSize.width, guysSize.height));
        },
        [weak, guys](bool) {
            guys->removeFromSuperview();
            // Only our own group: a later scene may have one of its own.
            if (auto self = weak.lock(); self && self->m_space_guys_view == guys)
                self->m_space_guys_view = nullptr;
        });

    g_spin_steps.begin(kit::clock().monotonic());
    m_galactic_timer = kit::Timer::make(kGalacticTickInterval, true, [weak](kit::Timer&) {
        if (auto self = weak.lock())
            self->galacticModeTick();
    });
    m_galactic_timer->schedule(kit::RunLoopMode::Common);
}

void ZFAppDelegate::galacticModeTick()
{
    if (!m_shield_view)
        return;
    const double t = kit::Date::now().timeIntervalSince1970();
    const double width = m_shield_view->bounds().width();
    const double height = m_shield_view->bounds().height();

    if (g_scene.galacticScale > 0) {
        double angle = g_scene.galacticAngle;
        double scale = g_scene.galacticScale;
        for (long steps = g_spin_steps.take(kit::clock().monotonic()); steps > 0 && g_scene.galacticScale > 0;
             --steps) {
            angle = g_scene.galacticAngle;
            scale = g_scene.galacticScale;
            g_scene.galacticAngle -= 0.005;
            g_scene.galacticScale -= 0.001;
        }
        m_shield_view->setTransform(
            kit::AffineTransform::makeRotation(angle).concat(kit::AffineTransform::makeScale(scale, scale)));
        return;
    }

    if (g_scene.meteorEndTime < 0) {
        g_scene.meteorEndTime = t + kMeteorFlightSeconds;
        g_flight_steps.begin(kit::clock().monotonic());
        // Just beyond the top right corner, in the sky's y-up coordinates.
        g_scene.meteorX = float(width + 50);
        g_scene.meteorY = float(height + 50);
        if (m_eagl_view)
            m_eagl_view->setMeteorPosition({ g_scene.meteorX, g_scene.meteorY });
        m_dude_view = kit::ImageView::make(kit::Image::named("meteor_guy.png"));
        m_dude_view->setCenter({ g_scene.meteorX + 22.0, height - g_scene.meteorY - 12 });
        m_dude_view->setAlpha(0.7);
        if (m_eagl_view)
            m_eagl_view->addSubview(m_dude_view);
        if (m_background_queue) {
            std::weak_ptr<ZFAppDelegate> weak = weak_from_this();
            m_background_queue->async([weak] {
                auto self = weak.lock();
                if (!self)
                    return;
                auto player = makeSoundPlayer("meteor");
                if (player)
                    player->setDelegate(std::weak_ptr<kit::SoundPlayerDelegate>(self));
                self->setMeteorAudioPlayer(player);
                if (player)
                    player->play();
            });
        }
        return;
    }

    if (g_scene.meteorEndTime > t) {
        for (long steps = g_flight_steps.take(kit::clock().monotonic()); steps > 0; --steps) {
            g_scene.meteorX -= 0.5f;
            g_scene.meteorY = float(double(g_scene.meteorY) - 0.8);
        }
        if (m_eagl_view)
            m_eagl_view->setMeteorPosition({ g_scene.meteorX, g_scene.meteorY });
        if (m_dude_view)
            m_dude_view->setCenter({ g_scene.meteorX + 22.0, height - g_scene.meteorY - 12 });
        const double left = g_scene.meteorEndTime - t;
        if (left < kMeteorFadeSeconds) {
            // The player may be replaced or dropped on the background queue
            // meanwhile; the copy keeps the one we set alive.
            if (auto player = meteorAudioPlayer())
                player->setVolume(float(left / kMeteorFadeSeconds));
        }
        return;
    }

    if (g_scene.meteorEndTime < t)
        disableGalacticModeAnimated(true);
}

void ZFAppDelegate::disableGalacticModeAnimated(bool animated)
{
    if (m_galactic_timer)
        m_galactic_timer->invalidate();
    m_galactic_timer = nullptr;
    m_galactic_teardown_pending = true;

    std::weak_ptr<ZFAppDelegate> weak = weak_from_this();
    const unsigned generation = m_galactic_generation;
    // The viewer's bars show at once and stay, so that the fresh snapshot
    // of the screen (which draws what is on screen now) has them; only the
    // shield's return is animated.
    showComicViewerControls(true);
    if (m_shield_view && m_side_menu)
        m_shield_view->setImage(kit::Snapshot::imageOfView(*m_side_menu->view()));
    kit::View::animate(
        animated ? kRestoreSeconds : 0,
        [this] {
            if (m_shield_view)
                m_shield_view->setTransform(kit::AffineTransform::identity());
        },
        [weak, generation](bool) {
            auto self = weak.lock();
            if (self && self->m_galactic_teardown_pending && self->m_galactic_generation == generation)
                self->finishGalacticTeardown(true);
        });
}

void ZFAppDelegate::finishGalacticTeardown(bool hideShield)
{
    m_galactic_teardown_pending = false;
    g_scene = GalacticSceneState();
    if (m_eagl_view) {
        m_eagl_view->setMeteorPosition({ g_scene.meteorX, g_scene.meteorY });
        m_eagl_view->stopAnimation();
        m_eagl_view->removeFromSuperview();
        m_eagl_view = nullptr;
    }
    removeIfAny(std::exchange(m_space_guys_view, nullptr));
    removeIfAny(std::exchange(m_dude_view, nullptr));
    removeIfAny(std::exchange(m_standing_view, nullptr));
    removeIfAny(std::exchange(m_moon_view, nullptr));
    if (auto application = kit::Application::shared())
        application->setStatusBarHidden(false, kit::StatusBarAnimation::Slide);
    showComicViewerControls(false);
    if (m_menu)
        m_menu->startAnimation();
    if (hideShield && m_shield_view)
        m_shield_view->setHidden(true);
    prepareSpaceScene();
}

// The revealed comic shows with the viewer's bars: kept on while the
// snapshot for the restore is taken, then left to hide after their usual
// delay.
void ZFAppDelegate::showComicViewerControls(bool permanent)
{
    if (!m_comics || m_comics->viewControllers().empty())
        return;
    auto root = std::dynamic_pointer_cast<ZFComicsViewController>(m_comics->viewControllers().front());
    if (!root)
        return;
    if (const auto& viewer = root->photoBrowserIfMade())
        viewer->setControlsHidden(false, false, permanent);
}

void ZFAppDelegate::prepareSpaceScene()
{
    auto& defaults = kit::UserDefaults::standard();
    const char* const key = ZFSettingsViewController::kDramaticRandomComicKey;
    if (defaults.hasKey(key) && defaults.boolForKey(key))
        ES1Renderer::prepareAhead();
}

void ZFAppDelegate::stopParticleAnimation()
{
    if (m_eagl_view)
        m_eagl_view->stopAnimation();
}

std::shared_ptr<kit::SoundPlayer> ZFAppDelegate::galacticAudioPlayer() const
{
    std::lock_guard lock(m_sound_mutex);
    return m_galactic_audio_player;
}

void ZFAppDelegate::setGalacticAudioPlayer(std::shared_ptr<kit::SoundPlayer> player)
{
    std::shared_ptr<kit::SoundPlayer> previous;
    std::lock_guard lock(m_sound_mutex);
    previous = std::exchange(m_galactic_audio_player, std::move(player));
    // `previous` is released after the lock, so a player's teardown never
    // runs under it.
}

std::shared_ptr<kit::SoundPlayer> ZFAppDelegate::meteorAudioPlayer() const
{
    std::lock_guard lock(m_sound_mutex);
    return m_meteor_audio_player;
}

void ZFAppDelegate::setMeteorAudioPlayer(std::shared_ptr<kit::SoundPlayer> player)
{
    std::shared_ptr<kit::SoundPlayer> previous;
    std::lock_guard lock(m_sound_mutex);
    previous = std::exchange(m_meteor_audio_player, std::move(player));
}

void ZFAppDelegate::audioPlayerDidFinishPlaying(const std::shared_ptr<kit::SoundPlayer>& player, bool)
{
    if (!m_background_queue || !player)
        return;
    std::weak_ptr<ZFAppDelegate> weak = weak_from_this();
    std::weak_ptr<kit::SoundPlayer> finished = player;
    m_background_queue->async([weak, finished] {
        auto self = weak.lock();
        auto done = finished.lock();
        if (!self || !done)
            return;
        std::shared_ptr<kit::SoundPlayer> dropped;
        std::lock_guard lock(self->m_sound_mutex);
        if (self->m_galactic_audio_player == done)
            dropped = std::exchange(self->m_galactic_audio_player, nullptr);
        else if (self->m_meteor_audio_player == done)
            dropped = std::exchange(self->m_meteor_audio_player, nullptr);
    });
}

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
