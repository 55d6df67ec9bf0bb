#pragma once

#include "kit/foundation/Timer.h"
#include "kit/ui/View.h"

#include <optional>

namespace kit {

// A ring that fills clockwise from the top as progress goes from 0 to 1:
// the loading indicator of a photo browser page. While the progress is not
// known yet it spins instead: a quarter of the ring turns round the track.
// Its colours can be set for every instance at once (the appearance) or for
// one view.
class CircularProgressView : public View {
public:
    static constexpr double kDefaultSize = 40;
    static constexpr double kLineWidth = 4;
    static constexpr double kTurnSeconds = 1.0;
    ~CircularProgressView() override;

    static std::shared_ptr<CircularProgressView> make(const Rect& frame = { 0, 0, kDefaultSize, kDefaultSize });

    double progress() const { return m_progress; }
    // Clamped to [0, 1].
    void setProgress(double progress);
    // Spinning: the progress is not known. Setting a progress does not stop it.
    bool isSpinning() const { return m_timer != nullptr; }
    void setSpinning(bool spinning);
    // Where the spinning arc starts, in turns from the top.
    double spinPhase() const { return m_phase; }

    // This view's own colour, else the appearance's.
    Color trackTintColor() const;
    void setTrackTintColor(std::optional<Color> color);
    Color progressTintColor() const;
    void setProgressTintColor(std::optional<Color> color);

    static Color appearanceTrackTintColor();
    static void setAppearanceTrackTintColor(const Color& color);
    static Color appearanceProgressTintColor();
    static void setAppearanceProgressTintColor(const Color& color);

    void drawRect(QPainter& painter, const Rect& rect) override;
    bool drawsContent() const override { return true; }

protected:
    CircularProgressView() = default;

private:
    double m_progress { 0 };
    double m_phase { 0 };
    std::shared_ptr<Timer> m_timer;
    std::optional<Color> m_track_tint;
    std::optional<Color> m_progress_tint;
};

} // namespace kit
