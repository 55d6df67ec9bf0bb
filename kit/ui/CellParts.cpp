/*
 * Carries out the view chores that table and collection cells share: swapping the background view
 * held in a slot, sizing a view to fill a rectangle, and passing a highlight down a view tree.
 */
#include "kit/ui/CellParts.h"

#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

namespace kit {

bool replaceBackgroundView(View& cell, std::shared_ptr<View>& slot, std::shared_ptr<View> view)
{
    if (slot == view)
        return false;
    if (slot)
        slot->removeFromSuperview();
    slot = std::move(view);
    if (slot) {
        // Detached first, so a view still inside another superview leaves it before going in at
        // index 0, beneath every other subview.
        slot->removeFromSuperview();
        cell.insertSubview(slot, 0);
    }
    return true;
}

void fillCell(View& view, const Rect& bounds)
{
    view.setBounds(Rect(view.bounds().origin, bounds.size));
    view.setCenter(bounds.center());
}

void propagateHighlight(View& view, bool highlighted)
{
    if (auto* label = dynamic_cast<Label*>(&view))
        label->setHighlighted(highlighted);
    else if (auto* image = dynamic_cast<ImageView*>(&view))
        image->setHighlighted(highlighted);
    // Recursion reaches every subview, including those inside labels and image views.
    for (const auto& sub : view.subviews())
        propagateHighlight(*sub, highlighted);
}

} // namespace kit
