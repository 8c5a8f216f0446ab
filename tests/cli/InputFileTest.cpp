// An input file cut short while velcor-cli reads it: its size was taken when it was opened, so
// the reader meets its end early. The result is an error, or the strip of the bytes that were
// there (frames cut off inside their data are shown as far as they go, as when the shorter
// file is read from the start); never a crash.
#include "cli/InputFile.h"

#include "gif/GIFBuilder.h"
#include "gif/GIFCodec.h"
#include "platform/core/Exceptions.h"
#include "strip/SheetConversion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void WriteBytes(const fs::path& path, const TBytes& bytes, size_t count) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(count));
}

std::string FileText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> Indices(int count, int colors, int shift) {
    std::vector<uint8_t> indices;
    for (int i = 0; i < count; ++i)
        indices.push_back(uint8_t((i * 7 + shift) % colors));
    return indices;
}

// Converts input as velcor-cli does; with cutTo, the file is cut to that many bytes after it
// was opened. The strip's bytes, or "error: " and the message.
std::string Convert(const fs::path& input, const fs::path& output, std::optional<size_t> cutTo) {
    try {
        TInputFile file(input.string());
        CheckGIFSignature(file.Head(6));
        if (cutTo)
            fs::resize_file(input, *cutTo);
        TInputFileStream stream(file);
        TGIFImage picture;
        ReadGIFSheet(picture, file.Size(), stream, input.string(), output.string(), {});
        return FileText(output);
    } catch (const Exception& error) {
        return "error: " + error.Message();
    }
}

} // namespace

TEST(InputFileTest, AFileCutShortWhileItIsReadGivesTheStripOfWhatIsLeft) {
    const fs::path folder =
        fs::temp_directory_path() / ("velcor-input-cut-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    TGIFBuilder builder;
    builder.Start(190, 200, 4)
        .Frame(190, 200, Indices(190 * 200, 4, 0))
        .Frame(190, 200, Indices(190 * 200, 4, 1))
        .Frame(190, 200, Indices(190 * 200, 4, 2));
    const TBytes gif = builder.Trailer().Bytes();
    const fs::path input = folder / "cut.gif";
    const fs::path output = folder / "cut.dib";
    int strips = 0;
    for (size_t cut = 6; cut <= gif.size(); cut += cut < 64 ? 7 : gif.size() / 23) {
        WriteBytes(input, gif, gif.size());
        const std::string whileRead = Convert(input, output, cut);
        // The shorter file, read from the start.
        WriteBytes(input, gif, cut);
        const std::string shorter = Convert(input, output, std::nullopt);
        const bool error = whileRead.rfind("error: ", 0) == 0;
        // A block that the file promised but does not hold is an error, where the shorter file
        // simply ends before it.
        EXPECT_TRUE(error || whileRead == shorter)
            << "cut at " << cut << ": " << whileRead.substr(0, 60) << " / " << shorter.substr(0, 60);
        strips += error ? 0 : 1;
    }
    EXPECT_GT(strips, 10);  // most cuts leave frames to show
    fs::remove_all(folder);
}
