// Checks that every #include of the source tree keeps to the layers that
// docs/architecture.md gives: zorvane-includecheck <tree root> <layers.md>.
// Prints one line per fault and exits with 1 when there is any.
#include "tools/includecheck/IncludeCheck.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <tree root> <layers markdown>\n", argv[0]);
        return 2;
    }
    std::string error;
    const auto layers = includecheck::readLayers(argv[2], error);
    if (!layers) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    auto findings = includecheck::checkLayers(*layers);
    if (findings.empty())
        findings = includecheck::checkTree(argv[1], *layers);
    for (const auto& f : findings) {
        if (f.file.empty())
            std::printf("%s\n", f.message.c_str());
        else
            std::printf("%s:%d: %s\n", f.file.c_str(), f.line, f.message.c_str());
    }
    if (findings.empty())
        std::printf("every include keeps to the %zu modules' layers\n", layers->uses.size());
    return findings.empty() ? 0 : 1;
}
