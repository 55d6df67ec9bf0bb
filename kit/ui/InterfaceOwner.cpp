/*
 * Outlets go first to a slot registered under the name, and only names without a slot fall back to
 * the virtual setOutlet().
 */
#include "kit/ui/InterfaceOwner.h"

namespace kit {

bool InterfaceOwner::setOutlet(const std::string&, const std::shared_ptr<View>&)
{
    return false;
}

InterfaceOwner::OutletResult InterfaceOwner::connectOutlet(const std::string& name, const std::shared_ptr<View>& view)
{
    if (auto it = m_outlets.find(name); it != m_outlets.end())
        return it->second(view) ? OutletResult::Connected : OutletResult::WrongClass;
    return setOutlet(name, view) ? OutletResult::Connected : OutletResult::UnknownName;
}

} // namespace kit
