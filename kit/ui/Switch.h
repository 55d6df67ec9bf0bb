#pragma once

#include "kit/foundation/Timer.h"
#include "kit/ui/Control.h"

namespace kit {

// An on/off switch of the platform's fixed size. A tap flips it and sends
// ValueChanged; setting it in code sends nothing.
class Switch : public Control {
public:
    static constexpr Size kSize { 51, 31 };

    // Only the origin of `frame` counts; the size is always kSize.
    static std::shared_ptr<Switch> make(const Rect& frame = {});

    bool isOn() const { return m_on; }
    void setOn(bool on, bool animated = false);

    const Color& onTintColor() const { return m_on_tint; }
    void setOnTintColor(const Color& color);

    Size sizeThatFits(const Size&) const override { return kSize; }
    void drawRect(QPainter& painter, const Rect& rect) override;
    bool drawsContent() const override { return true; }

protected:
    Switch();
    void willSendTouchUpInside() override;

private:
    bool m_on { false };
    // 0 off .. 1 on: where the knob is drawn.
    double m_knob { 0 };
    Color m_on_tint { Color::rgb255(76, 217, 100) };
    std::shared_ptr<Timer> m_slide;
};

} // namespace kit
