#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace kit {

class Application;

// Push registration on the desktop. There is no push service to hand out a
// device token, so the token is 32 random bytes made on the first launch and
// kept, which gives the backend the same device on every launch.
class RemoteNotifications {
public:
    // The raw 32 bytes, from <config dir>/device-token.
    static std::string deviceToken();

    // In place of the application's own registration (which has no push
    // service to ask): tells the application's delegate, on the main queue,
    // that registration succeeded with deviceToken().
    static void registerForRemoteNotifications(const std::shared_ptr<Application>& application);

    static std::filesystem::path tokenFile();
};

} // namespace kit
