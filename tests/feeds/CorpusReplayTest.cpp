#include "fuzz/feeds/ComicsMergeEntry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

TEST(ComicsCorpus, EveryInputMergesWithoutHarm)
{
    // The test main already gave this process a temporary home.
    setenv("ZORVANE_FUZZ_KEEP_HOME", "1", 1);
    std::vector<std::filesystem::path> inputs;
    for (const auto& file : std::filesystem::directory_iterator(ZORVANE_COMICS_CORPUS_DIR))
        inputs.push_back(file.path());
    std::sort(inputs.begin(), inputs.end());
    ASSERT_FALSE(inputs.empty());
    // Twice: the second round merges every input into a store that already
    // holds what the first round left.
    for (int round = 0; round < 2; ++round) {
        for (const auto& path : inputs) {
            std::ifstream in(path, std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            std::string data = bytes.str();
            EXPECT_EQ(fuzzComicsMerge(reinterpret_cast<const uint8_t*>(data.data()), data.size()), 0) << path;
        }
    }
}
