#pragma once

#include "app/screenbase/ZFMenuItemType.h"

#include <memory>

class MediaItem;
class ZFNavigationController;
namespace kit {
class NavigationController;
class ViewController;
class Window;
}

// What a screen may ask of the application above it: the window, the
// stacks of the content screens, the menu, the random comic, the comic
// viewer, the space scene's state, the trembling window and the settings
// screen. The application's delegate answers; screens find it through the
// shared application object and never name it, so that only the top of the
// application knows every screen. Main thread only.
class ZFScreenHost {
public:
    virtual ~ZFScreenHost() = default;

    // The delegate of the shared application object, if it is a host.
    static std::shared_ptr<ZFScreenHost> fromApplication();

    virtual const std::shared_ptr<kit::Window>& window() const = 0;
    virtual std::shared_ptr<ZFNavigationController> viewControllerForItem(ZFMenuItemType item) const = 0;
    virtual void showNavigationMenu() = 0;
    // Random comic (shake, the viewer's random button).
    virtual void chooseRandom() = 0;
    // Opens `comic` in the comic viewer of the comics screen, over `stack`.
    virtual void showComic(const std::shared_ptr<MediaItem>& comic,
                           const std::shared_ptr<kit::NavigationController>& stack, bool animated) = 0;
    virtual bool galacticModeActive() const = 0;
    virtual bool seizureModeEnabled() const = 0;
    virtual void enableSeizureMode() = 0;
    virtual void disableSeizureMode() = 0;
    // A new settings screen, for a stack to present.
    virtual std::shared_ptr<kit::ViewController> makeSettingsScreen() const = 0;
};
