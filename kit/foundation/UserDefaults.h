#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace kit {

// The user's small persistent settings: typed values under text keys, kept
// in memory and written as one JSON object by synchronize(). An absent key
// is distinct from false, zero or the empty text (hasKey, valueForKey).
// Thread-safe.
class UserDefaults {
public:
    // The application's defaults, in <appConfigDir>/defaults.json. Made on
    // first use; saved once more, if changed, when the process exits
    // normally.
    static UserDefaults& standard();
    // Forgets the standard instance (without writing it) so the next
    // standard() reads the file again, as a new process would.
    static void resetStandardForTesting();

    // A missing file is an empty set. A damaged file is moved aside
    // ("<file>.damaged-<time>") and the set starts empty.
    explicit UserDefaults(std::filesystem::path file);

    // Typed reads convert as a user would expect (a number is true when not
    // zero, "YES"/"true" texts are true, numeric texts are numbers);
    // absent or unconvertible values give false / 0 / nullopt / null.
    bool boolForKey(const std::string& key) const;
    long long integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    std::optional<std::string> stringForKey(const std::string& key) const;
    nlohmann::json objectForKey(const std::string& key) const;

    bool hasKey(const std::string& key) const;
    std::optional<nlohmann::json> valueForKey(const std::string& key) const;

    void setBool(const std::string& key, bool value);
    void setInteger(const std::string& key, long long value);
    void setDouble(const std::string& key, double value);
    void setString(const std::string& key, std::string value);
    // A null value removes the key.
    void setObject(const std::string& key, nlohmann::json value);
    void removeObjectForKey(const std::string& key);

    // Writes the whole set atomically (temporary file, flush, rename).
    // Returns false, leaving the previous file intact, when it cannot.
    bool synchronize();
    bool hasUnsavedChanges() const;

    const std::filesystem::path& file() const { return m_file; }
    // Where the last damaged file was moved, if loading found one.
    const std::optional<std::filesystem::path>& damagedFileKeptAt() const { return m_damaged_copy; }

private:
    void load();
    std::optional<nlohmann::json> lookup(const std::string& key) const;

    std::filesystem::path m_file;
    std::optional<std::filesystem::path> m_damaged_copy;
    mutable std::mutex m_mutex;
    std::mutex m_file_mutex; // one writer of the file at a time
    nlohmann::json m_values = nlohmann::json::object();
    bool m_dirty { false }; // changed since the last save
};

} // namespace kit
