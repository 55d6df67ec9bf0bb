#pragma once

#include "kit/foundation/NotificationCenter.h"
#include "kit/ui/InterfaceOwner.h"
#include "kit/ui/Orientation.h"
#include "kit/ui/Responder.h"

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace kit {

class NavigationController;
class NavigationItem;
class View;
class Window;

enum class ModalPresentationStyle { FullScreen, PageSheet, FormSheet };
enum class ModalTransitionStyle { CoverVertical, CrossDissolve };

// Posted (no object) by whoever learns that memory runs low; every live
// controller gets didReceiveMemoryWarning().
inline constexpr const char* kMemoryWarningNotification = "kit.ApplicationDidReceiveMemoryWarning";

// One screen's worth of views and the logic behind them. The view is made
// on first use: loadView() (by default from the interface file nibName(),
// or the file named after the class, else a plain view), then viewDidLoad().
// Containers (navigation stacks, presentation, the window) tell it when its
// view appears and disappears, in the platform's order.
class ViewController : public Responder, public InterfaceOwner {
public:
    // Makes a T (whose constructor may be protected), then runs initialize().
    template<typename T = ViewController, typename... Args>
    static std::shared_ptr<T> make(Args&&... args)
    {
        struct Made final : T {
            explicit Made(Args&&... a) : T(std::forward<Args>(a)...) { }
        };
        std::shared_ptr<T> controller = std::make_shared<Made>(std::forward<Args>(args)...);
        controller->finishMaking(classNameOf(typeid(T).name()));
        return controller;
    }
    ~ViewController() override;

    // The view.
    std::shared_ptr<View> view();
    std::shared_ptr<View> viewIfLoaded() const { return m_view; }
    bool isViewLoaded() const { return m_view != nullptr; }
    void setView(std::shared_ptr<View> view);
    const std::string& nibName() const { return m_nib_name; }
    // The short class name given to make() ("ZFWebViewController").
    const std::string& className() const { return m_class_name; }

    const std::string& title() const { return m_title; }
    virtual void setTitle(const std::string& title);
    std::shared_ptr<NavigationItem> navigationItem();

    // Containment.
    std::shared_ptr<ViewController> parentViewController() const { return m_parent.lock(); }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return m_children; }
    // Calls child->willMoveToParentViewController(this); the container calls
    // didMoveToParentViewController when its transition is done.
    void addChildViewController(const std::shared_ptr<ViewController>& child);
    // Calls didMoveToParentViewController(nullptr); the container has called
    // willMoveToParentViewController(nullptr) before.
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(const std::shared_ptr<ViewController>& parent);
    virtual void didMoveToParentViewController(const std::shared_ptr<ViewController>& parent);
    // The nearest navigation stack among the ancestors.
    std::shared_ptr<NavigationController> navigationController() const;
    bool isMovingToParentViewController() const { return m_moving_to_parent; }
    bool isMovingFromParentViewController() const { return m_moving_from_parent; }

    // Modal presentation. The presentation is made by the outermost
    // ancestor of this controller, over the whole window; a presenter that
    // already presents something refuses a second one (no completion).
    void presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                               std::function<void()> completion = {});
    // Dismisses what this controller presents or, when it presents nothing,
    // the presentation it (or an ancestor) is part of.
    void dismissViewController(bool animated, std::function<void()> completion = {});
    std::shared_ptr<ViewController> presentedViewController() const { return m_presented; }
    std::shared_ptr<ViewController> presentingViewController() const;
    ModalPresentationStyle modalPresentationStyle() const { return m_presentation_style; }
    void setModalPresentationStyle(ModalPresentationStyle style) { m_presentation_style = style; }
    ModalTransitionStyle modalTransitionStyle() const { return m_transition_style; }
    void setModalTransitionStyle(ModalTransitionStyle style) { m_transition_style = style; }
    bool isBeingPresented() const { return m_being_presented; }
    bool isBeingDismissed() const { return m_being_dismissed; }

    // Rotation. The interface orientation is the application's.
    virtual bool shouldAutorotate() const { return true; }
    virtual InterfaceOrientationMask supportedInterfaceOrientations() const;
    InterfaceOrientation interfaceOrientation() const;
    virtual void willRotateToInterfaceOrientation(InterfaceOrientation, double /*duration*/) { }
    virtual void willAnimateRotationToInterfaceOrientation(InterfaceOrientation, double /*duration*/) { }
    virtual void didRotateFromInterfaceOrientation(InterfaceOrientation) { }

    virtual bool prefersStatusBarHidden() const { return false; }

    std::shared_ptr<Responder> nextResponder() const override;

    // --- For containers and the window ---------------------------------
    // Appearance: begin calls viewWillAppear/viewWillDisappear, end the
    // matching did-call; unbalanced or repeated calls are ignored. Both are
    // passed on to the children whose views lie in this view.
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    Appearance appearance() const { return m_appearance; }
    // Whether this controller's rotation hooks run for `to`.
    bool canRotateTo(InterfaceOrientation to) const;
    // The rotation calls of this controller, its children and what it
    // presents. The window changes its geometry between the first two, in
    // an animation block.
    void dispatchWillRotate(InterfaceOrientation to, double duration);
    void dispatchWillAnimateRotation(InterfaceOrientation to, double duration);
    void dispatchDidRotate(InterfaceOrientation from);
    // A desktop key's command: what this controller presents takes it (and
    // nothing behind a presented screen does); otherwise the child shown in
    // front is offered it first, then this controller.
    bool dispatchKeyCommand(KeyCommand command);
    // By default Cancel presses a Done or Cancel button of the navigation
    // item, and the scrolling commands scroll the largest scroll view shown.
    bool handleKeyCommand(KeyCommand command) override;
    // The view whose buttons and lists Tab moves the keyboard focus among:
    // that of what this controller presents, else of the child in front,
    // else its own.
    std::shared_ptr<View> keyScopeView();
    // Around the root view's layoutSubviews.
    void dispatchWillLayoutSubviews() { viewWillLayoutSubviews(); }
    void dispatchDidLayoutSubviews() { viewDidLayoutSubviews(); }
    void setMovingToParent(bool on) { m_moving_to_parent = on; }
    void setMovingFromParent(bool on) { m_moving_from_parent = on; }

    static std::string classNameOf(const char* mangled);

protected:
    explicit ViewController(std::string nibName = {});

    // Runs once right after make() built the controller, when
    // shared_from_this() works: set-up that needs the controller itself.
    virtual void initialize() { }
    // The child whose screen is in front (the top of a stack, an open
    // menu), asked for key commands before this controller.
    virtual std::shared_ptr<ViewController> frontChildViewController() const { return nullptr; }
    // Whether the keyboard focus moves over this controller's own view
    // around the child in front (a stack's bar), not the child's alone.
    virtual bool keyScopeHoldsFrontChild() const { return false; }

    virtual void loadView();
    virtual void viewDidLoad() { }
    virtual void viewWillAppear(bool /*animated*/) { }
    virtual void viewDidAppear(bool /*animated*/) { }
    virtual void viewWillDisappear(bool /*animated*/) { }
    virtual void viewDidDisappear(bool /*animated*/) { }
    virtual void viewWillLayoutSubviews() { }
    virtual void viewDidLayoutSubviews() { }
    virtual void didReceiveMemoryWarning() { }

    // For containers that place children themselves (navigation stacks).
    virtual bool forwardsAppearanceToChildren() const { return true; }
    // This controller as a shared pointer (null inside the constructor).
    std::shared_ptr<ViewController> self() const;

private:
    struct Presentation;
    void finishMaking(std::string className);
    void attachView();
    std::shared_ptr<ViewController> outermost();
    void dismissPresented(bool animated, std::function<void()> completion);
    void finishPresentationStep();

    std::string m_nib_name;
    std::string m_class_name;
    std::string m_title;
    std::shared_ptr<View> m_view;
    std::shared_ptr<NavigationItem> m_navigation_item;
    std::weak_ptr<ViewController> m_parent;
    std::vector<std::shared_ptr<ViewController>> m_children;
    std::shared_ptr<ViewController> m_presented;
    std::weak_ptr<ViewController> m_presenting;
    std::unique_ptr<Presentation> m_presentation; // on the presenter
    ModalPresentationStyle m_presentation_style { ModalPresentationStyle::FullScreen };
    ModalTransitionStyle m_transition_style { ModalTransitionStyle::CoverVertical };
    Appearance m_appearance { Appearance::Disappeared };
    bool m_appearance_animated { false };
    std::vector<std::weak_ptr<ViewController>> m_forwarded;
    bool m_being_presented { false };
    bool m_being_dismissed { false };
    bool m_moving_to_parent { false };
    bool m_moving_from_parent { false };
    bool m_loading_view { false };
    NotificationObserver m_memory_warning;
};

} // namespace kit
