/*
 * Loads the settings JSON object and answers typed lookups on it. Every accessor goes through
 * find, which yields a pointer into the stored object or null. Each typed read then checks the
 * JSON type before converting, so a wrong type reads as absent.
 */
#include "kit/foundation/InfoDictionary.h"

#include "kit/foundation/Files.h"

#include <cstdio>

namespace kit {

InfoDictionary::InfoDictionary(nlohmann::json object)
{
    // Any non-object leaves m_values as its default empty object, so later lookups always search
    // an object.
    if (object.is_object())
        m_values = std::move(object);
}

InfoDictionary InfoDictionary::fromFile(const std::filesystem::path& file)
{
    auto bytes = readFile(file);
    if (!bytes)
        return {};
    // With exceptions off, bad syntax gives a discarded value instead of throwing. That value and
    // a non-object top level both print a notice and fall back to no settings, while a missing
    // file returns empty silently.
    auto parsed = nlohmann::json::parse(*bytes, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        std::fprintf(stderr, "settings file %s is not a JSON object; using no settings\n", file.c_str());
        return {};
    }
    return InfoDictionary(std::move(parsed));
}

const nlohmann::json* InfoDictionary::find(std::string_view key) const
{
    // The object lookup takes a std::string key, hence a copy of the view on each call.
    auto it = m_values.find(std::string(key));
    // The pointer refers into m_values and stays valid while this dictionary lives.
    return it == m_values.end() ? nullptr : &*it;
}

bool InfoDictionary::hasKey(std::string_view key) const
{
    return find(key) != nullptr;
}

std::optional<std::string> InfoDictionary::stringForKey(std::string_view key) const
{
    auto* value = find(key);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

std::optional<bool> InfoDictionary::boolForKey(std::string_view key) const
{
    auto* value = find(key);
    if (!value)
        return std::nullopt;
    if (value->is_boolean())
        return value->get<bool>();
    // A settings file edited by hand may say YES/NO or 1/0.
    if (value->is_number_integer())
        return value->get<long long>() != 0;
    if (value->is_string()) {
        const auto& text = value->get_ref<const std::string&>();
        // Only these exact spellings count; "yes" or "True" give nullopt.
        if (text == "YES" || text == "true" || text == "1")
            return true;
        if (text == "NO" || text == "false" || text == "0")
            return false;
    }
    return std::nullopt;
}

std::optional<long long> InfoDictionary::integerForKey(std::string_view key) const
{
    auto* value = find(key);
    if (!value || !value->is_number_integer())
        return std::nullopt;
    return value->get<long long>();
}

std::optional<nlohmann::json> InfoDictionary::objectForKey(std::string_view key) const
{
    auto* value = find(key);
    if (!value)
        return std::nullopt;
    // Returns a copy of a value of any JSON type, not only objects.
    return *value;
}

} // namespace kit
