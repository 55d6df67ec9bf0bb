#pragma once

#include "kit/ui/View.h"

#include <memory>

namespace kit {

// What table and collection cells do alike with their own views.

// A cell holds its background view in a slot: a new one takes the old
// one's place as the cell's lowest subview. False when `view` is the one
// already there (then nothing changes).
bool replaceBackgroundView(View& cell, std::shared_ptr<View>& slot, std::shared_ptr<View> view);

// Sets a view's size and place to `bounds` without touching its transform,
// so a rotated background keeps its rotation.
void fillCell(View& view, const Rect& bounds);

// Labels and image views under `view` show their highlighted look or not.
void propagateHighlight(View& view, bool highlighted);

} // namespace kit
