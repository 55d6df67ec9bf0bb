#pragma once

#include "kit/foundation/Timer.h"
#include "kit/ui/ScrollViewDelegate.h"
#include "kit/ui/View.h"

#include <deque>
#include <optional>

namespace kit {

// A view whose bounds origin (the content offset) moves over a larger
// content: by finger drags (with rubber-banding past the edges and
// deceleration after release), by the wheel, or in code. While a finger
// drags, the main run loop runs in Tracking mode. Subclasses lay out their
// content in layoutSubviews, which runs after every change of the offset.
class ScrollView : public View {
public:
    static std::shared_ptr<ScrollView> make(const Rect& frame = {});
    ~ScrollView() override;

    const Size& contentSize() const { return m_content_size; }
    void setContentSize(const Size& size);
    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(const Point& offset, bool animated = false);
    const EdgeInsets& contentInset() const { return m_content_inset; }
    void setContentInset(const EdgeInsets& inset);

    bool bounces() const { return m_bounces; }
    void setBounces(bool on) { m_bounces = on; }
    bool alwaysBounceVertical() const { return m_always_bounce_vertical; }
    void setAlwaysBounceVertical(bool on) { m_always_bounce_vertical = on; }
    bool alwaysBounceHorizontal() const { return m_always_bounce_horizontal; }
    void setAlwaysBounceHorizontal(bool on) { m_always_bounce_horizontal = on; }
    // Drags come to rest on multiples of the view's size (a page).
    bool isPagingEnabled() const { return m_paging; }
    void setPagingEnabled(bool on) { m_paging = on; }
    bool isScrollEnabled() const { return m_scroll_enabled; }
    // Whether the content is larger than the view along that axis (or
    // bounces there anyway), so a drag along it moves the content.
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;
    void setScrollEnabled(bool on) { m_scroll_enabled = on; }
    // Speed kept per millisecond of deceleration.
    double decelerationRate() const { return m_deceleration_rate; }
    void setDecelerationRate(double rate) { m_deceleration_rate = rate; }

    // Thin bars along the right and bottom edges that show where the
    // visible part lies while the view scrolls, then fade.
    bool showsVerticalScrollIndicator() const { return m_shows_vertical; }
    void setShowsVerticalScrollIndicator(bool on) { m_shows_vertical = on; }
    bool showsHorizontalScrollIndicator() const { return m_shows_horizontal; }
    void setShowsHorizontalScrollIndicator(bool on) { m_shows_horizontal = on; }
    // Shows the indicators for a moment.
    void flashScrollIndicators();
    // How visible the indicators are now (0 to 1).
    double scrollIndicatorAlpha() const;

    std::weak_ptr<ScrollViewDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { m_delegate = std::move(delegate); }

    bool isTracking() const { return m_tracking; }
    bool isDragging() const { return m_dragging; }
    bool isDecelerating() const { return m_decelerating; }

    // The offsets a finger may rest at: from (-left, -top) inset to the
    // content's far edge plus the inset, never below the near limit.
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;
    Point clampedOffset(const Point& offset) const;

    // Scrolls as little as needed to show `rect` (content coordinates).
    void scrollRectToVisible(const Rect& rect, bool animated);
    // Stops a deceleration, bounce or animated scroll where it is.
    void stopScrolling();
    // Where an animated scroll (setContentOffset animated, a key) is going;
    // nothing while none runs.
    std::optional<Point> animationTarget() const;

    bool scrollWheel(const Point& delta) override;
    // A notched wheel eases to its target; steps that come while it moves
    // add up. Paging views turn pages with scrollWheel.
    bool wheelScrolled(const Point& delta, bool stepped) override;
    // Up, Down, Left and Right scroll a line, Page Up and Page Down a
    // screen less a line, Home and End to the ends; a paging view moves a
    // page for each.
    bool handleKeyCommand(KeyCommand command) override;
    // Whether the arrows mean something here even when there is nothing to
    // scroll (a list moves its selection).
    virtual bool takesKeyNavigation() const { return false; }
    bool drawsOverlay() const override;
    void drawOverlay(QPainter& painter, const Rect& rect) override;
    bool shouldCaptureTouch(const Touch& touch) override;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

    // How far a finger must move before a touch becomes a drag.
    static constexpr double kDragThreshold = 10;
    static constexpr double kAnimationSeconds = 0.3;
    static constexpr double kWheelSeconds = 0.15;
    static constexpr double kLineStep = 40;
    // Indicators stay this long after the last move, then fade out.
    static constexpr double kIndicatorHoldSeconds = 0.5;
    static constexpr double kIndicatorFadeSeconds = 0.3;

protected:
    ScrollView();
    // A touch became a drag of this view (hook for lists, which then drop
    // the highlight of the row under the finger).
    virtual void didBeginDragging() { }
    // The tracked touch ended without becoming a drag: a tap at `point`.
    virtual void didTap(const Point&) { }
    virtual void didEndTracking() { }
    std::shared_ptr<ScrollViewDelegate> lockedDelegate() const { return m_delegate.lock(); }

private:
    enum class Motion { None, Decelerating, Animating, Bouncing, Wheel };
    // Eases to `to` (clamped) from where the view is; false when it is
    // there already.
    bool easeTo(const Point& to, Motion motion, double seconds);
    void showIndicators();
    void applyOffset(const Point& offset);
    void beginDrag();
    void dragTo(const Point& windowPoint);
    void endDrag(bool withVelocity);
    void startMotion(Motion motion);
    void tick();
    void finishMotion();
    void animateOffset(const Point& to, Motion motion, double seconds = kAnimationSeconds);
    Point releaseVelocity() const;
    Point pageTarget(const Point& velocity) const;

    Size m_content_size;
    EdgeInsets m_content_inset;
    bool m_bounces { true };
    bool m_always_bounce_vertical { false };
    bool m_always_bounce_horizontal { false };
    bool m_scroll_enabled { true };
    bool m_paging { false };
    Point m_drag_start_offset;
    double m_deceleration_rate { 0.998 };
    std::weak_ptr<ScrollViewDelegate> m_delegate;

    // Touch tracking.
    bool m_tracking { false };
    bool m_dragging { false };
    bool m_decelerating { false };
    const Touch* m_touch { nullptr };
    Point m_touch_start;                // window coordinates
    Point m_last_point;                 // window coordinates
    uint64_t m_capture_candidate { 0 }; // a touch's serial
    Point m_capture_start;
    bool m_captured { false };
    struct Sample {
        double time;
        Point point;
    };
    std::deque<Sample> m_samples;

    // Motion after release or in code.
    Motion m_motion { Motion::None };
    std::shared_ptr<Timer> m_timer;
    double m_last_tick { 0 };
    Point m_velocity; // points per second, of the offset
    Point m_anim_from;
    Point m_anim_to;
    double m_anim_start { 0 };
    double m_anim_seconds { kAnimationSeconds };

    bool m_shows_vertical { true };
    bool m_shows_horizontal { true };
    double m_indicators_until { -1 }; // the clock time the fade starts
    std::shared_ptr<Timer> m_indicator_timer;
};

} // namespace kit
