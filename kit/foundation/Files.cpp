/*
 * Reads a whole file in binary mode into a string, giving nullopt when it cannot be opened or
 * read.
 */
#include "kit/foundation/Files.h"

#include <fstream>
#include <sstream>

namespace kit {

std::optional<std::string> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return bytes.str();
}

} // namespace kit
