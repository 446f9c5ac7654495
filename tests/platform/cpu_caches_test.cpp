/*
 * Writes small cache descriptions into a temporary folder and checks which size the platform code
 * reads back from them. Each case lists its entries as text, WriteDescription turns them into
 * index folders, and LastLevelCacheBytesUnder gets the folder's path.
 */
#include "platform/cpu_caches.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/temp_folder.h"

namespace {

// The fields are text, not numbers, so that a case can hold malformed values. A null leaves the
// file out, while an empty string writes a file with only a line break.
struct CacheEntry {
    const char* level;
    const char* type;
    const char* size;
};

// Writes index0, index1, ... with one entry each; a null field leaves its
// file out.
void WriteDescription(const CTestFolder& folder, const std::vector<CacheEntry>& entries) {
    // The position in the list gives the folder's number, so the entries' order is the order of
    // the indexes.
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string index = "index" + std::to_string(i);
        std::filesystem::create_directory(folder.Child(index));
        if (entries[i].level)
            folder.WriteFile(index + "/level", std::string(entries[i].level) + "\n");
        if (entries[i].type)
            folder.WriteFile(index + "/type", std::string(entries[i].type) + "\n");
        if (entries[i].size)
            folder.WriteFile(index + "/size", std::string(entries[i].size) + "\n");
    }
}

// Laid out as Linux describes a core with split L1, an L2 and a shared L3.
TEST(CpuCaches, LastLevelIsTheHighestDataOrUnifiedLevel) {
    // The wanted sizes are in bytes: 32768K is 32768 x 1024, or 32 << 20, and the plain 2097152 is
    // 2 << 20.
    const struct {
        std::vector<CacheEntry> entries;
        uint64_t want;
        const char* why;
    } cases[] = {
        {{{"1", "Data", "48K"}, {"1", "Instruction", "32K"}, {"2", "Unified", "1024K"}, {"3", "Unified", "32768K"}},
         32ull << 20, "the usual four entries: L3"},
        {{{"3", "Unified", "8M"}, {"1", "Data", "32K"}, {"2", "Unified", "256K"}}, 8ull << 20,
         "order does not matter; M units"},
        {{{"1", "Data", "32K"}, {"2", "Unified", "2097152"}}, 2ull << 20, "no L3, plain bytes"},
        {{{"1", "Data", "32K"}, {"2", "Instruction", "4096K"}}, 32ull << 10, "an instruction cache never counts"},
        {{{"1", "Data", "32K"}, {"2", "Unified", "12Q"}, {"3", "Unified", ""}}, 32ull << 10,
         "unreadable sizes are passed over"},
        {{{"1", "Data", "32K"}, {"4", "Unified", "99999999999999999999K"}}, 32ull << 10, "a size that overflows"},
        {{{"1", "Data", "32K"}, {"x", "Unified", "8M"}}, 32ull << 10, "a level that is not a number"},
        {{{"1", "Data", "32K"}, {nullptr, "Unified", "8M"}}, 32ull << 10, "a missing level ends the walk"},
        {{{"2", nullptr, "8M"}}, 0, "no type"},
        {{}, 0, "no entries"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // A new folder for each case, so index folders of a longer list cannot remain for a
        // shorter one.
        CTestFolder folder;
        WriteDescription(folder, c.entries);
        EXPECT_EQ(platform::LastLevelCacheBytesUnder(folder.Path().string()), c.want);
    }
    // A folder that does not exist gives 0, as an empty one does.
    EXPECT_EQ(platform::LastLevelCacheBytesUnder("/nonexistent-cache-folder"), 0u);
}

}  // namespace
