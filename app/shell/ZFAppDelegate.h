#pragma once

#include "app/screenbase/ZFScreenHost.h"
#include "kit/audio/SoundPlayerDelegate.h"
#include "kit/foundation/DispatchQueue.h"
#include "kit/foundation/Error.h"
#include "kit/foundation/Timer.h"
#include "kit/store/Store.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/ApplicationDelegate.h"
#include "kit/ui/SideMenuViewControllerDelegate.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kit {
class AlertView;
class ImageView;
class SideMenuViewController;
class ViewController;
class Window;
}

class EAGLView;
class ZFMenuViewController;
class ZFNavigationController;
namespace kit {
class SoundPlayer;
}

inline constexpr const char* kCurrentNoticeKey = "CURRENT_QMB_NOTIFICATION";
inline constexpr const char* kLastRespondedNoticeKey = "LAST_RESPONDED_QMB_NOTIFICATION";
inline constexpr const char* kNoticeErrorDomain = "QMBDomain";

// The application's delegate: opens the store, builds the screen tree once
// (the side menu, the five content stacks, the window and the container
// that holds them), registers with the outside services and answers the
// life-cycle events. It also switches between the five content screens.
// Screens reach it as their host (ZFScreenHost) through the shared
// application object. Main thread only.
class ZFAppDelegate : public kit::ApplicationDelegate,
                      public ZFScreenHost,
                      public kit::SideMenuViewControllerDelegate,
                      public kit::AlertViewDelegate,
                      public kit::SoundPlayerDelegate,
                      public std::enable_shared_from_this<ZFAppDelegate> {
public:
    ZFAppDelegate() = default;
    ~ZFAppDelegate() override;

    // The delegate of the shared application object, if it is one of these.
    static std::shared_ptr<ZFAppDelegate> fromApplication();

    // Application life cycle.
    bool willFinishLaunching(kit::Application& application, const kit::LaunchOptions& options) override;
    bool didFinishLaunching(kit::Application& application, const kit::LaunchOptions& options) override;
    void didBecomeActive(kit::Application& application) override;
    void didEnterBackground(kit::Application& application) override;
    // Writes a favourite or read mark still waiting for the store's lock.
    void willTerminate(kit::Application& application) override;
    // The store was found damaged while running and replaced: the reader is
    // told what was kept, every stack goes back to its first screen, and the
    // feeds fill the new store.
    void storeWasReplaced(const kit::store::Store::Replacement& replacement);
    // How long after the launch the whole store is read through.
    static constexpr double kWholeStoreCheckDelay = 2.0;
    void didRegisterForRemoteNotifications(kit::Application& application, const std::string& deviceToken) override;
    // A push refreshes the server notices; the payload is not read.
    void didReceiveRemoteNotification(kit::Application& application, const nlohmann::json& userInfo,
                                      std::function<void(kit::BackgroundFetchResult)> completion) override;

    // Side-menu container.
    void willShowMenuViewController(kit::SideMenuViewController& sideMenu, kit::ViewController& menu) override;
    void didHideMenuViewController(kit::SideMenuViewController& sideMenu, kit::ViewController& menu) override;

    // Screen switching.
    std::shared_ptr<ZFNavigationController> viewControllerForItem(ZFMenuItemType item) const override;
    void switchToControllerForItem(ZFMenuItemType item, bool animated);
    void showNavigationMenu() override;
    void showComic(const std::shared_ptr<MediaItem>& comic, const std::shared_ptr<kit::NavigationController>& stack,
                   bool animated) override;
    std::shared_ptr<kit::ViewController> makeSettingsScreen() const override;

    // Server notices: fetch the notice list (one fetch at a time for the
    // whole process; the completion runs once, on the main thread) and show
    // the current notice once, until the user has answered it.
    using NoticeCompletion = std::function<void(bool isNew, std::optional<kit::Error>)>;
    void updateCurrentQMBNotificationWithCompletion(NoticeCompletion completion);
    void displayNewQMBNotificationIfNeeded();
    void didDismissWithButtonIndex(kit::AlertView& alertView, long buttonIndex) override;

    // Trembling window: on exactly while its timer is set.
    void enableSeizureMode() override;
    void disableSeizureMode() override;
    void seizureModeTick();
    bool seizureModeEnabled() const override { return m_seizure_timer != nullptr; }

    // Random comic (shake, the viewer's random button).
    void chooseRandom() override;

    // --- Space scene (the dramatic reveal of a random comic) --------------
    // Running exactly while its timer is set: from the start until the
    // restore begins. Rotation and random requests are refused meanwhile.
    bool galacticModeActive() const override { return m_galactic_timer != nullptr; }
    // Plays the scene over the shield view, which must already show its
    // snapshot in the window.
    void startGalacticTransformation();
    // The scene's 0.01 s step: spin, then the meteor's flight, then the end.
    void galacticModeTick();
    // Ends the scene: the shield turns back to full size over 5 s (0 s when
    // not animated), then everything the scene added goes.
    void disableGalacticModeAnimated(bool animated);
    // Stops the space scene's particle view when there is one.
    void stopParticleAnimation();
    // With the dramatic setting on, has the particle renderer made ahead of
    // the next scene, off the main thread.
    void prepareSpaceScene() override;

    // The scene's state, once for the process (reset at every teardown).
    struct GalacticSceneState {
        double galacticScale { 1.0 };
        double galacticAngle { 0.0 };
        // Seconds of kit::clock()'s wall time; negative until the meteor flies.
        double meteorEndTime { -1.0 };
        // The largest float in both means no meteor.
        float meteorX { std::numeric_limits<float>::max() };
        float meteorY { std::numeric_limits<float>::max() };
    };
    static GalacticSceneState galacticSceneState();

    // The sound players' delegate. Finished players are dropped on the
    // background queue.
    void audioPlayerDidFinishPlaying(const std::shared_ptr<kit::SoundPlayer>& player, bool successfully) override;
    void audioPlayerBeginInterruption(const std::shared_ptr<kit::SoundPlayer>& player) override;
    void audioPlayerEndInterruption(const std::shared_ptr<kit::SoundPlayer>& player, unsigned long options) override;

    const std::shared_ptr<EAGLView>& eaglView() const { return m_eagl_view; }
    void setEaglView(std::shared_ptr<EAGLView> view) { m_eagl_view = std::move(view); }
    // Shared with the background queue, so read and written under a lock;
    // the getters hand out a reference of their own.
    std::shared_ptr<kit::SoundPlayer> galacticAudioPlayer() const;
    void setGalacticAudioPlayer(std::shared_ptr<kit::SoundPlayer> player);
    std::shared_ptr<kit::SoundPlayer> meteorAudioPlayer() const;
    void setMeteorAudioPlayer(std::shared_ptr<kit::SoundPlayer> player);
    const std::shared_ptr<kit::ImageView>& dudeView() const { return m_dude_view; }
    void setDudeView(std::shared_ptr<kit::ImageView> view) { m_dude_view = std::move(view); }
    const std::shared_ptr<kit::ImageView>& spaceGuysView() const { return m_space_guys_view; }
    void setSpaceGuysView(std::shared_ptr<kit::ImageView> view) { m_space_guys_view = std::move(view); }
    const std::shared_ptr<kit::ImageView>& moonView() const { return m_moon_view; }
    void setMoonView(std::shared_ptr<kit::ImageView> view) { m_moon_view = std::move(view); }
    const std::shared_ptr<kit::ImageView>& standingView() const { return m_standing_view; }
    void setStandingView(std::shared_ptr<kit::ImageView> view) { m_standing_view = std::move(view); }

    // Properties.
    const std::shared_ptr<kit::Window>& window() const override { return m_window; }
    const std::shared_ptr<kit::SideMenuViewController>& sideMenuViewController() const { return m_side_menu; }
    const std::shared_ptr<ZFNavigationController>& dashboardController() const { return m_dashboard; }
    const std::shared_ptr<ZFNavigationController>& comicsController() const { return m_comics; }
    const std::shared_ptr<ZFNavigationController>& shortsController() const { return m_shorts; }
    const std::shared_ptr<ZFNavigationController>& newsController() const { return m_news; }
    const std::shared_ptr<ZFNavigationController>& aboutController() const { return m_about; }
    const std::shared_ptr<ZFMenuViewController>& menuController() const { return m_menu; }
    const std::shared_ptr<kit::Timer>& seizureTimer() const { return m_seizure_timer; }
    void setSeizureTimer(std::shared_ptr<kit::Timer> timer) { m_seizure_timer = std::move(timer); }
    const std::shared_ptr<kit::Timer>& galacticTimer() const { return m_galactic_timer; }
    void setGalacticTimer(std::shared_ptr<kit::Timer> timer) { m_galactic_timer = std::move(timer); }
    const std::shared_ptr<kit::ImageView>& shieldView() const { return m_shield_view; }
    void setShieldView(std::shared_ptr<kit::ImageView> view) { m_shield_view = std::move(view); }
    const std::shared_ptr<kit::AlertView>& currentQMBNotificationAlertView() const { return m_notice_alert; }
    void setCurrentQMBNotificationAlertView(std::shared_ptr<kit::AlertView> alert)
    {
        m_notice_alert = std::move(alert);
    }
    const std::optional<nlohmann::json>& currentQMBNotification() const { return m_notice; }
    void setCurrentQMBNotification(std::optional<nlohmann::json> notice) { m_notice = std::move(notice); }
    // The serial queue the space scene's sounds are made on.
    const std::shared_ptr<kit::DispatchQueue>& backgroundQueue() const { return m_background_queue; }

private:
    void setUpServiceClients(kit::Application& application);
    // The space scene's teardown: everything the scene added goes and the
    // scene state is reset. `hideShield` is false when a new scene, which
    // shows the shield again, cuts a restore short.
    void finishGalacticTeardown(bool hideShield);
    void showComicViewerControls(bool permanent);
    void noticeListCompletion(const std::optional<nlohmann::json>& object, const std::optional<kit::Error>& error,
                              const NoticeCompletion& completion);

    std::shared_ptr<kit::DispatchQueue> m_background_queue;
    std::shared_ptr<kit::SideMenuViewController> m_side_menu;
    std::shared_ptr<ZFNavigationController> m_dashboard;
    std::shared_ptr<ZFNavigationController> m_comics;
    std::shared_ptr<ZFNavigationController> m_shorts;
    std::shared_ptr<ZFNavigationController> m_news;
    std::shared_ptr<ZFNavigationController> m_about;
    std::shared_ptr<ZFMenuViewController> m_menu;
    std::shared_ptr<kit::Timer> m_seizure_timer;
    std::shared_ptr<kit::Timer> m_galactic_timer;
    std::shared_ptr<kit::ImageView> m_shield_view;
    std::shared_ptr<EAGLView> m_eagl_view;
    std::shared_ptr<kit::ImageView> m_dude_view;
    std::shared_ptr<kit::ImageView> m_space_guys_view;
    std::shared_ptr<kit::ImageView> m_moon_view;
    std::shared_ptr<kit::ImageView> m_standing_view;
    mutable std::mutex m_sound_mutex;
    std::shared_ptr<kit::SoundPlayer> m_galactic_audio_player;
    std::shared_ptr<kit::SoundPlayer> m_meteor_audio_player;
    // Counts scenes, so that a restore's teardown that ends late never
    // acts on a newer scene's views; and whether one is still pending.
    unsigned m_galactic_generation { 0 };
    bool m_galactic_teardown_pending { false };
    std::shared_ptr<kit::AlertView> m_notice_alert;
    std::optional<nlohmann::json> m_notice;
    // The notice the alert on screen shows: its answer belongs to it even
    // when a later fetch has replaced the current notice meanwhile.
    std::optional<nlohmann::json> m_alert_notice;
    std::shared_ptr<kit::Window> m_window;
    std::shared_ptr<kit::Timer> m_store_check_timer;
};
