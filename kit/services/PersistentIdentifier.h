#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace kit {

// A random identifier made once and kept in a file of its own (readable by
// the user only), so it stays the same across launches: the push device
// token, the backend installation, the support desk's anonymous user.
class PersistentIdentifier {
public:
    // The identifier kept in `file` as lower-case hex of `byteCount` random
    // bytes; made and written when the file is missing or holds anything
    // else. Thread-safe.
    static std::string loadOrCreate(const std::filesystem::path& file, size_t byteCount);

    // Lower-case hex of `byteCount` fresh random bytes.
    static std::string randomHex(size_t byteCount);
    static std::string toHex(std::string_view bytes);
    // Empty when `hex` is not an even number of hex digits.
    static std::string fromHex(std::string_view hex);

    // Writes `text` to `file` atomically, readable by the user only.
    static bool writeFilePrivately(const std::filesystem::path& file, const std::string& text);
};

} // namespace kit
