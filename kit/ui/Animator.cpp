/*
 * Records property changes made inside View::animate blocks as timed per-view animations and
 * computes their in-between values on demand. beginBlock pushes a Block holding timing, options
 * and a shared AnimationGroup; while capturing, propertyChanging turns each model change into a
 * PropertyAnimation in the view's ViewAnimationState, replacing the property's animations from
 * other groups, and endBlock pops the block and schedules a timer for the group's end. A display
 * link ticks while watched views have animations, marking them dirty or moved, and valueAt eases
 * and interpolates the current value. finishGroup runs at most once per group, strips its
 * animations and calls the completion directly or posted to the main run loop.
 */
#include "kit/ui/Animator.h"

#include "kit/foundation/Clock.h"
#include "kit/foundation/ProcessState.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Timer.h"
#include "kit/ui/MainThread.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kit {

// One animate() call: its animations end together and share a completion.
struct AnimationGroup {
    // Called once with whether every animation of the group ran to its end.
    View::Completion completion;
    // How many of the group's animations are still attached; cancel finishes the group when it
    // drops to zero.
    int live { 0 };
    // Set when any animation was replaced or removed early, so the completion reports false.
    bool cancelled { false };
    // Guards finishGroup against finishing a group twice.
    bool done { false };
    // Repeating groups get no end timer and end only when cancelled.
    bool repeats { false };
    std::shared_ptr<Timer> timer;
};

struct Animator::Block {
    double duration { 0 };
    // Absolute monotonic start time, delay included.
    double begin { 0 };
    AnimationOptions options { 0 };
    bool keyframes { false };
    // The current keyframe's start and length as fractions of duration; 0 and 1 outside
    // addKeyframe.
    double keyStart { 0 };
    double keyDuration { 1 };
    std::shared_ptr<AnimationGroup> group;
};

// --- values --------------------------------------------------------------

namespace {

double bezierY(double x, double x1, double y1, double x2, double y2)
{
    // Solve the curve's x(s) = x by Newton steps with bisection fallback.
    auto bx = [&](double s) { return 3 * (1 - s) * (1 - s) * s * x1 + 3 * (1 - s) * s * s * x2 + s * s * s; };
    auto by = [&](double s) { return 3 * (1 - s) * (1 - s) * s * y1 + 3 * (1 - s) * s * s * y2 + s * s * s; };
    // For the control points used here x(s) rises from 0 to 1, so halving [lo, hi] toward the root
    // converges; it stops on a 1e-7 match or after 40 halvings.
    double lo = 0, hi = 1, s = x;
    for (int i = 0; i < 40; ++i) {
        double v = bx(s) - x;
        if (std::fabs(v) < 1e-7)
            break;
        if (v > 0)
            hi = s;
        else
            lo = s;
        s = (lo + hi) / 2;
    }
    return by(s);
}

// M = D * R with D = [[sx, 0], [k, sy]] (scale with a shear) and R a
// rotation: interpolating these parts turns a view instead of squashing it.
struct Decomposed {
    double tx, ty, sx, sy, angle, k;
};

Decomposed decompose(const std::array<double, 6>& m)
{
    double a = m[0], b = m[1], c = m[2], d = m[3];
    // sx is the length of (a, b) and the angle its direction; translation is carried through
    // unchanged.
    Decomposed r { m[4], m[5], std::hypot(a, b), 0, std::atan2(b, a), 0 };
    if (r.sx > 1e-12) {
        // The determinant over sx gives sy, and (a·c + b·d) / sx the shear.
        r.sy = (a * d - b * c) / r.sx;
        r.k = (a * c + b * d) / r.sx;
    } else {
        // With (a, b) near zero the angle cannot come from it, so it is taken from (c, d).
        r.sy = std::hypot(c, d);
        r.angle = std::atan2(-c, d);
    }
    return r;
}

std::array<double, 6> compose(const Decomposed& r)
{
    AffineTransform m = AffineTransform(r.sx, 0, r.k, r.sy, 0, 0).concat(AffineTransform::makeRotation(r.angle));
    return { m.a, m.b, m.c, m.d, r.tx, r.ty };
}

} // namespace

double Animator::ease(AnimationOptions options, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    // The two curve bits pick the easing; 0 in those bits falls to the default ease-in-out.
    switch (options & Animation::CurveMask) {
    case Animation::CurveLinear: return t;
    case Animation::CurveEaseIn: return bezierY(t, 0.42, 0, 1, 1);
    case Animation::CurveEaseOut: return bezierY(t, 0, 0, 0.58, 1);
    default: return bezierY(t, 0.42, 0, 0.58, 1);
    }
}

std::array<double, 6> Animator::interpolate(AnimatedProperty p, const std::array<double, 6>& from,
                                            const std::array<double, 6>& to, double t)
{
    auto lerp = [t](double a, double b) { return a + (b - a) * t; };
    std::array<double, 6> out {};
    if (p != AnimatedProperty::Transform) {
        // Other properties blend all six values alike: at t = 0.25 from 0 to 100 gives 25.
        for (size_t i = 0; i < 6; ++i)
            out[i] = lerp(from[i], to[i]);
        return out;
    }
    // The endpoints are returned exactly, so decomposing and recomposing cannot nudge them.
    if (t <= 0)
        return from;
    if (t >= 1)
        return to;
    Decomposed a = decompose(from), b = decompose(to);
    // Turn the short way round.
    double turn = b.angle - a.angle;
    // From 170° to −170° the raw turn is −340°; adding a full turn makes it +20°, passing through
    // 180°.
    while (turn > std::numbers::pi)
        turn -= 2 * std::numbers::pi;
    while (turn < -std::numbers::pi)
        turn += 2 * std::numbers::pi;
    Decomposed r { lerp(a.tx, b.tx), lerp(a.ty, b.ty),   lerp(a.sx, b.sx),
                   lerp(a.sy, b.sy), a.angle + turn * t, lerp(a.k, b.k) };
    return compose(r);
}

bool ViewAnimationState::animates(AnimatedProperty p) const
{
    return std::any_of(animations.begin(), animations.end(), [p](const auto& a) { return a.property == p; });
}

bool ViewAnimationState::blocksInteraction(double now) const
{
    for (const auto& a : animations) {
        // A non-interactive animation blocks from now until its end, including a delay before it
        // starts.
        if (!(a.options & Animation::AllowUserInteraction) && now < a.begin + a.duration)
            return true;
        // A repeating non-interactive animation never ends, so it always blocks.
        if (!(a.options & Animation::AllowUserInteraction) && (a.options & Animation::Repeat))
            return true;
    }
    return false;
}

bool ViewAnimationState::valueAt(AnimatedProperty p, double now, std::array<double, 6>& out) const
{
    const PropertyAnimation* first = nullptr;
    const PropertyAnimation* current = nullptr;
    for (const auto& a : animations) {
        if (a.property != p)
            continue;
        // first is the earliest-starting animation; current is the latest one that has already
        // begun.
        if (!first || a.begin < first->begin)
            first = &a;
        if (a.begin <= now && (!current || a.begin >= current->begin))
            current = &a;
    }
    if (!first)
        return false;
    if (!current) {
        // Before any animation has begun (during a delay), the start value is shown.
        out = first->from;
        return true;
    }
    // A zero duration jumps straight to the end value.
    double t = current->duration > 0 ? (now - current->begin) / current->duration : 1.0;
    bool reverse = current->options & Animation::Autoreverse;
    // At t = 1.3, repeat with autoreverse gives 2 − 1.3 = 0.7, repeat alone 0.3, autoreverse alone
    // 0.7 (and 0 from t = 2 on), neither 1.
    if (current->options & Animation::Repeat) {
        if (reverse) {
            double cycle = std::fmod(t, 2.0);
            t = cycle <= 1 ? cycle : 2 - cycle;
        } else {
            t = std::fmod(t, 1.0);
        }
    } else if (reverse) {
        t = t <= 1 ? t : std::max(0.0, 2 - t);
    } else {
        t = std::min(t, 1.0);
    }
    // Keyframe segments always run at constant speed, whatever curve the block asked for.
    AnimationOptions curve = current->keyframe ? AnimationOptions(Animation::CurveLinear) : current->options;
    out = Animator::interpolate(p, current->from, current->to, Animator::ease(curve, t));
    return true;
}

// --- the animator --------------------------------------------------------

Animator& Animator::shared()
{
    static Animator animator;
    return animator;
}

void Animator::discardAll()
{
    // Only the animator's own lists and flags are reset; animations stored on views and groups'
    // completions are not touched here.
    m_blocks.clear();
    m_views.clear();
    disabledDepth = 0;
    enabled = true;
    if (m_link) {
        m_link->invalidate();
        m_link.reset();
    }
}

namespace {
const ProcessStateReset g_reset_animator { ResetOrder::Screens, [] { Animator::shared().discardAll(); } };
} // namespace

bool Animator::isCapturing() const
{
    // Capturing needs an open block, animations enabled and no performWithoutAnimation in
    // progress.
    return !m_blocks.empty() && enabled && disabledDepth == 0;
}

void Animator::beginBlock(double duration, double delay, AnimationOptions options, bool keyframes,
                          View::Completion completion)
{
    KIT_ASSERT_MAIN_THREAD();
    auto block = std::make_unique<Block>();
    // Negative durations and delays become 0; the start is fixed at call time plus delay.
    block->duration = std::max(0.0, duration);
    block->begin = clock().monotonic() + std::max(0.0, delay);
    block->options = options;
    block->keyframes = keyframes;
    block->group = std::make_shared<AnimationGroup>();
    block->group->completion = std::move(completion);
    block->group->repeats = options & Animation::Repeat;
    m_blocks.push_back(std::move(block));
}

void Animator::endBlock()
{
    if (m_blocks.empty())
        return;
    std::unique_ptr<Block> block = std::move(m_blocks.back());
    m_blocks.pop_back();
    auto group = block->group;
    // No property changed in the block; the completion still runs with true, posted to the run
    // loop.
    if (group->live == 0) {
        // Nothing to animate: the platform still reports a finished run,
        // after the current turn of the run loop.
        finishGroup(group, true, true);
        return;
    }
    if (group->repeats)
        return;
    // Duration 0.3 with autoreverse and delay 0.1 ends 0.1 + 0.6 = 0.7 s after beginBlock.
    double length = block->duration * ((block->options & Animation::Autoreverse) ? 2 : 1);
    double end = block->begin + length;
    std::weak_ptr<AnimationGroup> weak = group;
    group->timer = Timer::scheduled(
        std::max(0.0, end - clock().monotonic()), false,
        [this, weak](Timer&) {
            if (auto g = weak.lock())
                finishGroup(g, !g->cancelled, false);
        },
        RunLoopMode::Common);
}

void Animator::beginKeyframe(double relativeStart, double relativeDuration)
{
    // Ignored outside an animateKeyframes block.
    if (m_blocks.empty() || !m_blocks.back()->keyframes)
        return;
    m_blocks.back()->keyStart = std::clamp(relativeStart, 0.0, 1.0);
    // The length is cut to what is left of the block: start 0.8 with length 0.5 becomes 0.2.
    m_blocks.back()->keyDuration = std::clamp(relativeDuration, 0.0, 1.0 - m_blocks.back()->keyStart);
}

void Animator::endKeyframe()
{
    if (m_blocks.empty())
        return;
    // Changes after a keyframe span the whole block again.
    m_blocks.back()->keyStart = 0;
    m_blocks.back()->keyDuration = 1;
}

void Animator::cancel(PropertyAnimation& animation)
{
    auto group = animation.group;
    // Detaching the group first means a second cancel of the same animation cannot count down
    // twice.
    animation.group.reset();
    if (!group)
        return;
    group->cancelled = true;
    // The last live animation gone ends the group as unfinished, with the completion posted later.
    if (--group->live <= 0)
        finishGroup(group, false, true);
}

void Animator::propertyChanging(View& view, AnimatedProperty property, const std::array<double, 6>& from,
                                const std::array<double, 6>& to)
{
    auto* state = view.animationState();
    // A zero-duration block counts as no animation: the change applies at once and cancels that
    // property's running animations.
    if (!isCapturing() || m_blocks.back()->duration <= 0) {
        // A change outside an animation stops that property's animations.
        if (state && state->animates(property)) {
            auto& list = state->animations;
            // Animations are taken out before cancel runs, since finishing a group walks views'
            // animation lists.
            std::vector<PropertyAnimation> stopped;
            for (auto it = list.begin(); it != list.end();) {
                if (it->property == property) {
                    stopped.push_back(std::move(*it));
                    it = list.erase(it);
                } else {
                    ++it;
                }
            }
            for (auto& a : stopped)
                cancel(a);
        }
        return;
    }
    Block& block = *m_blocks.back();
    auto& s = view.ensureAnimationState();
    PropertyAnimation a;
    a.property = property;
    a.options = block.options;
    a.group = block.group;
    a.keyframe = block.keyframes;
    a.from = from;
    a.to = to;
    if (block.keyframes) {
        // Duration 2 with keyStart 0.25 and keyDuration 0.5 starts 0.5 s after the block and lasts
        // 1 s.
        a.begin = block.begin + block.duration * block.keyStart;
        a.duration = block.duration * block.keyDuration;
        // A later keyframe of the same property starts where the one before
        // it in this block ends.
        const PropertyAnimation* before = nullptr;
        for (const auto& other : s.animations) {
            if (other.property == property && other.group == block.group && (!before || other.begin >= before->begin))
                before = &other;
        }
        // The latest-starting animation of this property in this group supplies the start value,
        // chaining keyframes.
        if (before)
            a.from = before->to;
    } else {
        a.begin = block.begin;
        a.duration = block.duration;
    }
    // Animations of the property from other blocks are replaced.
    std::vector<PropertyAnimation> replaced;
    for (auto it = s.animations.begin(); it != s.animations.end();) {
        // Animations from this same group are kept, so its keyframes pile up instead of replacing
        // each other.
        if (it->property == property && it->group != block.group) {
            replaced.push_back(std::move(*it));
            it = s.animations.erase(it);
        } else {
            ++it;
        }
    }
    s.animations.push_back(std::move(a));
    // Counted before the replaced animations are cancelled, so this group cannot reach zero
    // meanwhile.
    ++block.group->live;
    for (auto& r : replaced)
        cancel(r);
    watch(view);
}

void Animator::finishGroup(const std::shared_ptr<AnimationGroup>& group, bool finished, bool deferred)
{
    if (group->done)
        return;
    group->done = true;
    if (group->timer)
        group->timer->invalidate();
    group->timer.reset();
    // Drop what is left of the group's animations; the model values are
    // already the final ones.
    for (auto& weak : m_views) {
        auto view = weak.lock();
        if (!view || !view->animationState())
            continue;
        auto& list = view->animationState()->animations;
        // A bounds animation changes the drawn content, so its view is marked dirty; otherwise
        // only a view that lost animations is marked moved.
        const bool resized = std::any_of(list.begin(), list.end(), [&](const auto& a) {
            return a.group == group && a.property == AnimatedProperty::Bounds;
        });
        size_t before = list.size();
        list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& a) { return a.group == group; }),
                   list.end());
        if (resized)
            view->markDirty();
        else if (list.size() != before)
            view->markMoved();
    }
    group->live = 0;
    // Taken out before it is called, so any later finishGroup finds nothing to call.
    auto completion = std::move(group->completion);
    group->completion = nullptr;
    if (!completion)
        return;
    // Deferred finishes come from endBlock and cancel, inside the caller's own work; the end timer
    // calls the completion directly.
    if (deferred)
        RunLoop::main().post([completion = std::move(completion), finished] { completion(finished); });
    else
        completion(finished);
}

void Animator::removeAll(View& view)
{
    auto* state = view.animationState();
    if (!state)
        return;
    // Moved out first so that finishGroup, run by cancel, sees an already emptied list.
    auto list = std::move(state->animations);
    state->animations.clear();
    for (auto& a : list)
        cancel(a);
}

void Animator::watch(View& view)
{
    // The view must be owned by a shared_ptr; it is kept weakly and added only once.
    auto self = std::static_pointer_cast<View>(view.shared_from_this());
    bool known = std::any_of(m_views.begin(), m_views.end(), [&](const auto& w) { return w.lock() == self; });
    if (!known)
        m_views.push_back(self);
    if (!m_link) {
        // The display link is created on the first watched view and removed once none are left.
        m_link = DisplayLink::make([this](DisplayLink&) { tick(); });
        m_link->addToRunLoop(RunLoopMode::Common);
    }
}

void Animator::tick()
{
    for (auto it = m_views.begin(); it != m_views.end();) {
        auto view = it->lock();
        // Views that are gone or have nothing left to animate stop being watched.
        if (!view || !view->hasAnimations()) {
            it = m_views.erase(it);
            continue;
        }
        // A view that only moves, turns, scales or fades draws the same
        // content: a kept picture of it stays good.
        // A running fade transition changes what the view itself shows.
        const auto* state = view->animationState();
        if (!state || state->animates(AnimatedProperty::Bounds) || !view->transitions().empty())
            view->markDirty();
        else
            view->markMoved();
        ++it;
    }
    if (m_views.empty() && m_link) {
        m_link->invalidate();
        m_link.reset();
    }
}

// --- View's animation API -----------------------------------------------

void View::animate(double duration, double delay, AnimationOptions options, Block animations, Completion completion)
{
    auto& animator = Animator::shared();
    // The block is on top while animations runs, so its property setters reach propertyChanging;
    // nested animate calls push their own block.
    animator.beginBlock(duration, delay, options, false, std::move(completion));
    if (animations)
        animations();
    animator.endBlock();
}

void View::animate(double duration, Block animations, Completion completion)
{
    animate(duration, 0, 0, std::move(animations), std::move(completion));
}

void View::animateKeyframes(double duration, double delay, AnimationOptions options, Block animations,
                            Completion completion)
{
    auto& animator = Animator::shared();
    animator.beginBlock(duration, delay, options, true, std::move(completion));
    if (animations)
        animations();
    animator.endBlock();
}

void View::addKeyframe(double relativeStart, double relativeDuration, Block changes)
{
    auto& animator = Animator::shared();
    animator.beginKeyframe(relativeStart, relativeDuration);
    if (changes)
        changes();
    animator.endKeyframe();
}

void View::performWithoutAnimation(const Block& changes)
{
    auto& animator = Animator::shared();
    // A depth counter lets nested calls work; changes inside apply at once and cancel those
    // properties' animations.
    ++animator.disabledDepth;
    if (changes)
        changes();
    --animator.disabledDepth;
}

bool View::areAnimationsEnabled()
{
    return Animator::shared().enabled;
}

void View::setAnimationsEnabled(bool enabled)
{
    // Checked only when a change is captured; animations already running are left as they are.
    Animator::shared().enabled = enabled;
}

} // namespace kit
