#pragma once

#include "kit/ui/ViewController.h"

#include <memory>
#include <string>

namespace kit {
class Control;
}
class ZFTitleLabel;

// The base of the content screens: an orange title label in the navigation
// bar and, on the first screen of a stack, the "⠺Menu" button that opens
// the side menu.
class ZFViewController : public kit::ViewController {
public:
    static constexpr const char* kMenuButtonTitle = "\u283AMenu";

    void showMenu(kit::Control& sender);
    // The navigation item's title view, made by viewDidLoad.
    std::shared_ptr<ZFTitleLabel> titleLabel();

    void willMoveToParentViewController(const std::shared_ptr<kit::ViewController>& parent) override;
    void didMoveToParentViewController(const std::shared_ptr<kit::ViewController>& parent) override;

protected:
    explicit ZFViewController(std::string nibName = {});
    void viewDidLoad() override;
};
