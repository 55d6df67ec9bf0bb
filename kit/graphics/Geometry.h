#pragma once

// The plain geometry values in one include.
#include "kit/graphics/AffineTransform.h"
#include "kit/graphics/EdgeInsets.h"
#include "kit/graphics/Point.h"
#include "kit/graphics/Rect.h"
#include "kit/graphics/Size.h"
