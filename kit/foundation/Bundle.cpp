/*
 * Locates the application's resources folder, reads its Info.json and turns resource names into
 * files. main() builds one shared Bundle lazily under a mutex. The test setters and the
 * process-state reset replace that pointer, moving the old bundle into a retired list rather than
 * deleting it. pathForResource first tries the name directly under the folder, and for bare names
 * it falls back to an index of subfolder files built on first use.
 */
#include "kit/foundation/Bundle.h"

#include "kit/foundation/ProcessState.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace kit {

namespace {

std::filesystem::path executableDir()
{
    std::error_code ec;
    // /proc/self/exe is the Linux link to the running program; if it cannot be read, the current
    // working directory is used instead.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path(ec) : exe.parent_path();
}

std::filesystem::path defaultResourcesDir()
{
    // An empty variable counts as unset.
    if (const char* dir = std::getenv("ZORVANE_RESOURCES_DIR"); dir && *dir)
        return dir;
    auto exeDir = executableDir();
    std::error_code ec;
    if (std::filesystem::is_directory(exeDir / "resources", ec))
        return exeDir / "resources";
    // lexically_normal folds the "..", so an executable in /usr/bin gives
    // /usr/share/zorvane/resources.
    return (exeDir / ".." / "share" / "zorvane" / "resources").lexically_normal();
}

std::mutex g_main_mutex;
Bundle* g_main = nullptr;
// Replaced main bundles stay alive: references to them may still be held.
std::vector<std::unique_ptr<Bundle>>* g_retired = new std::vector<std::unique_ptr<Bundle>>;

// A resource name is a file name or a path inside the folder: never
// absolute, never through "..".
// The next main() reads the resources folder and settings file again.
const ProcessStateReset g_reset_bundle { ResetOrder::Foundation, [] {
                                            std::lock_guard lock(g_main_mutex);
                                            if (g_main)
                                                g_retired->emplace_back(g_main);
                                            g_main = nullptr;
                                        } };

bool staysInside(const std::filesystem::path& relative)
{
    if (relative.empty() || relative.is_absolute() || relative.has_root_name())
        return false;
    // Iterating a path yields its components, so "a/../b" is refused even though it would
    // normalise to a path inside the folder.
    for (const auto& part : relative)
        if (part == "..")
            return false;
    return true;
}

} // namespace

Bundle& Bundle::main()
{
    std::lock_guard lock(g_main_mutex);
    if (!g_main)
        g_main = new Bundle(defaultResourcesDir()); // used until exit
    return *g_main;
}

void Bundle::setMainForTesting(std::filesystem::path resources_dir, std::optional<InfoDictionary> info)
{
    auto* bundle = new Bundle(std::move(resources_dir));
    if (info)
        bundle->setInfoDictionary(std::move(*info));
    std::lock_guard lock(g_main_mutex);
    if (g_main)
        g_retired->emplace_back(g_main);
    g_main = bundle;
}

void Bundle::setMainInfoDictionaryForTesting(InfoDictionary info)
{
    main().setInfoDictionary(std::move(info));
}

Bundle::Bundle(std::filesystem::path resources_dir)
    : m_resources_dir(std::move(resources_dir))
    , m_info(InfoDictionary::fromFile(m_resources_dir / "Info.json"))
{
}

std::optional<std::filesystem::path> Bundle::pathForResource(std::string_view name, std::string_view type) const
{
    std::string fileName(name);
    if (!type.empty()) {
        fileName += '.';
        fileName += type;
    }
    std::filesystem::path relative(fileName);
    if (!staysInside(relative))
        return std::nullopt;

    std::error_code ec;
    auto direct = m_resources_dir / relative;
    if (std::filesystem::is_regular_file(direct, ec))
        return direct;
    // A name with a folder part must match exactly; only bare file names fall back to the
    // subfolder index.
    if (relative.has_parent_path())
        return std::nullopt;

    // Files in subfolders are found by their name alone; the index is made
    // on first use, as the installed resources do not change while running.
    std::lock_guard lock(m_index_mutex);
    if (!m_index) {
        m_index = std::make_unique<std::map<std::string, std::filesystem::path>>();
        std::vector<std::filesystem::path> files;
        for (auto it = std::filesystem::recursive_directory_iterator(m_resources_dir, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            // depth() > 0 leaves out top-level files, which the direct lookup already covered. An
            // error ends the walk, and the index keeps whatever was gathered until then.
            if (it->is_regular_file(ec) && it.depth() > 0)
                files.push_back(it->path());
        }
        // Sorting the full paths before try_emplace makes the first path in name order win when
        // two subfolders hold the same file name, e.g. a/icon.png over b/icon.png.
        std::sort(files.begin(), files.end());
        for (auto& file : files)
            m_index->try_emplace(file.filename().string(), file);
    }
    auto found = m_index->find(fileName);
    if (found == m_index->end())
        return std::nullopt;
    return found->second;
}

std::string Bundle::name() const
{
    if (auto name = m_info.stringForKey("BundleName"); name && !name->empty())
        return *name;
    std::error_code ec;
    // If the link cannot be read, the path is empty and so is the returned name.
    return std::filesystem::read_symlink("/proc/self/exe", ec).filename().string();
}

} // namespace kit
