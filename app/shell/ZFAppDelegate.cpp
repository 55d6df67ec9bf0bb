/*
 * Runs the application's shell. At launch it sets up the auto-migrating store, builds the side
 * menu and the five navigation stacks once, puts them in the window, and configures the backend,
 * support desk and push clients. Life-cycle events refresh the feeds and server notices, stop the
 * particle view, and save and close the store. The side menu shows one stack at a time, chosen
 * through viewControllerForItem. The trembling window is a timer that gives the window a random
 * transform on each tick. Callbacks that can outlive a call hold the delegate weakly and do
 * nothing once it is gone.
 */
#include "app/shell/ZFAppDelegate.h"

#include "app/about/ZFAboutViewController.h"
#include "app/comics/ZFComicsViewController.h"
#include "app/dashboard/ZFDashboardViewController.h"
#include "app/effects/ES1Renderer.h"
#include "app/effects/ZFSeizureMode.h"
#include "app/feeds/ZFFeedManager.h"
#include "app/model/ItemModel.h"
#include "app/news/ZFNewsViewController.h"
#include "app/screenbase/ZFInterfaceClasses.h"
#include "app/screenbase/ZFNavigationController.h"
#include "app/screenbase/ZFVulgarMode.h"
#include "app/settings/ZFSettingsViewController.h"
#include "app/shell/ZFMenuViewController.h"
#include "app/shell/ZFStoreReport.h"
#include "app/shorts/ZFShortsViewController.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/ProcessState.h"
#include "kit/foundation/Random.h"
#include "kit/services/BackendClient.h"
#include "kit/services/RemoteNotifications.h"
#include "kit/store/Store.h"
#include "kit/supportdesk/SupportDeskClient.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/Screen.h"
#include "kit/ui/SideMenuViewController.h"
#include "kit/ui/Window.h"

namespace {

// Makes a screen of type T from the named interface file and wraps it as the root of a new
// ZFNavigationController.
template<typename T>
std::shared_ptr<ZFNavigationController> makeStack(const char* interfaceFile)
{
    auto root = kit::ViewController::make<T>(std::string(interfaceFile));
    return kit::NavigationController::withRoot<ZFNavigationController>(root);
}

} // namespace

ZFAppDelegate::~ZFAppDelegate()
{
    // A particle renderer may still be in the making for the next scene;
    // the GL driver must not be torn down under it at exit.
    ES1Renderer::finishWork();
}

// Returns nullptr when there is no shared application or when its delegate is of another type.
std::shared_ptr<ZFAppDelegate> ZFAppDelegate::fromApplication()
{
    auto app = kit::Application::shared();
    return app ? std::dynamic_pointer_cast<ZFAppDelegate>(app->delegate()) : nullptr;
}

// --- launch ----------------------------------------------------------------

bool ZFAppDelegate::willFinishLaunching(kit::Application&, const kit::LaunchOptions&)
{
    kit::store::Store::setLoggingEnabled(false);
    // The store is set up here, one launch step before didFinishLaunching builds the screens that
    // read it.
    kit::store::Store::setupAutoMigratingStore(makeItemModel(), "Zorvane.sqlite");
    std::weak_ptr<ZFAppDelegate> weak = weak_from_this();
    // The handler holds the delegate weakly, so the store's callback neither keeps it alive nor
    // calls into a destroyed one.
    kit::store::Store::setReplacementHandler([weak](const kit::store::Store::Replacement& replacement) {
        if (auto self = weak.lock())
            self->storeWasReplaced(replacement);
    });
    return true;
}

void ZFAppDelegate::storeWasReplaced(const kit::store::Store::Replacement& replacement)
{
    // The report is built before the stacks are popped, and the loop skips any stack that has not
    // been made yet.
    const ZFStoreReport report = ZFReportReplacedStore(replacement);
    // What the pushed screens showed was read from the damaged store.
    for (const auto& stack : { m_dashboard, m_comics, m_shorts, m_news, m_about })
        if (stack)
            stack->popToRootViewController(false);
    // The reader sees the report's title and message with a single OK button.
    kit::AlertView::make(report.title, report.message, {}, std::string("OK"))->show();
    ZFFeedManager::sharedManager()->getData();
}

bool ZFAppDelegate::didFinishLaunching(kit::Application& application, const kit::LaunchOptions&)
{
    // Interface classes are registered before any screen below is made from its interface file.
    ZFInterfaceClasses::registerAll();
    // The serial queue is named from the reverse domain plus ".background".
    m_background_queue = kit::DispatchQueue::createSerial(std::string(kit::kReverseDomain) + ".background");

    // Vulgarity is loaded before any screen is built.
    ZFVulgarMode::loadVulgarity();

    // Each stack is made once and kept. Switching only swaps which one is shown, so a stack keeps
    // its pushed screens across switches.
    m_menu = kit::ViewController::make<ZFMenuViewController>();
    m_dashboard = makeStack<ZFDashboardViewController>("ZFDashboardViewController-iPhone");
    m_comics = makeStack<ZFComicsViewController>("ZFComicsViewController");
    m_shorts = makeStack<ZFShortsViewController>("ZFShortsViewController");
    m_news = makeStack<ZFNewsViewController>("ZFNewsViewController");
    m_about = makeStack<ZFAboutViewController>("ZFAboutViewController");

    m_window = kit::Window::make(kit::Screen::main().bounds());
    m_window->setBackgroundColor(kit::Color::white());

    // The dashboard stack is the first content. This needs the stacks built above, since an unmade
    // one would come back as nullptr.
    m_side_menu = kit::SideMenuViewController::make(viewControllerForItem(ZFMenuItemDashboard), m_menu);
    m_side_menu->view()->setBackgroundColor(kit::Color::white());
    m_side_menu->setMenuPreferredStatusBarStyle(0);
    m_side_menu->setDelegate(weak_from_this());
    m_side_menu->setContentViewShadowColor(kit::Color::black());
    m_side_menu->setContentViewShadowOffset({ 0, 0 });
    m_side_menu->setContentViewShadowOpacity(0.6);
    m_side_menu->setContentViewShadowRadius(12);
    m_side_menu->setContentViewShadowEnabled(true);
    m_side_menu->setPanGestureEnabled(true);

    // The root is set before the window is made key and visible, and the store-report alert comes
    // after, so it shows over the window.
    m_window->setRootViewController(m_side_menu);
    m_window->makeKeyAndVisible();

    // A store that is not the reader's own as it was: say so, over the window.
    if (auto report = ZFCheckStoreAfterLaunch())
        kit::AlertView::make(report->title, report->message, {}, std::string("OK"))->show();

    // Service clients and the space scene's preparation come after the window is up.
    // prepareSpaceScene acts only when the dramatic setting is on.
    setUpServiceClients(application);
    prepareSpaceScene();
    // The rest of the store is read through once the window is up, off the
    // main thread: damage anywhere is found in the first run after it
    // happened, not only where a screen reads.
    m_store_check_timer = kit::Timer::scheduled(kWholeStoreCheckDelay, false,
                                                [](kit::Timer&) { kit::store::Store::checkWholeStoreInBackground(); });
    return true;
}

// The mobile backend, the support desk and push registration. Their keys
// and hosts belong to the deployment and come from the settings file;
// missing ones leave a client unconfigured, and it then fails quietly.
void ZFAppDelegate::setUpServiceClients(kit::Application& application)
{
    const kit::InfoDictionary& info = kit::Bundle::main().infoDictionary();
    // Keys and hosts come from the bundle's info dictionary.
    kit::BackendClient::shared()->configureFromSettings(info);

    kit::SupportDeskConfiguration desk = kit::SupportDeskConfiguration::fromSettings(info);
    // Anonymous feedback replaces whatever feedback type the settings file gave.
    desk.feedbackType = kit::SupportDeskConfiguration::FeedbackTypeAnonymous;
    kit::SupportDeskClient::installWithConfiguration(desk);

    // Badge, sound and alert permissions are requested before registering for remote
    // notifications.
    application.registerUserNotificationSettings(kit::NotificationType::Badge | kit::NotificationType::Sound
                                                 | kit::NotificationType::Alert);
    // The desktop has no push service; this gives the device its kept token.
    kit::RemoteNotifications::registerForRemoteNotifications(
        std::static_pointer_cast<kit::Application>(application.shared_from_this()));
}

void ZFAppDelegate::didRegisterForRemoteNotifications(kit::Application&, const std::string& deviceToken)
{
    auto backend = kit::BackendClient::shared();
    // The token is kept on the backend client and on the current installation, which is then saved
    // in the background.
    backend->storeDeviceToken(deviceToken);
    auto installation = backend->currentInstallation();
    installation->setDeviceTokenFromData(deviceToken);
    installation->saveInBackground();
    backend->subscribeToChannelInBackground("");
}

// --- life cycle --------------------------------------------------------------

void ZFAppDelegate::didBecomeActive(kit::Application&)
{
    // The unread count is refreshed and its result is dropped.
    kit::SupportDeskClient::shared()->refreshUnreadCount([](int, std::optional<kit::Error>) {});
    ZFFeedManager::sharedManager()->getData();
    // The notice already held is shown first. The refresh below may bring a new one, which is then
    // shown from its completion.
    displayNewQMBNotificationIfNeeded();
    std::weak_ptr<ZFAppDelegate> weak = weak_from_this();
    updateCurrentQMBNotificationWithCompletion([weak](bool, std::optional<kit::Error>) {
        if (auto self = weak.lock())
            self->displayNewQMBNotificationIfNeeded();
    });
}

void ZFAppDelegate::didEnterBackground(kit::Application&)
{
    // The particle view stops drawing while the app is in the background.
    stopParticleAnimation();
}

void ZFAppDelegate::willTerminate(kit::Application&)
{
    // If the store was never set up, there is nothing to save or close.
    if (!kit::store::Store::isSetUp())
        return;
    // Saves only when there are pending changes, and waits so the write ends before the process
    // does.
    if (auto context = kit::store::Store::defaultContext(); context && context->hasChanges())
        kit::store::Store::saveToPersistentStoreAndWait(context);
    // The store ends in order: the next launch need not read it through.
    if (auto store = kit::store::Store::persistentStore())
        store->closeCleanly();
}

// --- side menu -----------------------------------------------------------------

void ZFAppDelegate::willShowMenuViewController(kit::SideMenuViewController&, kit::ViewController& menu)
{
    // Only the app's own menu type is animated and reloaded; any other menu controller is ignored.
    if (auto m = dynamic_cast<ZFMenuViewController*>(&menu)) {
        m->startAnimation();
        m->reloadMenu();
    }
}

void ZFAppDelegate::didHideMenuViewController(kit::SideMenuViewController&, kit::ViewController& menu)
{
    if (auto m = dynamic_cast<ZFMenuViewController*>(&menu))
        m->stopAnimation();
}

// --- screen switching ------------------------------------------------------------

std::shared_ptr<ZFNavigationController> ZFAppDelegate::viewControllerForItem(ZFMenuItemType item) const
{
    // An unknown item gives nullptr.
    switch (item) {
    case ZFMenuItemDashboard: return m_dashboard;
    case ZFMenuItemNews: return m_news;
    case ZFMenuItemComics: return m_comics;
    case ZFMenuItemShorts: return m_shorts;
    case ZFMenuItemAbout: return m_about;
    default: return nullptr;
    }
}

void ZFAppDelegate::switchToControllerForItem(ZFMenuItemType item, bool animated)
{
    if (!m_side_menu)
        return;
    // With no stack for the item, the current content stays, but the menu is still hidden.
    if (auto stack = viewControllerForItem(item))
        m_side_menu->setContentViewController(stack, animated);
    m_side_menu->hideMenuViewController(animated);
}

void ZFAppDelegate::showNavigationMenu()
{
    if (m_side_menu)
        m_side_menu->presentLeftMenuViewController();
}

void ZFAppDelegate::showComic(const std::shared_ptr<MediaItem>& comic,
                              const std::shared_ptr<kit::NavigationController>& stack, bool animated)
{
    // The comics stack's root is the comics screen. An empty stack or a root of another type
    // leaves the call a no-op.
    if (!m_comics || m_comics->viewControllers().empty())
        return;
    if (auto comics = std::dynamic_pointer_cast<ZFComicsViewController>(m_comics->viewControllers().front()))
        comics->showComic(comic, stack, animated);
}

std::shared_ptr<kit::ViewController> ZFAppDelegate::makeSettingsScreen() const
{
    // Each call makes a new settings screen from its interface file.
    return kit::ViewController::make<ZFSettingsViewController>("ZFSettingsViewController");
}

// --- trembling window ---------------------------------------------------------------

// A second call while on keeps the one timer that runs.
void ZFAppDelegate::enableSeizureMode()
{
    if (m_seizure_timer)
        return;
    std::weak_ptr<ZFAppDelegate> weak = weak_from_this();
    // ZFSeizureMode makes and schedules the timer. The weak capture keeps the timer from holding
    // the delegate alive.
    m_seizure_timer = ZFSeizureMode::makeScheduledTimer([weak] {
        if (auto self = weak.lock())
            self->seizureModeTick();
    });
}

void ZFAppDelegate::disableSeizureMode()
{
    // Invalidating stops further ticks. Clearing the pointer makes seizureModeEnabled false and
    // lets a later enable start again.
    if (m_seizure_timer)
        m_seizure_timer->invalidate();
    m_seizure_timer = nullptr;
    // The identity transform puts the window back where it was.
    if (m_window)
        m_window->setTransform(kit::AffineTransform::identity());
}

void ZFAppDelegate::seizureModeTick()
{
    if (m_window)
        m_window->setTransform(ZFSeizureMode::transformForRandom(kit::random32()));
}
