#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

// The application's settings file: one JSON object of key/value pairs,
// read-only once loaded. Typed reads give nullopt for an absent key and for
// a value of another type, so callers can tell "not configured".
class InfoDictionary {
public:
    InfoDictionary() = default;
    // Anything but an object gives an empty dictionary.
    explicit InfoDictionary(nlohmann::json object);
    // A missing or unreadable file gives an empty dictionary.
    static InfoDictionary fromFile(const std::filesystem::path& file);

    bool hasKey(std::string_view key) const;
    std::optional<std::string> stringForKey(std::string_view key) const;
    std::optional<bool> boolForKey(std::string_view key) const;
    std::optional<long long> integerForKey(std::string_view key) const;
    std::optional<nlohmann::json> objectForKey(std::string_view key) const;

    const nlohmann::json& json() const { return m_values; }

private:
    const nlohmann::json* find(std::string_view key) const;
    nlohmann::json m_values = nlohmann::json::object();
};

} // namespace kit
