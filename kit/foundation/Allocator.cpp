/*
 * Wraps two glibc heap controls in calls that compile to nothing on other C libraries.
 */
#include "kit/foundation/Allocator.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kit {

void configureAllocator()
{
#if defined(__GLIBC__)
    mallopt(M_MXFAST, 0);
#endif
}

void releaseFreeMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace kit
