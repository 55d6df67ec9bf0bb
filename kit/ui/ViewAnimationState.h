#pragma once

#include "kit/graphics/AffineTransform.h"
#include "kit/graphics/Rect.h"
#include "kit/ui/AnimationOptions.h"

#include <array>
#include <memory>
#include <vector>

namespace kit {

class View;
struct AnimationGroup;

enum class AnimatedProperty { Center, Bounds, Transform, Alpha };

// One property of one view moving from `from` to `to` between `begin` and
// `begin + duration` (monotonic seconds). Values are packed in six numbers:
// a point, a rectangle, a transform (a b c d tx ty) or an alpha.
struct PropertyAnimation {
    AnimatedProperty property { AnimatedProperty::Alpha };
    std::array<double, 6> from {};
    std::array<double, 6> to {};
    double begin { 0 };
    double duration { 0 };
    AnimationOptions options { 0 };
    bool keyframe { false };
    std::shared_ptr<AnimationGroup> group;
};

// The running animations of one view (kept by the view while any run).
struct ViewAnimationState {
    std::vector<PropertyAnimation> animations;

    bool animates(AnimatedProperty p) const;
    bool blocksInteraction(double now) const;
    // The value of `p` at `now`, or false when no animation of it applies.
    bool valueAt(AnimatedProperty p, double now, std::array<double, 6>& out) const;
};

} // namespace kit
