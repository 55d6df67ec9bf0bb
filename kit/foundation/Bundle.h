#pragma once

#include "InfoDictionary.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

// The application's installed resources, found by name and type, and its
// settings file ("Info.json" in the resources folder).
class Bundle {
public:
    // Resources folder: $ZORVANE_RESOURCES_DIR if set, else
    // "<executable dir>/resources", else
    // "<executable dir>/../share/zorvane/resources".
    static Bundle& main();
    // Points the main bundle at another folder and, if given, another
    // settings dictionary (else the folder's Info.json).
    static void setMainForTesting(std::filesystem::path resources_dir,
                                  std::optional<InfoDictionary> info = std::nullopt);
    // Replaces only the main bundle's settings dictionary.
    static void setMainInfoDictionaryForTesting(InfoDictionary info);

    explicit Bundle(std::filesystem::path resources_dir);

    const std::filesystem::path& resourcesDir() const { return m_resources_dir; }

    // "<name>.<type>" (or `name` alone when type is empty) in the resources
    // folder, else in its subfolders (first in name order). Names that
    // would leave the folder ("..", absolute paths) find nothing.
    std::optional<std::filesystem::path> pathForResource(std::string_view name, std::string_view type) const;

    const InfoDictionary& infoDictionary() const { return m_info; }
    // The application's name, as windows, saved files and the device show
    // it: "BundleName" of the settings file, else the program's file name.
    std::string name() const;
    void setInfoDictionary(InfoDictionary info) { m_info = std::move(info); }

private:
    std::filesystem::path m_resources_dir;
    InfoDictionary m_info;
    mutable std::mutex m_index_mutex;
    mutable std::unique_ptr<std::map<std::string, std::filesystem::path>> m_index;
};

} // namespace kit
