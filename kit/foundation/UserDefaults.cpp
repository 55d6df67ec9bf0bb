/*
 * Keeps string-keyed settings in one JSON object guarded by m_mutex. The object is loaded from the
 * file when the instance is made, and a damaged file is moved aside. Typed getters all go through
 * lookup(), which copies the value under the lock and then converts it. Setters change the object
 * and mark it dirty. synchronize() writes a snapshot through a temporary file and a rename, and
 * m_file_mutex keeps one writer at a time. standard() lazily makes a process-wide instance that is
 * saved at normal exit; resetStandardForTesting() retires it without destroying it.
 */
#include "kit/foundation/UserDefaults.h"

#include "kit/foundation/Files.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/ProcessState.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace kit {

namespace {

// Guards g_standard, g_retired and the exit handler's save.
std::mutex g_standard_mutex;
UserDefaults* g_standard = nullptr;
// Forgotten standard instances stay alive: a caller may still hold one.
std::vector<std::unique_ptr<UserDefaults>>* g_retired = new std::vector<std::unique_ptr<UserDefaults>>;

// Loops because write may take only part of the bytes, and retries when a signal interrupts it.
bool writeAll(int fd, const std::string& bytes)
{
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        written += static_cast<size_t>(n);
    }
    return true;
}

std::optional<double> numberFromText(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    // strtod skips leading blanks and ignores what follows the number, so "3 apples" gives 3. It
    // also accepts "inf" and "nan", which is why integerForKey checks isfinite.
    double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str())
        return std::nullopt;
    return value;
}

} // namespace

UserDefaults& UserDefaults::standard()
{
    std::lock_guard lock(g_standard_mutex);
    if (!g_standard) {
        // Never destroyed (queues may still write at exit); written once
        // more when the process exits normally, as the platform's defaults
        // are saved without being asked.
        g_standard = new UserDefaults(paths::appConfigDir() / "defaults.json");
        // The static flag registers the exit handler once, even when a reset later leads to a new
        // instance being made.
        static bool registered = false;
        if (!registered) {
            registered = true;
            // Saves only whichever instance is standard at exit time; retired instances are never
            // written.
            std::atexit([] {
                std::lock_guard lock(g_standard_mutex);
                if (g_standard && g_standard->hasUnsavedChanges())
                    g_standard->synchronize();
            });
        }
    }
    return *g_standard;
}

void UserDefaults::resetStandardForTesting()
{
    std::lock_guard lock(g_standard_mutex);
    // Ownership passes to g_retired, so references a caller still holds to the old instance stay
    // valid.
    if (g_standard)
        g_retired->emplace_back(g_standard);
    g_standard = nullptr;
}

namespace {
const ProcessStateReset g_reset_defaults { ResetOrder::Foundation, [] { UserDefaults::resetStandardForTesting(); } };
} // namespace

UserDefaults::UserDefaults(std::filesystem::path file) : m_file(std::move(file))
{
    load();
}

void UserDefaults::load()
{
    std::error_code ec;
    if (!std::filesystem::exists(m_file, ec))
        return;
    // An unreadable file reads as "", which fails to parse. It then goes the damaged path, as does
    // valid JSON that is not an object, such as an array.
    auto parsed = nlohmann::json::parse(readFile(m_file).value_or(""), nullptr, false);
    if (!parsed.is_discarded() && parsed.is_object()) {
        m_values = std::move(parsed);
        return;
    }
    // Damaged: keep it for whoever wants to look, and start empty rather
    // than refuse to start.
    auto stamp =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::filesystem::path aside = m_file;
    aside += ".damaged-" + std::to_string(stamp);
    // If the rename fails, m_damaged_copy stays unset and the damaged file remains at m_file,
    // where the next synchronize() replaces it.
    std::filesystem::rename(m_file, aside, ec);
    if (!ec)
        m_damaged_copy = aside;
    std::fprintf(stderr, "user defaults: %s is damaged; kept as %s, starting empty\n", m_file.c_str(),
                 ec ? "(could not move it)" : aside.c_str());
}

std::optional<nlohmann::json> UserDefaults::lookup(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    // Returned by copy, so no caller keeps a reference into m_values once the lock is released.
    return *it;
}

bool UserDefaults::hasKey(const std::string& key) const
{
    return lookup(key).has_value();
}

std::optional<nlohmann::json> UserDefaults::valueForKey(const std::string& key) const
{
    return lookup(key);
}

bool UserDefaults::boolForKey(const std::string& key) const
{
    auto value = lookup(key);
    if (!value)
        return false;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_number())
        return value->get<double>() != 0;
    if (value->is_string()) {
        auto text = value->get<std::string>();
        // Only these six spellings count as true. Any other text is true only if it reads as a
        // nonzero number: "no" gives false, "2" gives true.
        if (text == "YES" || text == "yes" || text == "true" || text == "TRUE" || text == "Y" || text == "y")
            return true;
        auto number = numberFromText(text);
        return number && *number != 0;
    }
    return false;
}

long long UserDefaults::integerForKey(const std::string& key) const
{
    auto value = lookup(key);
    if (!value)
        return 0;
    if (value->is_number_integer())
        return value->get<long long>();
    std::optional<double> number;
    if (value->is_number())
        number = value->get<double>();
    else if (value->is_boolean())
        number = value->get<bool>() ? 1 : 0;
    else if (value->is_string())
        number = numberFromText(value->get<std::string>());
    // NaN and infinities, possible from texts such as "inf", give 0.
    if (!number || !std::isfinite(*number))
        return 0;
    // Clamped, as a cast of an out-of-range double is undefined.
    if (*number >= 9.2e18)
        return std::numeric_limits<long long>::max();
    if (*number <= -9.2e18)
        return std::numeric_limits<long long>::min();
    // The cast truncates toward zero: 2.9 gives 2 and "-3.7" gives -3.
    return static_cast<long long>(*number);
}

double UserDefaults::doubleForKey(const std::string& key) const
{
    auto value = lookup(key);
    if (!value)
        return 0;
    if (value->is_number())
        return value->get<double>();
    if (value->is_boolean())
        return value->get<bool>() ? 1 : 0;
    if (value->is_string())
        return numberFromText(value->get<std::string>()).value_or(0);
    return 0;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const
{
    auto value = lookup(key);
    if (!value)
        return std::nullopt;
    if (value->is_string())
        return value->get<std::string>();
    // A number comes back as its JSON text, 42 as "42". Booleans, arrays and objects give nullopt.
    if (value->is_number())
        return value->dump();
    return std::nullopt;
}

nlohmann::json UserDefaults::objectForKey(const std::string& key) const
{
    return lookup(key).value_or(nullptr);
}

void UserDefaults::setBool(const std::string& key, bool value)
{
    setObject(key, value);
}
void UserDefaults::setInteger(const std::string& key, long long value)
{
    setObject(key, value);
}
void UserDefaults::setDouble(const std::string& key, double value)
{
    setObject(key, value);
}
void UserDefaults::setString(const std::string& key, std::string value)
{
    setObject(key, std::move(value));
}

void UserDefaults::setObject(const std::string& key, nlohmann::json value)
{
    std::lock_guard lock(m_mutex);
    if (value.is_null())
        m_values.erase(key);
    else
        m_values[key] = std::move(value);
    // The set is marked dirty even when the value stored is the same as before; removeObjectForKey
    // likewise marks it for an absent key.
    m_dirty = true;
}

void UserDefaults::removeObjectForKey(const std::string& key)
{
    std::lock_guard lock(m_mutex);
    m_values.erase(key);
    m_dirty = true;
}

bool UserDefaults::hasUnsavedChanges() const
{
    std::lock_guard lock(m_mutex);
    return m_dirty;
}

bool UserDefaults::synchronize()
{
    // Held across the snapshot too, so a later snapshot is never
    // overwritten by an earlier one.
    std::lock_guard fileLock(m_file_mutex);
    std::string bytes;
    {
        std::lock_guard lock(m_mutex);
        // Invalid UTF-8 in a text is replaced rather than failing the save.
        bytes = m_values.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
        // Dirty is cleared at the snapshot. A setter that runs while the file is being written
        // marks the set again, so that change is not lost.
        m_dirty = false;
    }
    bytes += '\n';

    std::error_code ec;
    if (m_file.has_parent_path())
        std::filesystem::create_directories(m_file.parent_path(), ec);
    // The temporary file is made beside the target so the rename stays within one file system.
    std::string temporary = m_file.string() + ".tmp-XXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        std::lock_guard lock(m_mutex);
        m_dirty = true;
        return false;
    }
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    // A failing close also counts as a failed write, since buffered data may not have reached the
    // file.
    ok = (::close(fd) == 0) && ok;
    if (ok)
        ok = ::rename(temporary.c_str(), m_file.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        std::lock_guard lock(m_mutex);
        m_dirty = true;
        return false;
    }
    // Makes the rename itself durable.
    int dir = ::open(m_file.has_parent_path() ? m_file.parent_path().c_str() : ".", O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

} // namespace kit
