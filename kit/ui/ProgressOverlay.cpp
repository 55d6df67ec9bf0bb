/*
 * A full-size overlay with a centred dark rounded box. The box shows either a spinning indicator
 * in Indeterminate mode or a custom view, with a label below. showAddedTo builds the overlay and
 * adds it to a view, optionally fading it in. forView finds the most recently added one among a
 * view's direct subviews, and hide schedules removal after a delay through one timer. The setters
 * only mark layout as needed; layoutSubviews places the box and its contents.
 */
#include "kit/ui/ProgressOverlay.h"

#include "kit/foundation/Timer.h"
#include "kit/graphics/Font.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/Label.h"

namespace kit {

namespace {
constexpr double kBoxSize = 140;
constexpr double kLabelHeight = 24;
}

std::shared_ptr<ProgressOverlay> ProgressOverlay::showAddedTo(const std::shared_ptr<View>& view, bool animated)
{
    auto overlay = create<ProgressOverlay>();
    overlay->initFrame(view->bounds());
    overlay->build();
    view->addSubview(overlay);
    if (animated) {
        overlay->setAlpha(0);
        View::animate(kFadeSeconds, [overlay] { overlay->setAlpha(1); });
    }
    return overlay;
}

// The search runs from the last subview, so the overlay added last wins. Deeper descendants are
// not searched.
std::shared_ptr<ProgressOverlay> ProgressOverlay::forView(const View& view)
{
    const auto& subviews = view.subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        if (auto overlay = std::dynamic_pointer_cast<ProgressOverlay>(*it))
            return overlay;
    return nullptr;
}

void ProgressOverlay::build()
{
    setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    setBackgroundColor(Color::clear());

    m_box = View::make(Rect(0, 0, kBoxSize, kBoxSize));
    m_box->setBackgroundColor(Color(0, 0, 0, 0.8));
    m_box->setCornerRadius(10);
    addSubview(m_box);

    m_indicator = ActivityIndicatorView::make(ActivityIndicatorStyle::WhiteLarge);
    m_box->addSubview(m_indicator);

    m_label = Label::make();
    m_label->setTextColor(Color::white());
    m_label->setFont(Font::boldSystemFont(16));
    m_label->setTextAlignment(TextAlignment::Center);
    m_label->setBackgroundColor(Color::clear());
    m_box->addSubview(m_label);

    updateMode();
}

void ProgressOverlay::setMode(Mode mode)
{
    // Any mode other than Indeterminate stops and hides the indicator and shows the custom view,
    // if there is one.
    m_mode = mode;
    updateMode();
}

void ProgressOverlay::setCustomView(std::shared_ptr<View> view)
{
    // The previous custom view is taken out of the box; passing null just removes it.
    if (m_custom_view)
        m_custom_view->removeFromSuperview();
    m_custom_view = std::move(view);
    if (m_custom_view)
        m_box->addSubview(m_custom_view);
    updateMode();
}

void ProgressOverlay::setLabelText(std::string text)
{
    m_label_text = std::move(text);
    m_label->setText(m_label_text);
    setNeedsLayout();
}

void ProgressOverlay::updateMode()
{
    const bool spinning = m_mode == Mode::Indeterminate;
    if (spinning)
        m_indicator->startAnimating();
    else
        m_indicator->stopAnimating();
    m_indicator->setHidden(!spinning);
    if (m_custom_view)
        m_custom_view->setHidden(spinning);
    setNeedsLayout();
}

void ProgressOverlay::hide(bool animated, double delay)
{
    std::weak_ptr<Responder> weak = shared_from_this();
    // The overlay is held weakly. If it has been destroyed by the time the timer fires, nothing
    // happens. The fade's completion also removes the overlay only through the weak pointer.
    auto finish = [weak, animated](Timer&) {
        auto me = std::static_pointer_cast<ProgressOverlay>(weak.lock());
        if (!me)
            return;
        me->m_hide_timer = nullptr;
        if (!animated) {
            me->removeFromSuperview();
            return;
        }
        View::animate(
            kFadeSeconds, [me] { me->setAlpha(0); },
            [weak](bool) {
                if (auto overlay = std::static_pointer_cast<ProgressOverlay>(weak.lock()))
                    overlay->removeFromSuperview();
            });
    };
    // A pending hide is cancelled, so only the latest call's delay and animation take effect.
    if (m_hide_timer)
        m_hide_timer->invalidate();
    m_hide_timer = Timer::scheduled(delay, false, std::move(finish));
}

void ProgressOverlay::layoutSubviews()
{
    const Rect b = bounds();
    m_box->setFrame(Rect(b.x() + (b.width() - kBoxSize) / 2, b.y() + (b.height() - kBoxSize) / 2, kBoxSize, kBoxSize));
    // contentBottom is 140 - 24 - 12 = 104. centre places a view within that top band shifted down
    // 6 points: a 40x40 view lands at x = 50, y = (104 - 40) / 2 + 6 = 38.
    const double contentBottom = kBoxSize - kLabelHeight - 12;
    auto centre = [&](const std::shared_ptr<View>& v, Size size) {
        v->setFrame(Rect((kBoxSize - size.width) / 2, (contentBottom - size.height) / 2 + 6, size.width, size.height));
    };
    centre(m_indicator, m_indicator->sizeThatFits({}));
    if (m_custom_view)
        centre(m_custom_view, m_custom_view->sizeThatFits({}));
    // The label sits at y = 140 - 24 - 14 = 102, inset 8 points on each side, for a width of 124.
    m_label->setFrame(Rect(8, kBoxSize - kLabelHeight - 14, kBoxSize - 16, kLabelHeight));
}

} // namespace kit
