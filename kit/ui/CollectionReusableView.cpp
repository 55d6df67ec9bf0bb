/*
 * Makes a plain reusable view by creating it and then giving it its frame.
 */
#include "kit/ui/CollectionReusableView.h"

namespace kit {

std::shared_ptr<CollectionReusableView> CollectionReusableView::make(const Rect& frame)
{
    auto view = create<CollectionReusableView>();
    view->initFrame(frame);
    return view;
}

} // namespace kit
