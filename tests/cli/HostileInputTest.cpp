// velcor-cli when inputs, outputs or the moment are hostile: memory stays bounded, outputs are
// replaced only when asked, never by halves, and interrupted runs leave nothing behind.
#include "cli/CliFixture.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <sys/stat.h>
#include <thread>

namespace {

// One frame of width x height whose data holds a single pixel: a few bytes on disk, a large
// strip (the rest of the frame is left at colour 0).
TBytes LargeFrameGIF(uint16_t width, uint16_t height) {
    return TGIFBuilder()
        .Start(width, height, 4)
        .Image(0, 0, width, height)
        .Raw(ImageData(2, EncodeLZW({1}, 2)))
        .Trailer()
        .Bytes();
}

// Frame 0 of 2 x 1 pixels (colours 1, 2), then `count` frames of size x size pixels at 8 bits
// whose data holds one pixel of colour 1. The strip has cells of 2 x 1 pixels.
TBytes SmallCellsLargeFrames(uint16_t size, int count) {
    TGIFBuilder gif;
    gif.Start(2, 1, 256).Frame(2, 1, {1, 2}, 8);
    for (int i = 0; i < count; ++i)
        gif.Image(0, 0, size, size).Raw(ImageData(8, EncodeLZW({1}, 8)));
    return gif.Trailer().Bytes();
}

// count frames of 1 x 1 pixels.
TBytes TinyFrames(int count) {
    TGIFBuilder gif;
    gif.Start(1, 1, 4);
    for (int i = 0; i < count; ++i)
        gif.Frame(1, 1, {1});
    return gif.Trailer().Bytes();
}

size_t TempFiles(const fs::path& folder) {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().find(".tmp-") != std::string::npos)
            ++count;
    return count;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace

TEST_F(CliTest, FramesBeyondTheMemoryBudgetAreRefusedBeforeTheyAreDecoded) {
    // 137 bytes: four frames of 45000 x 45000 pixels at 4 bits after a 1 x 1 frame.
    TGIFBuilder gif;
    gif.Start(1, 1, 16).Frame(1, 1, {1}, 4);
    for (int i = 0; i < 4; ++i)
        gif.Image(0, 0, 45000, 45000).Raw(ImageData(4, EncodeLZW({1}, 4)));
    WriteFile(Path("huge.gif"), gif.Trailer().Bytes());
    const TRun run = Run({"convert", Path("huge.gif")}, {256LL << 20, 20});
    EXPECT_EQ(run.Status, 1) << run.Err;
    EXPECT_TRUE(Contains(run.Err, "budget of 1024 MiB")) << run.Err;
    EXPECT_FALSE(fs::exists(Path("huge.dib")));
}

TEST_F(CliTest, OnlyWhatTheStripShowsOfEachFrameIsKept) {
    // Three frames of 3000 x 3000 pixels (9 MB each, twice that while one is decoded) in a
    // strip of 8 x 1 pixels: they fit a budget of 40 MiB one at a time, not 16 MiB.
    WriteFile(Path("wide.gif"), SmallCellsLargeFrames(3000, 3));
    const std::vector<TRGB> colors = TestColors(256);
    for (const auto& [budget, status] : {std::pair{"40M", 0}, std::pair{"16M", 1}}) {
        fs::remove(Path("wide.dib"));
        const TRun run =
            Run({"convert", "--max-memory", budget, Path("wide.gif")}, {200LL << 20, 30});
        ASSERT_EQ(run.Status, status) << budget << ": " << run.Err;
        if (status != 0) {
            EXPECT_TRUE(Contains(run.Err, "budget of 16 MiB")) << run.Err;
            continue;
        }
        const std::string strip = ReadFile(Path("wide.dib"));
        ASSERT_EQ(strip.size(), 54u + 24);  // 8 x 1 pixels, one row of 24 bytes
        auto pixel = [&](int x) {
            const size_t at = 54 + size_t(x) * 3;
            return TRGB{uint8_t(strip[at + 2]), uint8_t(strip[at + 1]), uint8_t(strip[at])};
        };
        for (int x = 0; x < 8; ++x) {
            // Frame 0 shows colours 1, 2; each later frame starts with its pixel of colour 1
            // and covers the rest of the strip with colour 0 until the next frame begins.
            const TRGB expected = x == 1 ? colors[2] : x % 2 == 0 ? colors[1] : colors[0];
            EXPECT_EQ(pixel(x).R, expected.R) << "x " << x;
            EXPECT_EQ(pixel(x).G, expected.G) << "x " << x;
            EXPECT_EQ(pixel(x).B, expected.B) << "x " << x;
        }
    }
}

TEST_F(CliTest, TwoWritersOfOneOutputNeverBothSucceed) {
    WriteFile(Path("a.gif"), LargeFrameGIF(2000, 2000));
    for (int attempt = 0; attempt < 5; ++attempt) {
        fs::remove(Path("out.dib"));
        const pid_t first = Start({"convert", "-o", Path("out.dib"), Path("a.gif")}, {}, "1");
        const pid_t second = Start({"convert", "-o", Path("out.dib"), Path("a.gif")}, {}, "2");
        const TRun one = Finish(first, "1"), two = Finish(second, "2");
        EXPECT_EQ(one.Status + two.Status, 1) << one.Err << two.Err;
        EXPECT_TRUE(Contains(one.Err + two.Err, "exists; use --force")) << one.Err << two.Err;
        EXPECT_EQ(TempFiles(FDir), 0u);
    }
}

TEST_F(CliTest, TheOutputMayNotBeTheInput) {
    const TBytes gif = TinyFrames(2);
    WriteFile(Path("x.gif"), gif);
    fs::create_hard_link(Path("x.gif"), Path("hard.dib"));
    fs::create_symlink(Path("x.gif"), Path("soft.dib"));
    for (const char* output : {"x.gif", "hard.dib", "soft.dib"}) {
        const TRun run = Run({"convert", "-f", "-o", Path(output), Path("x.gif")});
        EXPECT_EQ(run.Status, 1) << output;
        EXPECT_TRUE(Contains(run.Err, "is the input file itself")) << run.Err;
        EXPECT_EQ(ReadFile(Path("x.gif")), std::string(gif.begin(), gif.end())) << output;
    }
}

TEST_F(CliTest, OutputsThatAreNotRegularFilesAreRefused) {
    WriteFile(Path("x.gif"), TinyFrames(2));
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0644), 0);
    fs::create_symlink("/dev/null", Path("null.dib"));
    fs::create_directories(Path("folder.dib"));
    for (const char* output : {"fifo", "null.dib", "folder.dib"}) {
        const TRun run = Run({"convert", "-f", "-o", Path(output), Path("x.gif")});
        EXPECT_EQ(run.Status, 1) << output;
        EXPECT_TRUE(Contains(run.Err, "is not a regular file")) << run.Err;
    }
    EXPECT_TRUE(fs::is_fifo(Path("fifo")));
    EXPECT_TRUE(fs::is_symlink(Path("null.dib")));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(CliTest, RunningOutOfMemoryIsAnErrorForEveryCommand) {
    if (!AddressSpaceCanBeLimited)
        GTEST_SKIP() << "the program's address space cannot be limited";
    // 200000 frames of 1 x 1 pixels in 96 MiB of address space, with the budget set far above.
    WriteFile(Path("many.gif"), TinyFrames(200000));
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"info", "--json", "--max-memory", "4G", Path("many.gif")},
          std::vector<std::string>{"convert", "--max-memory", "4G", Path("many.gif")}}) {
        const TRun run = Run(arguments, {96LL << 20, 60});
        EXPECT_EQ(run.Status, 1) << arguments[0] << ": signal " << run.Signal;
        EXPECT_TRUE(Contains(run.Err, "Out of memory")) << run.Err;
    }
}

TEST_F(CliTest, TheSignatureIsCheckedBeforeAnInputIsRead) {
    // 3 GB that hold no data (a sparse file), read in 128 MiB of address space.
    {
        std::ofstream(Path("big.bin")) << "not a GIF";
    }
    fs::resize_file(Path("big.bin"), 3LL << 30);
    // A GIF signature at the start of 64 MiB, beyond a budget of 16 MiB.
    {
        std::ofstream(Path("big.gif")) << "GIF89a";
    }
    fs::resize_file(Path("big.gif"), 64LL << 20);
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"convert", Path("big.bin")}, "Unknown GIF version"},
        {{"info", Path("big.bin")}, "Unknown GIF version"},
        {{"convert", "--max-memory", "16M", Path("big.gif")}, "larger than the memory budget"},
        {{"info", "--max-memory", "16M", Path("big.gif")}, "larger than the memory budget"},
    };
    for (const auto& [arguments, message] : cases) {
        const TRun run = Run(arguments, {128LL << 20, 20});
        EXPECT_EQ(run.Status, 1) << arguments[0] << ": " << run.Err;
        EXPECT_TRUE(Contains(run.Err, message)) << run.Err;
    }
}

TEST_F(CliTest, FIFOsAndPipesAreReadAsStreams) {
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0644), 0);
    // Nobody writes: a clear failure after a short wait, for both commands.
    for (const char* command : {"info", "convert"}) {
        const TRun run = Run({command, Path("fifo")}, {0, 20});
        EXPECT_EQ(run.Status, 1) << command << ": signal " << run.Signal;
        EXPECT_TRUE(Contains(run.Err, "No process wrote to it")) << run.Err;
    }
    // A writer that comes a moment later: the GIF is read through the FIFO, without a size.
    const TBytes gif = TinyFrames(3);
    const std::vector<std::vector<std::string>> runs = {
        {"info", "--json", Path("fifo")},
        {"convert", "-o", Path("piped.dib"), Path("fifo")},
    };
    for (const auto& arguments : runs) {
        std::thread writer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            WriteFile(Path("fifo"), gif);
        });
        const TRun run = Run(arguments, {0, 20});
        writer.join();
        EXPECT_EQ(run.Status, 0) << arguments[0] << ": " << run.Err;
    }
    EXPECT_EQ(ReadFile(Path("piped.dib")).size(), 54u + 12);  // 3 x 1 pixels, a row of 12 bytes
}

TEST_F(CliTest, EmptyAndEndlessInputsAreNotGIFs) {
    WriteFile(Path("empty.gif"), std::string());
    const std::vector<std::pair<std::string, std::string>> cases = {
        {Path("empty.gif"), "The file is empty: it is not a GIF picture"},
        {"/dev/zero", "Unknown GIF version"},
    };
    for (const auto& [input, message] : cases)
        for (const char* command : {"info", "convert"}) {
            std::vector<std::string> arguments = {command, input};
            if (std::string(command) == "convert")
                arguments = {command, "-o", Path("out.dib"), input};
            const TRun run = Run(arguments, {0, 20});
            EXPECT_EQ(run.Status, 1) << command << " " << input;
            EXPECT_EQ(run.Err, "velcor-cli: " + input + ": " + message + "\n");
            EXPECT_EQ(run.Out, "");
        }
}

TEST_F(CliTest, LongNamesGetShorterTemporaryNames) {
    const std::string name = std::string(242, 'n') + ".gif";  // 246 bytes; 255 is the limit
    WriteFile(Path(name), TinyFrames(2));
    const TRun run = Run({"convert", Path(name)});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(fs::exists(Path(std::string(242, 'n') + ".dib")));
    EXPECT_EQ(TempFiles(FDir), 0u);
}

TEST_F(CliTest, InfoReportsEveryFramesErrorInItsOwnEntry) {
    // Frame 0 would need 4 GiB of pixels; frame 1 is fine.
    const TBytes gif = TGIFBuilder()
                           .Start(2, 2, 256)
                           .Image(0, 0, 65535, 65535)
                           .Raw(ImageData(8, EncodeLZW({1}, 8)))
                           .Frame(2, 2, {1, 2, 3, 4}, 8)
                           .Trailer()
                           .Bytes();
    WriteFile(Path("first.gif"), gif);
    const TRun run = Run({"info", "--json", Path("first.gif")});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const nlohmann::json json = nlohmann::json::parse(run.Out);
    ASSERT_EQ(json.at("frames").size(), 2u);
    EXPECT_TRUE(json.at("frames").at(0).at("error").is_string());
    EXPECT_TRUE(json.at("frames").at(1).at("error").is_null());
    EXPECT_EQ(json.at("frames").at(1).at("width"), 2);
}

TEST_F(CliTest, DuplicateOutputsAreFoundByFileIdentity) {
    WriteFile(Path("a.gif"), TinyFrames(2));
    const fs::path cwd = fs::current_path();
    fs::current_path(FDir);
    const TRun run = Run({"convert", "-j", "2", "a.gif", "./a.gif"});
    fs::current_path(cwd);
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(Contains(run.Err, "is already the output of a.gif")) << run.Err;
    EXPECT_TRUE(fs::exists(Path("a.dib")));
}

TEST_F(CliTest, EmptyAndAttachedValuesAreUsageErrors) {
    WriteFile(Path("a.gif"), TinyFrames(2));
    WriteFile(Path("b.gif"), TinyFrames(2));
    const fs::path cwd = fs::current_path();
    fs::current_path(FDir);
    const std::vector<std::vector<std::string>> usages = {
        {"convert", "--out-dir=", "a.gif", "b.gif"},
        {"convert", "-o=x.dib", "a.gif"},
        {"convert", "-o", "", "a.gif"},
        {"convert", "--output=", "a.gif"},
        {"convert", "--max-memory", "1k", "a.gif"},
        {"info", "--max-memory=lots", "a.gif"},
    };
    for (const auto& arguments : usages) {
        const TRun run = Run(arguments);
        EXPECT_EQ(run.Status, 2) << arguments[1];
    }
    fs::current_path(cwd);
    EXPECT_FALSE(fs::exists(Path("=x.dib")));
    EXPECT_FALSE(fs::exists(Path("a.gif/b.dib")));
    EXPECT_EQ(Run({"convert", "--max-memory=2G", Path("a.gif")}).Status, 0);
}

// SIGINT, SIGTERM and SIGHUP in the middle of a write, in one process or sent to the parent
// of two workers: no temporary file is left, and the run ends by the signal.
class CliSignalTest : public CliTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(CliSignalTest, TheTemporaryFileIsRemoved) {
    const auto [signal, jobs] = GetParam();
    // Strips of 12000 x 3000 pixels (108 MB): long enough to be caught while written.
    WriteFile(Path("a.gif"), LargeFrameGIF(12000, 3000));
    WriteFile(Path("b.gif"), LargeFrameGIF(12000, 3000));
    bool caught = false;
    for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
        fs::remove(Path("a.dib"));
        fs::remove(Path("b.dib"));
        std::vector<std::string> arguments = {"convert", "-j", std::to_string(jobs), Path("a.gif")};
        if (jobs > 1)
            arguments.push_back(Path("b.gif"));
        const pid_t child = Start(arguments);
        for (int poll = 0; poll < 5000 && !caught; ++poll) {
            if (TempFiles(FDir) > 0) {
                ::kill(child, signal);
                caught = true;
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        const TRun run = Finish(child);
        if (caught) {
            EXPECT_EQ(run.Signal, signal) << run.Err;
        }
        EXPECT_EQ(TempFiles(FDir), 0u);
    }
    EXPECT_TRUE(caught) << "no run was caught while writing";
}

INSTANTIATE_TEST_SUITE_P(Signals, CliSignalTest,
                         ::testing::Values(std::pair{SIGINT, 1}, std::pair{SIGTERM, 1},
                                           std::pair{SIGHUP, 1}, std::pair{SIGTERM, 2},
                                           std::pair{SIGINT, 2}));

// The first worker process that `parent` started, or -1 while it has none.
pid_t FirstChild(pid_t parent) {
    std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                           "/children");
    pid_t child = -1;
    return children >> child ? child : -1;
}

// A worker killed in the middle of a run costs the file it held and no other: the files it had
// been given but not started go to another worker, and every other output is complete.
TEST_F(CliTest, AKilledWorkerLosesOnlyItsFile) {
    const TBytes gif = LargeFrameGIF(2000, 1500);  // small on disk, a 9 MB strip
    fs::create_directories(Path("in"));
    std::vector<std::string> arguments = {"convert", "-q", "-j", "2", "--out-dir", Path("out")};
    for (int i = 0; i < 16; ++i) {
        WriteFile(Path("in/" + std::to_string(i) + ".gif"), gif);
        arguments.push_back(Path("in/" + std::to_string(i) + ".gif"));
    }
    fs::create_directories(Path("reference"));
    ASSERT_EQ(Run({"convert", "--out-dir", Path("reference"), Path("in/0.gif")}).Status, 0);
    const std::string expected = ReadFile(Path("reference/0.dib"));
    bool killed = false;
    for (int attempt = 0; attempt < 5 && !killed; ++attempt) {
        fs::remove_all(Path("out"));
        fs::create_directories(Path("out"));
        const pid_t parent = Start(arguments);
        for (int poll = 0; poll < 5000 && !killed; ++poll) {
            const pid_t worker = FirstChild(parent);
            if (worker > 0 && TempFiles(Path("out")) > 0)
                killed = ::kill(worker, SIGKILL) == 0;
            else
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const TRun run = Finish(parent);
        if (!killed)
            continue;
        EXPECT_EQ(run.Status, 1) << run.Err;
        EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
        EXPECT_TRUE(Contains(run.Err, "stopped by signal: Killed")) << run.Err;
        size_t complete = 0;
        for (int i = 0; i < 16; ++i) {
            const fs::path output = Path("out/" + std::to_string(i) + ".dib");
            if (!fs::exists(output))
                EXPECT_TRUE(Contains(run.Err, "in/" + std::to_string(i) + ".gif:")) << run.Err;
            else if (ReadFile(output) == expected)
                ++complete;
        }
        EXPECT_EQ(complete, 15u);
    }
    EXPECT_TRUE(killed) << "no worker was caught while writing";
}
