#pragma once

namespace kit {

class SideMenuViewController;
class ViewController;

// What a side-menu container tells about its menu. Every call has a default
// that does nothing.
class SideMenuViewControllerDelegate {
public:
    virtual ~SideMenuViewControllerDelegate() = default;
    virtual void willShowMenuViewController(SideMenuViewController&, ViewController& /*menu*/) { }
    virtual void didShowMenuViewController(SideMenuViewController&, ViewController& /*menu*/) { }
    virtual void willHideMenuViewController(SideMenuViewController&, ViewController& /*menu*/) { }
    virtual void didHideMenuViewController(SideMenuViewController&, ViewController& /*menu*/) { }
};

} // namespace kit
