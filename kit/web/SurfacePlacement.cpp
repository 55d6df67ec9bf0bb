/*
 * Computes where a native surface must sit for a view: its window rectangle, the part left after
 * clipping by ancestors and the window, and the rectangles of later window subviews lying over it.
 * It walks the superview chain once for hiding and clipping. It then walks the window's direct
 * subviews, counting only those after the one holding the view. A view outside any window gets
 * empty rectangles and is not visible.
 */
#include "kit/web/SurfacePlacement.h"

#include "kit/ui/View.h"
#include "kit/ui/Window.h"

namespace kit {

SurfacePlacement surfacePlacement(const View& view)
{
    SurfacePlacement p;
    auto window = view.window();
    if (!window)
        return p;
    p.rect = view.convertRectTo(view.bounds(), nullptr);
    Rect visible = p.rect.intersection(window->bounds());
    bool shown = true;
    for (const View* v = &view; v; v = v->superview().get()) {
        if (v->isHidden() || v->alpha() <= 0) {
            shown = false;
            break;
        }
        // A scroll view clips what it scrolled out of sight.
        if (v != &view && v->clipsToBounds())
            visible = visible.intersection(v->convertRectTo(v->bounds(), nullptr));
    }
    p.visibleRect = shown ? visible : Rect();
    p.visible = shown && !visible.isEmpty();
    if (!p.visible)
        return p;
    // Alerts and presented screens are later subviews of the window.
    const View* top = &view;
    while (top->superview() && top->superview().get() != window.get())
        top = top->superview().get();
    bool later = false;
    for (const auto& sibling : window->subviews()) {
        if (sibling.get() == top) {
            later = true;
            continue;
        }
        if (!later || sibling->isHidden() || sibling->alpha() <= 0)
            continue;
        const Rect over = sibling->convertRectTo(sibling->bounds(), nullptr).intersection(p.visibleRect);
        if (over.isEmpty())
            continue;
        // A sibling covering the whole visible rectangle hides the surface entirely, so the
        // partial covers found so far are dropped.
        if (over == p.visibleRect) {
            p.visible = false;
            p.coveredBy.clear();
            return p;
        }
        p.coveredBy.push_back(over);
    }
    return p;
}

} // namespace kit
