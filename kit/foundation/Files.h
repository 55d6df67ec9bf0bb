#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kit {

// The whole content of a file; nullopt when it cannot be opened or read.
std::optional<std::string> readFile(const std::filesystem::path& path);

} // namespace kit
