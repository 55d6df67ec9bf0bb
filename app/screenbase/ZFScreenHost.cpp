/*
 * Finds the screen host by casting the shared application's delegate; it gives null when there is
 * no application or the delegate is not a host.
 */
#include "app/screenbase/ZFScreenHost.h"

#include "kit/ui/Application.h"

std::shared_ptr<ZFScreenHost> ZFScreenHost::fromApplication()
{
    auto app = kit::Application::shared();
    return app ? std::dynamic_pointer_cast<ZFScreenHost>(app->delegate()) : nullptr;
}
