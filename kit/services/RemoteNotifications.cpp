/*
 * Supplies the desktop's push device token as 32 random bytes kept in the config directory, and
 * reports it to the application's delegate on the main queue as a successful registration.
 */
#include "kit/services/RemoteNotifications.h"

#include "kit/foundation/DispatchQueue.h"
#include "kit/foundation/Paths.h"
#include "kit/services/PersistentIdentifier.h"
#include "kit/ui/Application.h"

namespace kit {

std::filesystem::path RemoteNotifications::tokenFile()
{
    return paths::appConfigDir() / "device-token";
}

std::string RemoteNotifications::deviceToken()
{
    // loadOrCreate yields 64 hex digits, and fromHex turns them back into the 32 raw bytes.
    return PersistentIdentifier::fromHex(PersistentIdentifier::loadOrCreate(tokenFile(), 32));
}

void RemoteNotifications::registerForRemoteNotifications(const std::shared_ptr<Application>& application)
{
    // The queued task holds only a weak reference, so it does not keep the application alive; if
    // the application is gone or has no delegate, the call is dropped.
    std::weak_ptr<Application> weak = application;
    DispatchQueue::main()->async([weak] {
        auto app = weak.lock();
        if (!app || !app->delegate())
            return;
        app->delegate()->didRegisterForRemoteNotifications(*app, deviceToken());
    });
}

} // namespace kit
