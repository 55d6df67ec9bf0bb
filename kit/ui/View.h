#pragma once

#include "kit/graphics/AffineTransform.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/Rect.h"
#include "kit/ui/AnimationOptions.h"
#include "kit/ui/Responder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace kit {

class Window;
class Transition;
struct ViewAnimationState;
struct ViewRaster;

// How a view follows its superview's size changes, combinable with |.
using AutoresizingMask = unsigned;
namespace Autoresizing {
enum : unsigned {
    None = 0,
    FlexibleLeftMargin = 1u << 0,
    FlexibleWidth = 1u << 1,
    FlexibleRightMargin = 1u << 2,
    FlexibleTopMargin = 1u << 3,
    FlexibleHeight = 1u << 4,
    FlexibleBottomMargin = 1u << 5,
};
} // namespace Autoresizing

// A node of the retained view tree. Geometry follows the phone platform:
// the model is centre + bounds + transform (applied about the centre), and
// frame is derived from them (the bounding box when transformed). Views do
// not clip their subviews unless clipsToBounds is set.
//
// Every property change marks the window for redrawing. All of it is
// main-thread only.
class View : public Responder {
public:
    static std::shared_ptr<View> make(const Rect& frame = {});
    ~View() override;

    // Geometry. Setters animate when called inside View::animate blocks.
    Rect frame() const;
    void setFrame(const Rect& frame);
    const Rect& bounds() const { return m_bounds; }
    void setBounds(const Rect& bounds);
    const Point& center() const { return m_center; }
    void setCenter(const Point& center);
    const AffineTransform& transform() const { return m_transform; }
    void setTransform(const AffineTransform& transform);

    double alpha() const { return m_alpha; }
    void setAlpha(double alpha);
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);
    const std::optional<Color>& backgroundColor() const { return m_background; }
    // Virtual: a label may keep its own colour through a cell's highlight.
    virtual void setBackgroundColor(std::optional<Color> color);
    bool clipsToBounds() const { return m_clips; }
    void setClipsToBounds(bool clips);
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool opaque) { m_opaque = opaque; }
    AutoresizingMask autoresizingMask() const { return m_autoresizing; }
    void setAutoresizingMask(AutoresizingMask mask) { m_autoresizing = mask; }
    bool autoresizesSubviews() const { return m_autoresizes_subviews; }
    void setAutoresizesSubviews(bool on) { m_autoresizes_subviews = on; }
    bool isUserInteractionEnabled() const { return m_interaction; }
    void setUserInteractionEnabled(bool enabled) { m_interaction = enabled; }
    bool isMultipleTouchEnabled() const { return m_multitouch; }
    void setMultipleTouchEnabled(bool enabled) { m_multitouch = enabled; }
    bool isExclusiveTouch() const { return m_exclusive_touch; }
    void setExclusiveTouch(bool on) { m_exclusive_touch = on; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // Layer properties.
    double borderWidth() const { return m_border_width; }
    void setBorderWidth(double width);
    const Color& borderColor() const { return m_border_color; }
    void setBorderColor(const Color& color);
    double cornerRadius() const { return m_corner_radius; }
    void setCornerRadius(double radius);
    const Color& shadowColor() const { return m_shadow_color; }
    void setShadowColor(const Color& color);
    const Size& shadowOffset() const { return m_shadow_offset; }
    void setShadowOffset(const Size& offset);
    double shadowOpacity() const { return m_shadow_opacity; }
    void setShadowOpacity(double opacity);
    double shadowRadius() const { return m_shadow_radius; }
    void setShadowRadius(double radius);
    // A rasterized view keeps a picture of itself and its subviews, drawn
    // once and shown again while nothing in the subtree changes and it is
    // drawn the same way (moved by whole device pixels at most): a list's
    // cells while the list scrolls, a still screen under an animation. It
    // looks the same as drawing the subtree each time.
    bool shouldRasterize() const { return m_rasterize; }
    void setShouldRasterize(bool on);
    // Counts changes to what this view and its subviews draw; a rasterized
    // view's picture is good while the count stays.
    std::uint64_t contentGeneration() const { return m_content_generation; }

    // The tree.
    std::shared_ptr<View> superview() const { return m_superview.lock(); }
    const std::vector<std::shared_ptr<View>>& subviews() const { return m_subviews; }
    std::shared_ptr<Window> window() const;
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubview(const std::shared_ptr<View>& view, size_t index);
    void insertSubviewBelow(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling);
    void insertSubviewAbove(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling);
    void bringSubviewToFront(const std::shared_ptr<View>& view);
    void sendSubviewToBack(const std::shared_ptr<View>& view);
    void exchangeSubviews(size_t index1, size_t index2);
    void removeFromSuperview();
    bool isDescendantOf(const View* view) const;
    // This view or the first descendant (depth first) with the tag.
    std::shared_ptr<View> viewWithTag(int tag);

    // Coordinates. A null `view` means the window's coordinates.
    Point convertPointTo(const Point& p, const View* view) const;
    Point convertPointFrom(const Point& p, const View* view) const;
    Rect convertRectTo(const Rect& r, const View* view) const;
    Rect convertRectFrom(const Rect& r, const View* view) const;

    // The deepest visible, interactive descendant containing `p` (in this
    // view's coordinates), front-most first; null when none.
    virtual std::shared_ptr<View> hitTest(const Point& p, const Event* event = nullptr);
    virtual bool pointInside(const Point& p, const Event* event = nullptr) const;

    // Layout.
    void setNeedsLayout();
    bool needsLayout() const { return m_needs_layout; }
    void layoutIfNeeded();
    virtual void layoutSubviews() { }
    virtual Size sizeThatFits(const Size& size) const;
    void sizeToFit();

    // Drawing. drawRect paints this view's own content in its bounds'
    // coordinates, after the background and before the subviews.
    void setNeedsDisplay();
    virtual void drawRect(QPainter& painter, const Rect& rect);
    // Whether drawRect is overridden to draw something; plain containers
    // answer false and the compositor skips the call.
    virtual bool drawsContent() const { return false; }
    // Drawn after the subviews, inside the clip: marks that float over the
    // content (a scroll view's indicators).
    virtual void drawOverlay(QPainter&, const Rect& /*rect*/) { }
    virtual bool drawsOverlay() const { return false; }
    // Whether drawRect fills every point of the bounds with opaque colour
    // (a bar drawn solid), so that nothing beneath the view shows.
    virtual bool drawsOpaqueBounds() const { return false; }

    // Hooks around tree changes.
    virtual void willMoveToSuperview(const std::shared_ptr<View>& newSuperview);
    virtual void didMoveToSuperview() { }
    virtual void willMoveToWindow(const std::shared_ptr<Window>& newWindow);
    virtual void didMoveToWindow() { }
    virtual void didAddSubview(const std::shared_ptr<View>&) { }
    virtual void willRemoveSubview(const std::shared_ptr<View>&) { }

    // Events.
    std::shared_ptr<Responder> nextResponder() const override;
    // The controller whose root view this is (set by the controller).
    void setViewController(std::weak_ptr<Responder> controller) { m_controller = std::move(controller); }
    std::shared_ptr<Responder> viewController() const { return m_controller.lock(); }
    // Mouse wheel or trackpad scroll at this view; delta in points. Returns
    // whether it was used; unused deltas go to the superview.
    virtual bool scrollWheel(const Point& delta);
    // The same from a wheel that turns in notches (`stepped`, a notch being
    // 40 points) rather than a trackpad's pixels; views that ease their
    // scrolling tell the two apart.
    virtual bool wheelScrolled(const Point& delta, bool /*stepped*/) { return scrollWheel(delta); }
    // A short help text the desktop shows when the pointer rests here (for
    // what a phone gesture does, which a desktop has no gesture for).
    const std::string& toolTip() const { return m_tool_tip; }
    void setToolTip(std::string text) { m_tool_tip = std::move(text); }
    // The desktop's keyboard focus: Tab moves it among the views of what is
    // in front that can take it (buttons, switches, lists), and Enter
    // activates the focused one, as a tap would. A focused view shows it.
    virtual bool canBecomeKeyFocus() const { return false; }
    virtual void keyFocusChanged(bool /*focused*/) { }
    virtual bool activateByKey() { return false; }
    // Asked of each ancestor (nearest first) of a moving touch's view: true
    // takes the touch over. The old view gets touchesCancelled, this one
    // touchesBegan with the touch, then its moves and end. Scrolling views
    // answer true once a drag passes their threshold.
    virtual bool shouldCaptureTouch(const Touch& touch);

    // Animation. Property changes made inside `animations` run from the
    // current presentation value to the new model value. completion(true)
    // runs when they end; completion(false) when removed or replaced first.
    using Block = std::function<void()>;
    using Completion = std::function<void(bool finished)>;
    static void animate(double duration, double delay, AnimationOptions options, Block animations,
                        Completion completion = {});
    static void animate(double duration, Block animations, Completion completion = {});
    // Keyframes: call addKeyframe inside `animations`; start and duration are
    // fractions of the whole.
    static void animateKeyframes(double duration, double delay, AnimationOptions options, Block animations,
                                 Completion completion = {});
    static void addKeyframe(double relativeStart, double relativeDuration, Block changes);
    static void performWithoutAnimation(const Block& changes);
    static bool areAnimationsEnabled();
    static void setAnimationsEnabled(bool enabled);

    void removeAllAnimations();
    bool hasAnimations() const;
    // A transition (fade) of this view's content, replacing any under `key`.
    void addTransition(const std::shared_ptr<Transition>& transition, const std::string& key);
    std::shared_ptr<Transition> transitionForKey(const std::string& key) const;
    void removeTransition(const std::string& key);

    // What is on screen now: the model values, or the animated ones while
    // animations run.
    Point presentationCenter() const;
    Rect presentationBounds() const;
    AffineTransform presentationTransform() const;
    double presentationAlpha() const;
    Rect presentationFrame() const;

    // For the compositor and animations.
    ViewAnimationState* animationState() const { return m_animation.get(); }
    ViewAnimationState& ensureAnimationState();
    const std::vector<std::pair<std::string, std::shared_ptr<Transition>>>& transitions() const
    {
        return m_transitions;
    }
    void markDirty();
    // What this view draws itself is unchanged, but where or how faintly it
    // is drawn in its superview changed (its centre, transform or alpha).
    void markMoved();
    // The compositor's picture of this rasterized view (null until drawn).
    ViewRaster* raster() const { return m_raster.get(); }
    ViewRaster& ensureRaster();

protected:
    View();
    // For subclasses' factories: makes a T whose constructor may be
    // protected. Usage: auto label = create<Label>(); label->initFrame(frame);
    template<typename T, typename... Args>
    static std::shared_ptr<T> create(Args&&... args)
    {
        struct Made final : T {
            explicit Made(Args&&... a) : T(std::forward<Args>(a)...) { }
        };
        return std::make_shared<Made>(std::forward<Args>(args)...);
    }
    // Subclasses made through create() call this to set the first frame.
    void initFrame(const Rect& frame);

private:
    friend class Window;
    void setWindowRecursively(const std::weak_ptr<Window>& window);
    void resizeSubviews(const Size& oldSize);
    void autoresize(const Size& oldSuperSize, const Size& newSuperSize);
    void detachFromSuperview();
    // Neither it nor anything in it puts a pixel on screen, whatever its
    // geometry.
    bool drawsNothing() const;
    void bumpContentGenerations(bool includingSelf);

    Rect m_bounds;
    Point m_center;
    AffineTransform m_transform;
    double m_alpha { 1 };
    bool m_hidden { false };
    std::optional<Color> m_background;
    bool m_clips { false };
    bool m_opaque { true };
    AutoresizingMask m_autoresizing { Autoresizing::None };
    bool m_autoresizes_subviews { true };
    bool m_interaction { true };
    bool m_multitouch { false };
    bool m_exclusive_touch { false };
    int m_tag { 0 };

    double m_border_width { 0 };
    Color m_border_color { Color::black() };
    double m_corner_radius { 0 };
    Color m_shadow_color { Color::black() };
    Size m_shadow_offset { 0, -3 };
    double m_shadow_opacity { 0 };
    double m_shadow_radius { 3 };
    bool m_rasterize { false };
    std::uint64_t m_content_generation { 0 };
    std::unique_ptr<ViewRaster> m_raster;

    std::weak_ptr<View> m_superview;
    std::vector<std::shared_ptr<View>> m_subviews;
    std::weak_ptr<Window> m_window;
    std::weak_ptr<Responder> m_controller;
    std::string m_tool_tip;
    bool m_needs_layout { true };

    std::unique_ptr<ViewAnimationState> m_animation;
    std::vector<std::pair<std::string, std::shared_ptr<Transition>>> m_transitions;
};

} // namespace kit
