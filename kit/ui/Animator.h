#pragma once

#include "kit/ui/View.h"
#include "kit/ui/ViewAnimationState.h"

#include <array>
#include <memory>
#include <vector>

namespace kit {

class DisplayLink;

// Shared state of view animations: the stack of animation blocks being
// captured, the views with running animations and the display link that
// redraws them. Internal to kit/ui; views and View::animate use it.
class Animator {
public:
    static Animator& shared();

    // A property of `view` changes from the shown value `from` to `to`:
    // recorded as an animation inside an animation block, otherwise any
    // running animation of that property stops (the change shows at once).
    void propertyChanging(View& view, AnimatedProperty property, const std::array<double, 6>& from,
                          const std::array<double, 6>& to);

    void beginBlock(double duration, double delay, AnimationOptions options, bool keyframes,
                    View::Completion completion);
    void endBlock();
    void beginKeyframe(double relativeStart, double relativeDuration);
    void endKeyframe();
    bool isCapturing() const;

    int disabledDepth { 0 };
    bool enabled { true };

    void removeAll(View& view);
    // Keeps the display link running while `view` has animations.
    void watch(View& view);

    // Forgets every block and animation (between tests).
    void discardAll();

    static std::array<double, 6> interpolate(AnimatedProperty p, const std::array<double, 6>& from,
                                             const std::array<double, 6>& to, double t);
    static double ease(AnimationOptions options, double t);

private:
    Animator() = default;
    struct Block;
    void cancel(PropertyAnimation& animation);
    void finishGroup(const std::shared_ptr<AnimationGroup>& group, bool finished, bool deferred);
    void tick();

    std::vector<std::unique_ptr<Block>> m_blocks;
    std::vector<std::weak_ptr<View>> m_views;
    std::shared_ptr<DisplayLink> m_link;
};

} // namespace kit
