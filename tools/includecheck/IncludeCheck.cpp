#include "tools/includecheck/IncludeCheck.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

namespace includecheck {

namespace fs = std::filesystem;

namespace {

// The names in backticks of one table cell.
std::vector<std::string> quotedNames(const std::string& cell)
{
    // The capture needs at least one character, so an empty pair of backticks adds nothing, while
    // "`a` `b`" gives a and b.
    std::vector<std::string> names;
    static const std::regex quoted("`([^`]+)`");
    for (auto it = std::sregex_iterator(cell.begin(), cell.end(), quoted); it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1].str());
    return names;
}

// Splits on bars and drops the text before the first one, so "| `x` | `y` |" gives " `x` " and "
// `y` ". The closing bar adds no empty cell because nothing follows it.
std::vector<std::string> cells(const std::string& row)
{
    std::vector<std::string> out;
    std::stringstream in(row);
    std::string cell;
    std::getline(in, cell, '|'); // before the first bar
    while (std::getline(in, cell, '|'))
        out.push_back(cell);
    return out;
}

// With no slash, find gives npos and the whole path comes back: "kit/ui" gives "kit", and
// "main.cpp" stays "main.cpp".
std::string topFolder(const std::string& path)
{
    return path.substr(0, path.find('/'));
}

bool isSource(const fs::path& path)
{
    const std::string ext = path.extension().string();
    return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc";
}

// The longest module that `path` is, or lies below.
std::optional<std::string> moduleOf(const std::string& path, const Layers& layers)
{
    std::optional<std::string> best;
    for (const auto& [module, uses] : layers.uses) {
        // The character after the prefix must be a slash, so kit/uikit/a.h is not inside kit/ui.
        // If both kit/ui and kit/ui/widgets match kit/ui/widgets/a.h, the longer one wins.
        const bool inside = path == module
            || (path.size() > module.size() && path.compare(0, module.size(), module) == 0
                && path[module.size()] == '/');
        if (inside && (!best || module.size() > best->size()))
            best = module;
    }
    return best;
}

// A module reached twice is expanded only once, which also stops cycles. A module is in its own
// set only when a cycle leads back to it. Modules without a row are added to the set but not
// expanded.
std::map<std::string, std::set<std::string>> usable(const Layers& layers)
{
    std::map<std::string, std::set<std::string>> out;
    for (const auto& [module, direct] : layers.uses) {
        std::set<std::string>& reach = out[module];
        std::vector<std::string> todo(direct.begin(), direct.end());
        while (!todo.empty()) {
            const std::string next = todo.back();
            todo.pop_back();
            if (!reach.insert(next).second)
                continue;
            if (auto it = layers.uses.find(next); it != layers.uses.end())
                todo.insert(todo.end(), it->second.begin(), it->second.end());
        }
    }
    return out;
}

} // namespace

std::optional<Layers> readLayers(const fs::path& markdown, std::string& error)
{
    std::ifstream in(markdown);
    if (!in) {
        error = "cannot read " + markdown.string();
        return std::nullopt;
    }
    Layers layers;
    std::string line;
    while (std::getline(in, line)) {
        // rfind at position 0 tests whether the line starts with "| `", so header and separator
        // rows are skipped.
        if (line.rfind("| `", 0) != 0)
            continue;
        const auto row = cells(line);
        if (row.size() < 2)
            continue;
        const auto module = quotedNames(row[0]);
        if (module.size() != 1)
            continue;
        // operator[] creates the entry even when the second cell is empty, and a module given in
        // two rows merges their uses.
        auto& uses = layers.uses[module[0]];
        for (const auto& used : quotedNames(row[1]))
            uses.insert(used);
    }
    if (layers.uses.empty()) {
        error = markdown.string() + " has no module table";
        return std::nullopt;
    }
    return layers;
}

std::vector<Finding> checkLayers(const Layers& layers)
{
    std::vector<Finding> findings;
    for (const auto& [module, uses] : layers.uses)
        for (const auto& used : uses)
            if (!layers.uses.count(used))
                findings.push_back({ {}, 0, module + " uses " + used + ", which has no row of its own" });

    // Depth first; a module met again while still open closes a cycle.
    std::map<std::string, int> state; // 1 open, 2 done
    std::vector<std::string> path;
    // std::function lets the lambda call itself. path holds the chain of modules that are still
    // open.
    std::function<void(const std::string&)> visit = [&](const std::string& module) {
        state[module] = 1;
        path.push_back(module);
        if (auto it = layers.uses.find(module); it != layers.uses.end()) {
            for (const auto& used : it->second) {
                if (state[used] == 1) {
                    std::string cycle;
                    // The cycle is the open chain from used's first place up to here, followed by
                    // used again. If a uses b and b uses a, this gives "a -> b -> a"; a module
                    // that uses itself gives "a -> a".
                    for (auto at = std::find(path.begin(), path.end(), used); at != path.end(); ++at)
                        cycle += *at + " -> ";
                    findings.push_back({ {}, 0, "the layers form a cycle: " + cycle + used });
                } else if (state[used] == 0) {
                    visit(used);
                }
            }
        }
        path.pop_back();
        state[module] = 2;
    };
    for (const auto& [module, uses] : layers.uses)
        if (state[module] == 0)
            visit(module);
    return findings;
}

std::vector<Finding> checkTree(const fs::path& root, const Layers& layers)
{
    std::vector<Finding> findings;
    std::set<std::string> checked;
    // Only top folders that some module names are scanned. Every other folder under the root goes
    // into others, and any include from one of them is a finding.
    for (const auto& [module, uses] : layers.uses)
        checked.insert(topFolder(module));
    std::set<std::string> others;
    for (const auto& entry : fs::directory_iterator(root))
        if (entry.is_directory() && !checked.count(entry.path().filename().string()))
            others.insert(entry.path().filename().string());

    const auto reach = usable(layers);
    // Only quoted includes match, so angle-bracket includes are never checked. Included paths are
    // read as relative to the tree's root.
    static const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
    std::set<std::string> unplacedFolders;
    for (const auto& top : checked) {
        if (!fs::is_directory(root / top))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            if (!entry.is_regular_file() || !isSource(entry.path()))
                continue;
            const std::string file = entry.path().lexically_relative(root).generic_string();
            const auto own = moduleOf(file, layers);
            if (!own) {
                const std::string folder = fs::path(file).parent_path().generic_string();
                // Each unplaced folder is reported once, on the first file met in it, and that
                // file is not scanned.
                if (unplacedFolders.insert(folder).second)
                    findings.push_back({ file, 0, folder + " belongs to no module of the layers" });
                continue;
            }
            std::ifstream in(entry.path());
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                std::smatch m;
                if (!std::regex_search(line, m, include))
                    continue;
                const std::string target = m[1].str();
                const std::string targetTop = topFolder(target);
                if (others.count(targetTop)) {
                    findings.push_back({ file, number, *own + " may not include " + target + " (outside the layers)" });
                    continue;
                }
                if (!checked.count(targetTop))
                    continue; // a third-party or generated header
                const auto used = moduleOf(target, layers);
                if (!used) {
                    findings.push_back({ file, number, "includes " + target + ", which belongs to no module" });
                    continue;
                }
                if (*used == *own)
                    continue;
                const auto it = reach.find(*own);
                // own is always a key of layers.uses, so reach has an entry for it. The include is
                // allowed only when used is reachable from own.
                if (it == reach.end() || !it->second.count(*used))
                    findings.push_back({ file, number, *own + " may not include " + *used + " (" + target + ")" });
            }
        }
    }
    // Directory iteration order is unspecified, so sorting by file and then by line number gives a
    // repeatable report.
    std::sort(findings.begin(), findings.end(),
              [](const Finding& a, const Finding& b) { return std::tie(a.file, a.line) < std::tie(b.file, b.line); });
    return findings;
}

} // namespace includecheck
