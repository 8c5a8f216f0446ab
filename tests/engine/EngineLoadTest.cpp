// A real game engine loads a sheet: Phaser, in headless Chromium, reads the PNG and the data
// file through load.aseprite and anims.createFromAseprite; the animation it makes must have
// the GIF's frames, durations and composed pixels.
#include "gif/GIFBuilder.h"
#include "gif/GIFCodec.h"
#include "strip/FrameComposer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Paths are taken from VELCOR_SOURCE_DIR, or from the working directory when it is unset; Phaser
// must already be installed under node_modules.
const fs::path SourceDir = std::getenv("VELCOR_SOURCE_DIR") ? std::getenv("VELCOR_SOURCE_DIR") : ".";
const fs::path Phaser = SourceDir / "tests/engine/node_modules/phaser/dist/phaser.min.js";
const fs::path Page = SourceDir / "tests/engine/sheet-in-phaser.html";

// An optimised animation: a whole first frame, then small changes at offsets with
// transparency, restore to background and restore to previous, delays of 0 to 70 ms.
TBytes OptimisedWalk() {
    TGIFBuilder gif;
    gif.Start(8, 6, 4).Loop(0);
    std::vector<uint8_t> first;
    // Row r of the first frame is all colour r%4, since index i gives i/8%4. For example, i=17
    // gives colour 2.
    for (int i = 0; i < 48; ++i)
        first.push_back(uint8_t(i / 8 % 4));
    gif.GraphicControl(7, -1, 1).Frame(8, 6, first);
    gif.GraphicControl(2, 0, 1).Frame(3, 2, {1, 0, 2, 0, 3, 0}, 2, 0, false, 2, 1);
    gif.GraphicControl(0, 3, 2).Frame(4, 3, {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}, 2, 0, false, 4, 3);
    gif.GraphicControl(4, -1, 3).Frame(2, 2, {0, 0, 0, 0}, 2, 0, false, 0, 0);
    gif.GraphicControl(5, 1, 0).Frame(8, 2, std::vector<uint8_t>(16, 1), 2, 0, false, 0, 4);
    return gif.Trailer().Bytes();
}

// The child runs argv[0], searched on PATH, and exits with 127 if exec fails. Returns the exit
// code, or -1 when the child did not exit normally.
int RunProgram(const std::vector<std::string>& arguments) {
    const pid_t child = ::fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Output(const std::string& command) {
    // The command's standard output is read in 64 KiB chunks until end of file; the pipe is closed
    // by the deleter. A failed popen gives an empty string.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string output;
    char buffer[1 << 16];
    size_t n;
    while (pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        output.append(buffer, n);
    return output;
}

// A port on 127.0.0.1 that nothing listens on now.
int FreePort() {
    // Binding to port 0 lets the system pick a free loopback port, which getsockname reports; the
    // socket is closed again before the port is used.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    return ntohs(address.sin_port);
}

bool Accepts(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // True only when a TCP connection to the port succeeds.
    const bool connected = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return connected;
}

// A static file server for one folder on 127.0.0.1, stopped when it goes out of scope.
class TFileServer {
public:
    // The child becomes Python's http.server, serving the folder on the chosen port. The parent
    // polls up to 100 times 50 ms, about 5 s, and carries on even if the server never answers.
    explicit TFileServer(const fs::path& folder) : FPort(FreePort()) {
        FServer = ::fork();
        if (FServer == 0) {
            const std::string port = std::to_string(FPort), dir = folder.string();
            ::execlp("python3", "python3", "-m", "http.server", port.c_str(), "--bind",
                     "127.0.0.1", "--directory", dir.c_str(), nullptr);
            ::_exit(127);
        }
        for (int attempt = 0; attempt < 100 && !Accepts(FPort); ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // SIGTERM stops the server, and waitpid reaps the child so no zombie is left behind.
    ~TFileServer() {
        ::kill(FServer, SIGTERM);
        ::waitpid(FServer, nullptr, 0);
    }
    int Port() const { return FPort; }

private:
    int FPort;
    pid_t FServer;
};

class EngineLoadTest : public testing::Test {
protected:
    void SetUp() override {
        // The folder is named after the process id and cleared first, so a leftover from an
        // earlier run with the same id cannot mix in.
        FFolder = fs::temp_directory_path() / ("velcor-engine-" + std::to_string(::getpid()));
        fs::remove_all(FFolder);
        fs::create_directories(FFolder);
    }
    void TearDown() override { fs::remove_all(FFolder); }

    // Opens the page in headless Chromium and returns what it reports.
    nlohmann::json LoadInPhaser(const std::string& sheet) {
        // The server lives only while this one page is loaded.
        TFileServer server(FFolder);
        const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) +
                                "/sheet-in-phaser.html?sheet=" + sheet;
        // Headless Chromium dumps the page's DOM once the virtual time budget has run; timeout
        // caps the whole run at 120 s, and stderr is discarded.
        const std::string page = Output(
            "timeout 120 chromium --headless --no-sandbox --disable-gpu --disable-quic "
            "--no-first-run --disable-background-networking --disable-component-update "
            "--disable-sync --user-data-dir=" + (FFolder / "profile").string() +
            " --virtual-time-budget=30000 --dump-dom '" + url + "' 2>/dev/null");
        const std::string start = "<pre id=\"result\">";
        const size_t from = page.find(start);
        const size_t to = page.find("</pre>", from);
        // The page's JSON must sit between <pre id="result"> and </pre>. Otherwise an error object
        // with the start of the page is returned.
        if (from == std::string::npos || to == std::string::npos)
            return {{"error", "no result in the page: " + page.substr(0, 200)}};
        // Parsing does not throw: malformed JSON gives a discarded value without "pixels", which
        // the test's assertion then reports.
        return nlohmann::json::parse(page.substr(from + start.size(), to - from - start.size()),
                                     nullptr, false);
    }

    fs::path FFolder;
};

TEST_F(EngineLoadTest, PhaserPlaysTheComposedFrames) {
    ASSERT_TRUE(fs::exists(Phaser)) << "run scripts/setup-deps to install " << Phaser;
    const TBytes bytes = OptimisedWalk();
    std::ofstream(FFolder / "walk.gif", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    fs::copy_file(Phaser, FFolder / "phaser.min.js");
    fs::copy_file(Page, FFolder / "sheet-in-phaser.html");
    // The command-line tool writes the composed frames as a PNG sheet with its data file next to
    // walk.gif: a 2-column grid with spacing 1 and margin 2.
    ASSERT_EQ(RunProgram({VELCOR_CLI, "convert", "-q", "--frames", "composed", "--format", "png",
                   "--data", "--layout", "grid", "--columns", "2", "--spacing", "1", "--margin",
                   "2", (FFolder / "walk.gif").string()}),
              0);

    const nlohmann::json found = LoadInPhaser("walk");
    ASSERT_FALSE(found.contains("error")) << found.dump();
    ASSERT_TRUE(found.contains("pixels")) << found.dump().substr(0, 300);

    TGIFImage picture;
    picture.LoadFromFile((FFolder / "walk.gif").string());
    EXPECT_EQ(found["animation"], "walk");
    ASSERT_EQ(found["frameCount"], picture.FrameCount());
    TFrameComposer composer(picture);
    for (int k = 0; k < picture.FrameCount(); ++k) {
        const int delay = picture.FrameAt(k).DelayMs();
        // Phaser must report a delay of 0 as 100 ms, while every other delay must match the GIF's
        // own.
        EXPECT_EQ(found["durations"][size_t(k)], delay > 0 ? delay : 100) << "frame " << k;
        composer.Compose(k);
        const nlohmann::json& pixels = found["pixels"][size_t(k)];
        // Pixels are flat RGBA, 4 values per pixel, row after row.
        ASSERT_EQ(pixels.size(), size_t(composer.Width() * composer.Height() * 4));
        for (int y = 0; y < composer.Height(); ++y)
            for (int x = 0; x < composer.Width(); ++x) {
                const TRGBA ours = composer.Row(y)[x];
                const size_t at = size_t(y * composer.Width() + x) * 4;
                const TRGBA theirs{pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
                // Where our frame is fully transparent only alpha is compared, because the colour
                // under zero alpha may differ.
                if (ours.A == 0)
                    EXPECT_EQ(theirs.A, 0) << "frame " << k << " at " << x << "," << y;
                else
                    EXPECT_TRUE(ours == theirs) << "frame " << k << " at " << x << "," << y;
            }
    }
}

} // namespace
