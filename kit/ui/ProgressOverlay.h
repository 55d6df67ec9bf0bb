#pragma once

#include "kit/ui/View.h"

#include <memory>
#include <string>

namespace kit {

class ActivityIndicatorView;
class Label;
class Timer;

// A dimmed box laid over the whole of a view while work runs: a spinner or
// a custom view (a checkmark when done) above one line of text. The view it
// covers keeps it; hiding removes it.
class ProgressOverlay : public View {
public:
    enum class Mode { Indeterminate, CustomView };
    static constexpr double kFadeSeconds = 0.3;

    // Laid over the whole of `view`, fading in when animated.
    static std::shared_ptr<ProgressOverlay> showAddedTo(const std::shared_ptr<View>& view, bool animated);
    // The topmost overlay shown over `view`, if any.
    static std::shared_ptr<ProgressOverlay> forView(const View& view);

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    const std::shared_ptr<View>& customView() const { return m_custom_view; }
    void setCustomView(std::shared_ptr<View> view);
    const std::string& labelText() const { return m_label_text; }
    void setLabelText(std::string text);
    const std::shared_ptr<ActivityIndicatorView>& indicator() const { return m_indicator; }
    // Removes the overlay `delay` seconds from now, fading out when animated.
    // A later call replaces the pending one.
    void hide(bool animated, double delay);
    void layoutSubviews() override;

protected:
    ProgressOverlay() = default;

private:
    void build();
    void updateMode();

    Mode m_mode { Mode::Indeterminate };
    std::string m_label_text;
    std::shared_ptr<View> m_box;
    std::shared_ptr<ActivityIndicatorView> m_indicator;
    std::shared_ptr<View> m_custom_view;
    std::shared_ptr<Label> m_label;
    std::shared_ptr<Timer> m_hide_timer;
};

} // namespace kit
