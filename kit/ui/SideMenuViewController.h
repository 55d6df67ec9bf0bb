#pragma once

#include "kit/graphics/Color.h"
#include "kit/graphics/Size.h"
#include "kit/ui/SideMenuViewControllerDelegate.h"
#include "kit/ui/ViewController.h"

#include <memory>

namespace kit {

class Control;
class Timer;
class View;

// A container with a content controller and a menu that lies beneath it at
// the left. Showing the menu shrinks the content and slides it to the right
// (its left strip of the screen stays covered by nothing), while the menu
// grows into place and fades in; a tap on the shrunken content, or a swipe
// to the left, hides the menu again. A horizontal drag anywhere moves the
// menu in or out with the finger when the pan gesture is on.
//
// The menu's view is in the view tree only while the menu shows, so a
// closed menu costs nothing to draw and gets no appearance calls.
class SideMenuViewController : public ViewController {
public:
    static constexpr double kDefaultAnimationDuration = 0.35;

    ~SideMenuViewController() override;

    static std::shared_ptr<SideMenuViewController> make(std::shared_ptr<ViewController> content,
                                                        std::shared_ptr<ViewController> leftMenu);

    std::shared_ptr<ViewController> contentViewController() const { return m_content; }
    // Replaces the content; animated, the new content fades in over the old.
    // Setting the current content again changes nothing.
    void setContentViewController(std::shared_ptr<ViewController> content, bool animated);
    std::shared_ptr<ViewController> leftMenuViewController() const { return m_menu; }

    void presentLeftMenuViewController();
    void hideMenuViewController(bool animated = true);
    bool isMenuVisible() const { return m_visible; }
    // Whether a show or hide is still moving.
    bool isAnimating() const { return m_animating; }

    std::weak_ptr<SideMenuViewControllerDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<SideMenuViewControllerDelegate> delegate) { m_delegate = std::move(delegate); }

    // How it moves.
    double animationDuration() const { return m_duration; }
    void setAnimationDuration(double seconds) { m_duration = seconds; }
    double contentViewScaleValue() const { return m_content_scale; }
    void setContentViewScaleValue(double scale) { m_content_scale = scale; }
    // Where the shrunken content's centre sits, past the container's right edge.
    double contentViewOffsetCenterX() const { return m_offset_center_x; }
    void setContentViewOffsetCenterX(double x) { m_offset_center_x = x; }
    bool isPanGestureEnabled() const { return m_pan_enabled; }
    void setPanGestureEnabled(bool enabled) { m_pan_enabled = enabled; }

    // The shadow the content casts on the menu.
    bool isContentViewShadowEnabled() const { return m_shadow_enabled; }
    void setContentViewShadowEnabled(bool enabled);
    const Color& contentViewShadowColor() const { return m_shadow_color; }
    void setContentViewShadowColor(const Color& color);
    const Size& contentViewShadowOffset() const { return m_shadow_offset; }
    void setContentViewShadowOffset(const Size& offset);
    double contentViewShadowOpacity() const { return m_shadow_opacity; }
    void setContentViewShadowOpacity(double opacity);
    double contentViewShadowRadius() const { return m_shadow_radius; }
    void setContentViewShadowRadius(double radius);

    // The status-bar style asked for while the menu shows (0: the default).
    int menuPreferredStatusBarStyle() const { return m_status_bar_style; }
    void setMenuPreferredStatusBarStyle(int style) { m_status_bar_style = style; }

    // The content decides whether the screen turns.
    bool shouldAutorotate() const override;
    InterfaceOrientationMask supportedInterfaceOrientations() const override;

    // The views, for snapshots and tests.
    std::shared_ptr<View> contentContainerView();
    std::shared_ptr<View> menuContainerView();

    // A drag starting this close to the window's left edge opens the menu
    // even over a view that scrolls sideways.
    static constexpr double kEdgePanWidth = 20;

    // For the container's own view: a horizontal drag.
    bool shouldBeginPan(const Point& start, const Point& now) const;
    void panBegan();
    void panMoved(double dx);
    // dx: from where the drag began; lastStep: the finger's latest move.
    void panEnded(double dx, double lastStep);
    // The container's view changed size.
    void viewDidResize();

    // The menu key opens and closes the menu, Cancel closes it; while it is
    // open the content beside it takes no keys.
    bool handleKeyCommand(KeyCommand command) override;

protected:
    SideMenuViewController() = default;
    void loadView() override;
    void willAnimateRotationToInterfaceOrientation(InterfaceOrientation orientation, double duration) override;
    // The open menu is in front of the content.
    std::shared_ptr<ViewController> frontChildViewController() const override { return m_visible ? m_menu : m_content; }

private:
    void attachContent(const std::shared_ptr<ViewController>& content);
    void prepareMenu();
    void prepareMenuAhead();
    void keepContentPicture();
    void applyProgress(double progress);
    // `announce`: tell the menu and the delegate when it gets there.
    void animateTo(bool visible, bool animated, bool announce = true);
    void finishShow();
    void finishHide();
    void applyShadow();
    void setContentInteraction(bool menuShows);
    std::shared_ptr<SideMenuViewControllerDelegate> liveDelegate() const { return m_delegate.lock(); }

    std::shared_ptr<ViewController> m_content;
    std::shared_ptr<ViewController> m_menu;
    std::weak_ptr<SideMenuViewControllerDelegate> m_delegate;
    std::shared_ptr<View> m_menu_container;
    std::shared_ptr<View> m_content_container;
    std::shared_ptr<Control> m_content_cover;
    std::shared_ptr<Timer> m_prepare_timer;

    double m_duration { kDefaultAnimationDuration };
    double m_content_scale { 0.7 };
    double m_offset_center_x { 30 };
    bool m_pan_enabled { true };
    bool m_shadow_enabled { false };
    Color m_shadow_color { Color::black() };
    Size m_shadow_offset { 0, 0 };
    double m_shadow_opacity { 0.4 };
    double m_shadow_radius { 8 };
    int m_status_bar_style { 0 };

    double m_progress { 0 }; // 0 closed, 1 open
    bool m_visible { false };
    bool m_animating { false };
    // The menu is in the tree (shown, or on its way in or out).
    bool m_menu_attached { false };
    // Where a drag started, as progress (0 closed, 1 open).
    double m_pan_start { 0 };
    bool m_panning { false };
    unsigned m_motion { 0 }; // tells a finished animation whether it is still the latest
};

} // namespace kit
