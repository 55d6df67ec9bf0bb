#pragma once

#include "kit/graphics/Rect.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>

namespace kit {

class InterfaceOwner;
class View;

// A declarative view tree read from resources/interface/<name>.json (the
// format is described in docs/interface-files.md). A file is read once and
// kept; every instantiate() builds a new, independent tree and hands its
// outlets to the owner (or, in cell files, to the root view).
//
// Mistakes in a file (unknown class, key or outlet, a value of the wrong
// kind) are programming errors of the application's own resources: they
// raise the named exception kInterfaceFileException with the file and the
// place in it.
class InterfaceFile {
public:
    static constexpr const char* kInterfaceFileException = "InterfaceFileException";

    // Makes a view for a node of the file (the node is passed for classes
    // whose making depends on it, such as a collection view's layout).
    using Factory = std::function<std::shared_ptr<View>(const nlohmann::json& node)>;
    // Applies one key of the class; answers false for keys it does not know.
    using Applier = std::function<bool(View& view, const std::string& key, const nlohmann::json& value)>;
    // Points the view's connection `name` (such as "dataSource") at the
    // target; answers false for names it does not know or a target of the
    // wrong kind.
    using Connector =
        std::function<bool(View& view, const std::string& name, const std::shared_ptr<InterfaceOwner>& target)>;

    // The file `name`, or nullptr when there is none. Thread: main.
    static std::shared_ptr<InterfaceFile> named(const std::string& name);
    static bool exists(const std::string& name);
    // A file from text (tests, tools); raises on malformed JSON.
    static std::shared_ptr<InterfaceFile> fromJSON(const std::string& text, std::string name);
    // Forgets the files read so far.
    static void clearCache();

    // Builds a new tree. Outlets go to `owner` unless the file sends them to
    // its root; awakeFromNib() then runs on every view of the new tree that
    // is an InterfaceOwner, deepest first.
    std::shared_ptr<View> instantiate(const std::shared_ptr<InterfaceOwner>& owner = nullptr) const;
    const std::string& name() const { return m_name; }

    // Classes by name. `base` (a registered name, or empty for none) lends
    // its keys and connections; the class's own applier is asked first.
    static void registerClass(const std::string& name, const std::string& base, Factory factory, Applier applier = {},
                              Connector connector = {});
    // A class made by its own T::make(const Rect&) that takes its base's
    // keys.
    template<typename T>
    static void registerClass(const std::string& name, const std::string& base)
    {
        // An inherited make() would build the base class under T's name.
        static_assert(std::is_same_v<decltype(T::make(Rect {})), std::shared_ptr<T>>,
                      "the class needs a static make(const Rect&) of its own");
        registerClass(name, base, [](const nlohmann::json&) -> std::shared_ptr<View> { return T::make(Rect {}); });
    }
    static bool isClassRegistered(const std::string& name);

private:
    InterfaceFile(std::string name, nlohmann::json document);
    std::string m_name;
    nlohmann::json m_document;
};

} // namespace kit
