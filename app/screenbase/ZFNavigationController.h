#pragma once

#include "app/screenbase/ZFMenuItemType.h"
#include "kit/ui/NavigationController.h"

#include <memory>
#include <string>

namespace kit {
class ImageView;
}

// The navigation stack of the content screens: white, with the bar's fonts
// and tints, and a small picture ("creep.png") that peeks out above the
// stack's top edge while only the first screen is on it. It does not turn
// while the space scene runs.
class ZFNavigationController : public kit::NavigationController {
public:
    static constexpr double kCreepFadeSeconds = 0.3;

    const std::shared_ptr<kit::ImageView>& creepView() const { return m_creep_view; }
    void setCreepView(std::shared_ptr<kit::ImageView> view) { m_creep_view = std::move(view); }
    ZFMenuItemType menuItemType() const { return m_menu_item_type; }
    void setMenuItemType(ZFMenuItemType type) { m_menu_item_type = type; }

    bool shouldAutorotate() const override;
    // Presents the settings screen modally over the stack's container.
    // Nothing calls it.
    void showSettings();

protected:
    explicit ZFNavigationController(std::string nibName = {});
    void initialize() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

private:
    std::shared_ptr<kit::ImageView> m_creep_view;
    ZFMenuItemType m_menu_item_type { 0 };
};
