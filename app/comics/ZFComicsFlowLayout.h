#pragma once

#include "kit/ui/CollectionViewFlowLayout.h"

// The comic grid's layout: a flow layout whose sizes the grid screen sets
// on every layout pass.
class ZFComicsFlowLayout : public kit::CollectionViewFlowLayout { };
