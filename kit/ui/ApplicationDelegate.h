/*
 * Declares the interface the application calls at each life-cycle step and on notification events.
 * Every method is virtual with a default that does nothing, so a delegate overrides only what it
 * needs. Both launch calls default to true, so launch() succeeds when neither is overridden.
 */
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>

namespace kit {

class Application;
struct Error;

enum class BackgroundFetchResult { NewData, NoData, Failed };

using LaunchOptions = nlohmann::json;

// What the application tells its delegate. Every call has a default that
// does nothing (the two launch calls answer true).
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;

    virtual bool willFinishLaunching(Application&, const LaunchOptions&) { return true; }
    virtual bool didFinishLaunching(Application&, const LaunchOptions&) { return true; }
    virtual void didBecomeActive(Application&) { }
    virtual void willResignActive(Application&) { }
    virtual void didEnterBackground(Application&) { }
    virtual void willEnterForeground(Application&) { }
    virtual void willTerminate(Application&) { }
    virtual void didReceiveMemoryWarning(Application&) { }

    // The default ignores the token; no code here passes one, as registration on the desktop only
    // fails.
    virtual void didRegisterForRemoteNotifications(Application&, const std::string& deviceToken) { (void)deviceToken; }
    virtual void didFailToRegisterForRemoteNotifications(Application&, const Error&) { }
    virtual void didReceiveRemoteNotification(Application&, const nlohmann::json& userInfo,
                                              std::function<void(BackgroundFetchResult)> completion)
    {
        (void)userInfo;
        // The default still completes with NoData, so a caller waiting on the completion gets an
        // answer; an empty completion is skipped.
        if (completion)
            completion(BackgroundFetchResult::NoData);
    }
};

} // namespace kit
