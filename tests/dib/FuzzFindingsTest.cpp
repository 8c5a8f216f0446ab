// Every input with which the fuzzer (fuzz/DIBLoadFuzzer.cpp) once found a fault, run the way
// the fuzzer runs it: load, touch every row, write, read back, compare.
#include "DIBTestSupport.h"

#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

fs::path FindingsFolder() {
    const char* root = std::getenv("VELCOR_SOURCE_DIR");
    return fs::path(root ? root : ".") / "tests/data/dib/fuzz";
}

TEST(DIBFuzzFindings, EveryFindingIsRefusedOrReadConsistently) {
    int files = 0;
    for (const auto& entry : fs::directory_iterator(FindingsFolder())) {
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        TMemoryStream input;
        input.LoadFromFile(entry.path().string());
        TDIB dib;
        try {
            dib.LoadFromStream(input);
        } catch (const Exception&) {
            EXPECT_TRUE(dib.Empty());
            continue;
        }
        if (!dib.Empty()) {
            for (int32_t y = 0; y < dib.Height(); ++y) {
                const uint8_t* row = dib.RowAt(y);
                ASSERT_NE(row, nullptr);
                EXPECT_GT(dib.RowBytes(), 0);
            }
        }
        const TBytes written = SavedFile(dib);
        TDIB again;
        LoadBytes(again, written);
        EXPECT_EQ(SavedFile(again), written);
    }
    EXPECT_GT(files, 0);
}

}  // namespace
