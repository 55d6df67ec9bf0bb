#pragma once

#include "app/effects/ESRenderer.h"
#include "kit/graphics/Point.h"
#include "kit/ui/View.h"

#include <memory>

namespace kit {
class DisplayLink;
}

// A view showing the frames of a particle renderer. A display link in the
// run loop's default mode only (so it rests while the user drags) drives a
// game loop that advances the simulation in fixed steps of 1/90 s and then
// draws; frames are drawn, and the drawable resized, only while the
// application is active.
class EAGLView : public kit::View {
public:
    // Fixed simulation step, and the most time one game-loop call catches
    // up on (five steps), so a stall never floods a frame with work.
    static constexpr double kUpdateStep = 1.0 / 90.0;
    static constexpr double kMaxCatchUp = 1.0 / 15.0;

    // With an ES1Renderer; nullptr when it cannot be made (no OpenGL ES).
    static std::shared_ptr<EAGLView> make(const kit::Rect& frame);
    // With the given renderer; nullptr when there is none.
    static std::shared_ptr<EAGLView> make(const kit::Rect& frame, std::unique_ptr<ESRenderer> renderer);
    ~EAGLView() override;

    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return m_animating; }
    // Display refreshes per game-loop call; values below 1 are ignored.
    int animationFrameInterval() const { return m_animation_frame_interval; }
    void setAnimationFrameInterval(int interval);

    // Handed on unchanged to the renderer (see ESRenderer).
    const kit::Point& meteorPosition() const { return m_meteor_position; }
    void setMeteorPosition(const kit::Point& position);

    // The display link's action: update steps for the time passed, then a
    // frame.
    void gameLoop();
    // One frame, when the application is active.
    void drawView();

    ESRenderer& renderer() const { return *m_renderer; }
    const std::shared_ptr<kit::DisplayLink>& displayLink() const { return m_display_link; }

    void layoutSubviews() override;
    void drawRect(QPainter& painter, const kit::Rect& rect) override;
    bool drawsContent() const override { return true; }

    // The game loop's clock state, kept once per process.
    static double lastFrameTime();
    static double frameAccumulator();

protected:
    EAGLView() = default;

private:
    static bool applicationIsActive();

    std::unique_ptr<ESRenderer> m_renderer;
    bool m_animating { false };
    int m_animation_frame_interval { 1 };
    std::shared_ptr<kit::DisplayLink> m_display_link;
    kit::Point m_meteor_position;
};
