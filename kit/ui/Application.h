#pragma once

#include "kit/ui/ApplicationDelegate.h"
#include "kit/ui/Orientation.h"
#include "kit/ui/Responder.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit {

class Window;

enum class ApplicationState { Active, Inactive, Background };
enum class StatusBarAnimation { None, Fade, Slide };

// Posted on the main thread when the status bar is shown or hidden: what
// reaches under it (the bars of navigation stacks) is laid out again.
inline constexpr const char* kStatusBarHiddenDidChangeNotification = "kit.StatusBarHiddenDidChange";

// Notification kinds the application registers for.
namespace NotificationType {
enum : unsigned { None = 0, Badge = 1, Sound = 2, Alert = 4 };
}

// The one application object. The application may subclass it (to take
// motion events such as a shake at the end of the responder chain) and
// installs it with setShared() before launch.
class Application : public Responder {
public:
    static std::shared_ptr<Application> make();
    static std::shared_ptr<Application> shared();
    static void setShared(std::shared_ptr<Application> application);

    std::shared_ptr<ApplicationDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) { m_delegate = std::move(delegate); }

    ApplicationState applicationState() const { return m_state; }
    UserInterfaceIdiom userInterfaceIdiom() const;

    InterfaceOrientation statusBarOrientation() const { return m_orientation; }
    // Sets the interface orientation: the screen, the key window and its
    // root controller follow (the rotation calls, with `duration`).
    void setStatusBarOrientation(InterfaceOrientation orientation, double duration = 0.3);
    bool isStatusBarHidden() const { return m_status_bar_hidden; }
    void setStatusBarHidden(bool hidden, StatusBarAnimation animation = StatusBarAnimation::None);
    StatusBarAnimation lastStatusBarAnimation() const { return m_status_bar_animation; }

    std::shared_ptr<Window> keyWindow() const { return m_key_window.lock(); }
    const std::vector<std::weak_ptr<Window>>& windows() const { return m_windows; }

    // Hands http, https and mailto URLs to the desktop's handler; other
    // schemes (and the application's own) are refused.
    bool canOpenURL(const std::string& url) const;
    bool openURL(const std::string& url);
    // The desktop opener; tests replace it to see what would be opened.
    void setURLOpener(std::function<bool(const std::string&)> opener) { m_opener = std::move(opener); }

    void registerUserNotificationSettings(unsigned types) { m_notification_types = types; }
    unsigned registeredNotificationTypes() const { return m_notification_types; }
    // There is no push service on the desktop: registration fails, told to
    // the delegate on the main queue.
    void registerForRemoteNotifications();
    int applicationIconBadgeNumber() const { return m_badge; }
    void setApplicationIconBadgeNumber(int n) { m_badge = n; }

    std::shared_ptr<Responder> nextResponder() const override { return nullptr; }

    // Life cycle, driven by the presenter or the test harness. Each makes
    // the state change and tells the delegate in the platform's order.
    bool launch(const LaunchOptions& options = {});
    void becomeActive();
    void resignActive();
    void enterBackground(); // resigns active first when active
    void enterForeground();
    void terminate();
    void receiveMemoryWarning();
    // A device shake: motionBegan then motionEnded along the responder
    // chain from the first responder (else the key window) to here.
    void shake();

    // For Window.
    void addWindow(const std::shared_ptr<Window>& window);
    void setKeyWindow(const std::shared_ptr<Window>& window);

protected:
    Application() = default;

private:
    std::shared_ptr<ApplicationDelegate> m_delegate;
    ApplicationState m_state { ApplicationState::Inactive };
    InterfaceOrientation m_orientation { InterfaceOrientation::Portrait };
    bool m_status_bar_hidden { false };
    StatusBarAnimation m_status_bar_animation { StatusBarAnimation::None };
    std::weak_ptr<Window> m_key_window;
    std::vector<std::weak_ptr<Window>> m_windows;
    std::function<bool(const std::string&)> m_opener;
    unsigned m_notification_types { 0 };
    int m_badge { 0 };
    bool m_launched { false };
    bool m_terminated { false };
};

} // namespace kit
