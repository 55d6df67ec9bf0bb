/*
 * Reads the process clock, so a virtual clock in tests controls now().
 */
#include "kit/foundation/Date.h"

#include "kit/foundation/Clock.h"

namespace kit {

Date Date::now()
{
    return Date(kit::clock().now());
}

double Date::timeIntervalSinceNow() const
{
    return m_seconds - kit::clock().now();
}

} // namespace kit
