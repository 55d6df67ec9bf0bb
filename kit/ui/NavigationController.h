#pragma once

#include "kit/foundation/NotificationCenter.h"
#include "kit/ui/ViewController.h"

#include <functional>
#include <memory>
#include <vector>

namespace kit {

class NavigationBar;
class View;

// A stack of controllers with a bar on top. Pushing slides the new
// controller's view in from the right over kTransitionDuration seconds (on
// the run loop's clock); popping slides it back out. Without animation the
// change is made at once. The stack's own view holds the bar and, below
// it, a clipping container for the top controller's view.
class NavigationController : public ViewController {
public:
    static constexpr double kTransitionDuration = 0.35;

    // Makes a T, then puts `root` on its stack.
    template<typename T = NavigationController, typename... Args>
    static std::shared_ptr<T> withRoot(std::shared_ptr<ViewController> root, Args&&... args)
    {
        auto stack = ViewController::make<T>(std::forward<Args>(args)...);
        stack->setViewControllers({ std::move(root) }, false);
        return stack;
    }

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return m_stack; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated);
    // A controller already on a stack, or already presented, is refused.
    bool pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    // Nothing is popped from a stack of one.
    std::shared_ptr<ViewController> popViewController(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToViewController(const std::shared_ptr<ViewController>& controller,
                                                                     bool animated);
    std::shared_ptr<ViewController> topViewController() const;
    // The top controller, or what it presents.
    std::shared_ptr<ViewController> visibleViewController() const;

    std::shared_ptr<NavigationBar> navigationBar();
    bool isNavigationBarHidden() const { return m_bar_hidden; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    // Where the top controller's view lives: below the bar, or under it
    // (the whole stack) while the top controller extends under a
    // translucent bar, so its content shows through the bar and fills the
    // screen when the bar fades out.
    std::shared_ptr<View> containerView();
    bool extendsUnderBar(const ViewController& controller) const;
    void setExtendsUnderBar(const std::shared_ptr<ViewController>& controller, bool extends);
    bool isInTransition() const { return static_cast<bool>(m_finish_transition); }

    // Places the bar and the container for the view's size (also run by
    // the stack's view on every layout pass).
    void layoutStack();

    // Cancel (Escape, the back keys) pops the top controller, as the bar's
    // back button does.
    bool handleKeyCommand(KeyCommand command) override;

protected:
    explicit NavigationController(std::string nibName = {});
    void initialize() override;
    void loadView() override;
    std::shared_ptr<ViewController> frontChildViewController() const override { return topViewController(); }
    bool keyScopeHoldsFrontChild() const override { return true; }

private:
    enum class Motion { None, Push, Pop };
    void transition(const std::shared_ptr<ViewController>& from, const std::shared_ptr<ViewController>& to,
                    Motion motion, bool animated, std::vector<std::shared_ptr<ViewController>> leaving,
                    std::vector<std::shared_ptr<ViewController>> arriving);
    void completeTransition();
    void syncBarItems();
    void installTopView();
    bool isOnScreen() const;
    double barHeight() const;

    std::vector<std::shared_ptr<ViewController>> m_stack;
    std::shared_ptr<NavigationBar> m_bar;
    std::shared_ptr<View> m_container;
    bool m_bar_hidden { false };
    std::function<void()> m_finish_transition;
    std::vector<std::weak_ptr<ViewController>> m_under_bar;
    NotificationObserver m_status_bar_observer;
};

} // namespace kit
