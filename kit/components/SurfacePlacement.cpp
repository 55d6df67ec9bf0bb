/*
 * Works out where a view sits in window points and how much of it survives clipping. The view's
 * bounds are turned into window coordinates and cut to the window, then cut again by each clipping
 * ancestor while walking up the superview chain.
 */
#include "kit/components/SurfacePlacement.h"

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
        // One hidden or fully transparent view anywhere up the chain empties the visible
        // rectangle.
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
    return p;
}

} // namespace kit
