#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Holds the layering of the source tree: which module's files may include
// which other module's headers. The layers are read from the Markdown table
// of docs/architecture.md, one row per module:
//
//     | `kit/ui` | `kit/graphics` `kit/foundation` | views, controllers... |
//
// The second column lists the modules it uses directly; what they use is
// usable too. A module is a folder (or a single file) given from the tree's
// root; a file belongs to the longest module its path starts with.
namespace includecheck {

struct Layers {
    // Module -> the modules it uses directly.
    std::map<std::string, std::set<std::string>> uses;
};

struct Finding {
    std::string file; // from the tree's root; empty for a fault of the table
    int line { 0 };
    std::string message;
};

// Nothing (and the reason in `error`) when the file cannot be read or has
// no module row.
std::optional<Layers> readLayers(const std::filesystem::path& markdown, std::string& error);

// Faults of the table itself: a module used but not listed, a cycle.
std::vector<Finding> checkLayers(const Layers& layers);

// Every include under the tree's top folders that the table names (kit,
// app, ...) that the including file's module may not use, every include of
// another top folder of the tree (tests, tools...), and every source folder
// that belongs to no module. Sorted by file and line.
std::vector<Finding> checkTree(const std::filesystem::path& root, const Layers& layers);

} // namespace includecheck
