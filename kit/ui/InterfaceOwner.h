#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace kit {

class View;

// Something an interface file hands views to: a view controller (the file's
// owner) or the root view of a cell file. Outlets arrive through slots the
// owner registered, which check the view's class, or through setOutlet().
class InterfaceOwner {
public:
    virtual ~InterfaceOwner() = default;

    // Called for outlets without a registered slot. Answers whether the
    // name is known; an unknown outlet fails the load.
    virtual bool setOutlet(const std::string& name, const std::shared_ptr<View>& view);
    // Runs once every outlet and connection of the file is made.
    virtual void awakeFromNib() { }

    // Connects `name` to the view handed over, if it is of the class that
    // `slot`, a std::weak_ptr or std::shared_ptr, holds (weak slots hold
    // what the view tree keeps alive, as the platform's outlets do).
    // Returns false from connectOutlet when the view is of another class.
    template<typename Slot>
    void registerOutlet(const std::string& name, Slot& slot)
    {
        m_outlets[name] = [&slot](const std::shared_ptr<View>& v) {
            auto typed = std::dynamic_pointer_cast<typename Slot::element_type>(v);
            if (!typed)
                return false;
            slot = typed;
            return true;
        };
    }

    enum class OutletResult { Connected, UnknownName, WrongClass };
    OutletResult connectOutlet(const std::string& name, const std::shared_ptr<View>& view);

private:
    std::map<std::string, std::function<bool(const std::shared_ptr<View>&)>> m_outlets;
};

} // namespace kit
