#pragma once

#include "kit/ui/View.h"

#include <memory>

namespace kit {

// Table and collection cells hold their background view in a slot: a new
// one takes the old one's place as the cell's lowest subview. False when
// `view` is the one already there (then nothing changes).
inline bool replaceBackgroundView(View& cell, std::shared_ptr<View>& slot, std::shared_ptr<View> view)
{
    if (slot == view)
        return false;
    if (slot)
        slot->removeFromSuperview();
    slot = std::move(view);
    if (slot) {
        slot->removeFromSuperview();
        cell.insertSubview(slot, 0);
    }
    return true;
}

} // namespace kit
