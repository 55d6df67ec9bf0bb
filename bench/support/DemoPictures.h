#pragma once

#include "tools/contentserver/ContentServer.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// The file names of the demo content's comic strips, in order, for seeded
// items to point at on the demo server. The benchmark cannot run without
// them.
inline std::vector<std::string> demoComicPictures()
{
    std::vector<std::string> pictures;
    for (const auto& entry : std::filesystem::directory_iterator(zorvane::demoDataDir() / "images" / "comics"))
        pictures.push_back(entry.path().filename().string());
    std::sort(pictures.begin(), pictures.end());
    if (pictures.empty())
        std::abort();
    return pictures;
}

} // namespace bench
