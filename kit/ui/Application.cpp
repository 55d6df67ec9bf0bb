/*
 * Implements the single application object: a process-wide shared pointer that setShared fills and
 * a process-state reset clears, URL opening limited to http, https and mailto, status bar state,
 * and the life-cycle calls that move m_state between Inactive, Active and Background while telling
 * the delegate. The transitions call one another: becomeActive runs enterForeground when in
 * Background, and enterBackground and terminate run resignActive first. Each transition starts
 * with a guard that returns when the state already matches, so a repeated call reaches the
 * delegate no second time. After terminate, becomeActive and enterBackground do nothing. Windows
 * are held weakly and pruned when a window is added.
 */
#include "kit/ui/Application.h"

#include "kit/foundation/Clock.h"
#include "kit/foundation/Error.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/ProcessState.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/URL.h"
#include "kit/graphics/Image.h"
#include "kit/ui/MainThread.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

#include <QDesktopServices>
#include <QUrl>

#include <algorithm>

namespace kit {

namespace {

// The only owner held here; shared() returns null until setShared runs.
std::shared_ptr<Application> g_shared;

// Resetting process state in the Screens order drops this reference, so the next shared() returns
// null.
const ProcessStateReset g_reset_application { ResetOrder::Screens, [] { g_shared.reset(); } };

// Only these go to the desktop; anything else could start an arbitrary
// handler of the machine. The scheme is the one a browser would read.
bool isOpenable(const std::string& url)
{
    // Two checks must both pass: the scheme must be one of the three, and a strict parse of the
    // link text must be valid with a lowercased scheme equal to that one; a text whose parsed
    // scheme differs is refused.
    const auto scheme = browserLinkScheme(url);
    if (!scheme || (*scheme != "http" && *scheme != "https" && *scheme != "mailto"))
        return false;
    const QUrl parsed(QString::fromStdString(browserLinkText(url)), QUrl::StrictMode);
    return parsed.isValid() && parsed.scheme().toLower().toStdString() == *scheme;
}

} // namespace

std::shared_ptr<Application> Application::make()
{
    // Plain new, because the constructor is protected and std::make_shared cannot reach it.
    return std::shared_ptr<Application>(new Application());
}

std::shared_ptr<Application> Application::shared()
{
    return g_shared;
}

void Application::setShared(std::shared_ptr<Application> application)
{
    g_shared = std::move(application);
}

UserInterfaceIdiom Application::userInterfaceIdiom() const
{
    return Screen::main().idiom();
}

void Application::setStatusBarOrientation(InterfaceOrientation orientation, double duration)
{
    KIT_ASSERT_MAIN_THREAD();
    if (orientation == m_orientation)
        return;
    auto window = keyWindow();
    if (window) {
        // When the key window refuses the rotation, m_orientation keeps its old value, so
        // statusBarOrientation still matches what is shown.
        if (!window->rotateTo(orientation, duration))
            return;
    } else {
        // With no key window only the screen turns.
        Screen::main().setOrientation(orientation);
    }
    m_orientation = orientation;
}

void Application::setStatusBarHidden(bool hidden, StatusBarAnimation animation)
{
    // Stored before the equality check, so lastStatusBarAnimation reports the last call even when
    // nothing changed.
    m_status_bar_animation = animation;
    if (hidden == m_status_bar_hidden)
        return;
    m_status_bar_hidden = hidden;
    NotificationCenter::defaultCenter().post(kStatusBarHiddenDidChangeNotification);
    if (auto w = keyWindow())
        w->setNeedsRedraw();
}

bool Application::canOpenURL(const std::string& url) const
{
    return isOpenable(url);
}

bool Application::openURL(const std::string& url)
{
    if (!canOpenURL(url))
        return false;
    const std::string text = browserLinkText(url);
    // A replacement opener receives the link text, not the string the caller passed.
    if (m_opener)
        return m_opener(text);
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(text), QUrl::StrictMode));
}

void Application::registerForRemoteNotifications()
{
    std::weak_ptr<Application> weak = std::static_pointer_cast<Application>(shared_from_this());
    // The task holds only a weak pointer, so it does not keep the application alive; if the
    // application is gone or has no delegate by then, nothing is reported.
    RunLoop::main().post([weak] {
        auto self = weak.lock();
        if (!self || !self->m_delegate)
            return;
        // The failure always reaches the delegate later, on the main run loop, after
        // registerForRemoteNotifications has returned.
        Error error { "kit.Application", 3010, "Remote notifications are not available on this device." };
        self->m_delegate->didFailToRegisterForRemoteNotifications(*self, error);
    });
}

// --- life cycle ----------------------------------------------------------

bool Application::launch(const LaunchOptions& options)
{
    KIT_ASSERT_MAIN_THREAD();
    // Launching happens once; a second call returns true and calls no delegate method.
    if (m_launched)
        return true;
    m_launched = true;
    m_orientation = Screen::main().orientation();
    bool ok = true;
    if (m_delegate) {
        ok = m_delegate->willFinishLaunching(*this, options);
        // didFinishLaunching runs even when willFinishLaunching answered false; the result is true
        // only when both answer true.
        ok = m_delegate->didFinishLaunching(*this, options) && ok;
    }
    return ok;
}

void Application::becomeActive()
{
    if (m_state == ApplicationState::Active || m_terminated)
        return;
    // Coming from Background, the state first passes through Inactive with willEnterForeground,
    // then didBecomeActive follows.
    if (m_state == ApplicationState::Background)
        enterForeground();
    m_state = ApplicationState::Active;
    if (m_delegate)
        m_delegate->didBecomeActive(*this);
}

void Application::resignActive()
{
    if (m_state != ApplicationState::Active)
        return;
    if (m_delegate)
        m_delegate->willResignActive(*this);
    m_state = ApplicationState::Inactive;
}

void Application::enterBackground()
{
    if (m_state == ApplicationState::Background || m_terminated)
        return;
    // From Active the delegate gets willResignActive before didEnterBackground; from Inactive only
    // didEnterBackground.
    resignActive();
    m_state = ApplicationState::Background;
    if (m_delegate)
        m_delegate->didEnterBackground(*this);
}

void Application::enterForeground()
{
    if (m_state != ApplicationState::Background)
        return;
    m_state = ApplicationState::Inactive;
    if (m_delegate)
        m_delegate->willEnterForeground(*this);
}

void Application::terminate()
{
    if (m_terminated)
        return;
    // An active application resigns first, so the delegate gets willResignActive and then
    // willTerminate.
    resignActive();
    m_terminated = true;
    if (m_delegate)
        m_delegate->willTerminate(*this);
}

void Application::receiveMemoryWarning()
{
    KIT_ASSERT_MAIN_THREAD();
    if (m_delegate)
        m_delegate->didReceiveMemoryWarning(*this);
    // In order: the delegate, then the named image cache is emptied, then observers get the
    // notification.
    Image::clearNamedCache();
    NotificationCenter::defaultCenter().post(kMemoryWarningNotification);
}

void Application::shake()
{
    KIT_ASSERT_MAIN_THREAD();
    // Falls back from the first responder to the key window and then to the application, so a
    // shake always has a receiver.
    std::shared_ptr<Responder> first = Responder::firstResponder();
    if (!first)
        first = keyWindow();
    if (!first)
        first = shared_from_this();
    Event event(EventType::Motion, EventSubtype::MotionShake, clock().monotonic());
    first->motionBegan(EventSubtype::MotionShake, event);
    first->motionEnded(EventSubtype::MotionShake, event);
}

void Application::addWindow(const std::shared_ptr<Window>& window)
{
    // Expired entries are dropped here; a window added twice is kept twice.
    m_windows.erase(std::remove_if(m_windows.begin(), m_windows.end(), [](const auto& w) { return w.expired(); }),
                    m_windows.end());
    m_windows.push_back(window);
}

void Application::setKeyWindow(const std::shared_ptr<Window>& window)
{
    // Held weakly: keyWindow() returns null once the window is destroyed.
    m_key_window = window;
}

} // namespace kit
