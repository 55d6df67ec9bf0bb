#pragma once

#include "kit/foundation/RunLoop.h"

#include <cassert>

// Views, windows and the application are main-thread objects; debug builds
// catch a call from elsewhere at its source.
#define KIT_ASSERT_MAIN_THREAD() assert(::kit::RunLoop::isMainThread())
