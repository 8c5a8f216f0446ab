// Any bytes as a GIF made into a sprite sheet two ways: read whole and then written, and
// written while it is read (each frame decoded as it arrives). The two must give the same
// files, or the same error. The input's first byte picks the sheet's options.
#include "gif/GIFCodec.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"
#include "strip/SpriteSheet.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A budget that keeps each input fast: pictures beyond it are refused.
constexpr int64_t FuzzMemory = int64_t(32) << 20;
// Larger cells make sheets too slow to write many times a second.
constexpr int64_t MaxCellPixels = int64_t(1) << 20;

// Whether the picture's screen and first frame are small enough to be worth a sheet.
bool SmallEnough(TBorrowedMemoryStream& bytes) {
    try {
        TGIFImage picture;
        picture.SetMemoryBudget(FuzzMemory);
        bytes.SetPosition(0);
        picture.ReadStream(bytes.Size(), bytes, false);
        const int64_t screen = int64_t(picture.LogicalWidth()) * picture.LogicalHeight();
        if (picture.FrameCount() == 0)
            return true;
        const TPoint first = picture.FrameAt(0).FrameData().FFrameSize;
        return screen <= MaxCellPixels && int64_t(first.X) * first.Y <= MaxCellPixels;
    } catch (...) {
        return true;  // the error is what both ways must agree on
    }
}

const std::vector<std::vector<std::pair<std::string, std::string>>> OptionSets{
    {{"frames", "composed"}, {"format", "png"}, {"data", ""}},
    {{"frames", "composed"}, {"columns", "2"}, {"spacing", "1"}, {"scale", "2"}},
    {{"frames", "composed"}, {"range", "1-2"}, {"format", "png"}},
    {{"format", "png"}, {"range", "0,2"}},
    {{"frames", "composed"}, {"layout", "vertical"}, {"background", "#102030"}},
};

// The sheet and data file in folder as one text, or the error.
std::string Contents(const fs::path& folder) {
    std::string all;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        all += entry.path().filename().string() + ":" +
               std::string(std::istreambuf_iterator<char>(in), {});
    }
    return all;
}

template <typename Write> std::string Outcome(const fs::path& folder, Write write) {
    fs::create_directories(folder);
    std::string outcome;
    try {
        write();
        outcome = Contents(folder);
    } catch (const Exception& error) {
        outcome = "error: " + error.Message();
    } catch (const std::bad_alloc&) {
        outcome = "out of memory";
    }
    fs::remove_all(folder);
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    TSheetOptions options;
    for (const auto& [name, value] : OptionSets[data[0] % OptionSets.size()])
        ParseSheetOption(options, name, value);
    const std::string name = options.Format == TSheetFormat::Png ? "sheet.png" : "sheet.dib";
    const fs::path folder = fs::temp_directory_path() / ("velcor-sheet-fuzz-" + std::to_string(::getpid()));
    TBorrowedMemoryStream bytes(const_cast<uint8_t*>(data + 1), int64_t(size - 1));
    if (!SmallEnough(bytes))
        return 0;

    const std::string after = Outcome(folder / "after", [&] {
        TGIFImage picture;
        picture.SetMemoryBudget(FuzzMemory);
        bytes.SetPosition(0);
        picture.ReadStream(bytes.Size(), bytes, false);
        WriteSheet(picture, (folder / "after" / name).string(), options, "sheet", 4096);
    });
    const std::string whileRead = Outcome(folder / "while", [&] {
        TGIFImage picture;
        picture.SetMemoryBudget(FuzzMemory);
        bytes.SetPosition(0);
        ReadSheet(picture, bytes.Size(), bytes, (folder / "while" / name).string(), options,
                  "sheet", 4096);
    });
    if (after != whileRead)
        __builtin_trap();
    return 0;
}
