#pragma once

#include "kit/foundation/Timer.h"
#include "kit/ui/View.h"

namespace kit {

enum class ActivityIndicatorStyle { WhiteLarge, White, Gray };

// The spinning wheel of twelve spokes. Hidden while stopped unless told
// otherwise; spins on the run loop's clock in every mode.
class ActivityIndicatorView : public View {
public:
    static std::shared_ptr<ActivityIndicatorView> make(ActivityIndicatorStyle style = ActivityIndicatorStyle::White);
    ~ActivityIndicatorView() override;

    ActivityIndicatorStyle style() const { return m_style; }
    void setStyle(ActivityIndicatorStyle style);
    const Color& color() const { return m_color; }
    void setColor(const Color& color);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_timer != nullptr; }
    bool hidesWhenStopped() const { return m_hides_when_stopped; }
    void setHidesWhenStopped(bool hides);
    // Which spoke is brightest (0..11); moves while spinning.
    int phase() const { return m_phase; }

    Size sizeThatFits(const Size& size) const override;
    void drawRect(QPainter& painter, const Rect& rect) override;
    bool drawsContent() const override { return true; }

protected:
    explicit ActivityIndicatorView(ActivityIndicatorStyle style);

private:
    static Size sizeForStyle(ActivityIndicatorStyle style);
    static Color colorForStyle(ActivityIndicatorStyle style);

    ActivityIndicatorStyle m_style;
    Color m_color;
    bool m_hides_when_stopped { true };
    int m_phase { 0 };
    std::shared_ptr<Timer> m_timer;
};

} // namespace kit
