// The real client played on a virtual X server against the real server,
// with keys pressed as a person presses them and a bot beside the player.
// Every wait is bounded.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/Tcp.h"
#include "protocol/Layouts.h"
#include "protocol/Messages.h"
#include "tests/client/end_to_end/VirtualDisplay.h"
#include "tests/support/BmpPixel.h"
#include "tests/support/ConsoleWords.h"
#include "tests/support/MessageBytes.h"
#include "tests/support/ServerProcess.h"
#include "tools/bmp/BmpCodec.h"
#include "tools/bots/Bot.h"

namespace client_e2e {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr char kHost[] = "127.0.0.1";
constexpr uint32_t kTimeoutMs = 10000;
// How long output left in a child's pipes is still collected.
constexpr uint32_t kDrainMs = 500;
// The client's start-up, sprite sheets and map included, in the slowest
// (sanitizer) builds.
constexpr uint32_t kStartUpMs = 30000;
constexpr size_t kScreenshotSize = 308278;
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
// A glide takes 300 ms; this leaves the frames time to show its end.
constexpr uint32_t kGlideSettleMs = 1000;
// The world shows from 1500 ms after the player's record on.
constexpr uint32_t kWorldHoldOffMs = 1500;
// Somewhat more than the 250 ms between two steps.
constexpr uint32_t kStepIntervalMs = 300;
// How long a tapped step may take to reach the server before the tap counts
// as unseen: far beyond a frame and a round trip of the slowest build.
constexpr uint32_t kStepSeenMs = 3000;

std::string BinDir() {
    const char* folder = std::getenv("GWA_BIN_DIR");
    return folder != nullptr ? folder : fs::current_path().string();
}

// Whether the client is the Windows one under Wine (GWA_CLIENT_COMMAND names
// its .exe).
bool RunsWindowsClient() {
    const char* command = std::getenv("GWA_CLIENT_COMMAND");
    return command != nullptr && std::string(command).find(".exe") != std::string::npos;
}

// The client program: the one built beside the tests, or the command named
// in GWA_CLIENT_COMMAND, its words split at spaces (the Windows client under
// Wine: "scripts/wine-run build-windows/bin/client.exe").
std::vector<std::string> ClientCommand() {
    const char* command = std::getenv("GWA_CLIENT_COMMAND");
    if (command == nullptr || command[0] == '\0') {
        return {BinDir() + "/client"};
    }
    std::vector<std::string> words;
    std::string word;
    for (const char* at = command;; ++at) {
        if (*at == ' ' || *at == '\0') {
            if (!word.empty()) {
                words.push_back(word);
            }
            word.clear();
            if (*at == '\0') {
                return words;
            }
        } else {
            word.push_back(*at);
        }
    }
}

uint16_t ClosedPort() {
    platform::TcpListener probe;
    return probe.Listen(0, 1) ? probe.Port() : 0;
}

// The client started as a player starts it: in a folder holding the game
// data and a "connection" file, on the given display (none when empty).
class ClientProcess {
  public:
    bool Start(const std::string& folder, const std::string& display,
               const std::vector<std::string>& options = {},
               const std::vector<std::string>& environment = {}) {
        // The shell enters the folder and becomes the client.
        std::vector<std::string> arguments = {"-c", "cd \"$0\" && exec env \"$@\"", folder};
        arguments.push_back(display.empty() ? "-u" : "DISPLAY=" + display);
        if (display.empty()) {
            arguments.push_back("DISPLAY");
        }
        // The X, D-Bus and GL libraries behind the window keep allocations
        // to the end of the process (some in libraries unloaded by then, so
        // no suppression can name them); the leak check of the client's own
        // code is the headless suites'.
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        arguments.push_back("ASAN_OPTIONS=" + std::string(sanitizer ? sanitizer : "") +
                            ":detect_leaks=0");
        // Settings of the test's own, with an empty name line: the client
        // plays as "Pirel" and does not ask for a name unless a test says so.
        arguments.push_back("XDG_CONFIG_HOME=" + folder + "/config");
        arguments.insert(arguments.end(), environment.begin(), environment.end());
        const std::vector<std::string> command = ClientCommand();
        arguments.insert(arguments.end(), command.begin(), command.end());
        arguments.insert(arguments.end(), options.begin(), options.end());
        return process_.Start("/bin/sh", arguments);
    }

    // Waits for the end, collecting the output; the exit status.
    bool WaitForExit(int& exitCode, uint32_t timeoutMs = kTimeoutMs) {
        const bool ended = WaitUntil(timeoutMs, [&] {
            process_.ReadOutput(output_, errors_, 20);
            return process_.WaitForExit(0, exitCode);
        });
        // What is left in the pipes once it has ended, for a moment only: a
        // message box's helper process may still hold them.
        if (ended) {
            WaitUntil(kDrainMs, [&] { return !process_.ReadOutput(output_, errors_, 20); });
        }
        return ended;
    }
    bool Running() {
        int exitCode = 0;
        process_.ReadOutput(output_, errors_, 0);
        return !process_.WaitForExit(0, exitCode);
    }
    const std::string& Errors() const { return errors_; }

  private:
    platform::ChildProcess process_;
    std::string output_;
    std::string errors_;
};

// One 640 x 480 screenshot: palette indices, top row first.
struct Screenshot {
    Bytes pixels;
    Bytes colorTable;  // blue, green, red, reserved per entry
    uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * kScreenWidth + x]; }
};

// Pixels that differ between two shots in the 32 x 32 box at (x, y), from
// its row firstRow down.
int DifferencesInCell(const Screenshot& a, const Screenshot& b, int x, int y, int firstRow = 0) {
    int count = 0;
    for (int dy = firstRow; dy < 32; ++dy) {
        for (int dx = 0; dx < 32; ++dx) {
            count += a.At(x + dx, y + dy) != b.At(x + dx, y + dy) ? 1 : 0;
        }
    }
    return count;
}

class ClientEndToEndTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("client_e2e_" + std::to_string(getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::create_directory_symlink(fs::path(BinDir()) / "dat", folder_ / "dat");
        fs::create_directories(folder_ / "config/gwa");
        std::ofstream(folder_ / "config/gwa/name") << "\n";
    }

    void TearDown() override { fs::remove_all(folder_); }

    void WriteConnection(uint16_t port) {
        std::ofstream(folder_ / "connection") << kHost << ":" << port << "\n";
    }

    bool StartDisplay(const std::string& screen = "1024x768x24") {
        if (!VirtualDisplay::ToolsPresent()) {
            return false;
        }
        display_ = std::make_unique<VirtualDisplay>();
        return display_->Start(screen);
    }

    // The real server on a free port, named in the connection file.
    void StartServer(e2e::ServerProcess& server) {
        ASSERT_TRUE(server.Start());
        WriteConnection(server.Port());
    }

    // The client on the virtual X server, as a player starts it.
    void StartClient(ClientProcess& client, const std::vector<std::string>& options = {}) {
        ASSERT_TRUE(client.Start(folder_.string(), display_->Name(), options));
    }

    // Waits for the client's window (its id kept in window_), gives it the
    // focus and takes the first screenshot, which shows that the client has
    // reached its frame loop.
    void EnterGame(ClientProcess& client, Screenshot& first) {
        ASSERT_TRUE(display_->WaitForWindow("Window", window_)) << client.Errors();
        ASSERT_TRUE(display_->FocusWindowNamed("Window", window_)) << client.Errors();
        ASSERT_NO_FATAL_FAILURE(TakeScreenshot(first));
    }

    // The real server, and the client without wandering characters on it,
    // as far as its first screenshot.
    void StartGame(e2e::ServerProcess& server, ClientProcess& client, Screenshot& first) {
        ASSERT_NO_FATAL_FAILURE(StartServer(server));
        ASSERT_NO_FATAL_FAILURE(StartClient(client, {"--no-wanderers"}));
        ASSERT_NO_FATAL_FAILURE(EnterGame(client, first));
    }

    // The server, then the client with the options, into the game, until
    // the world shows (the first frame takes the player's record).
    void PlayUntilTheWorldShows(e2e::ServerProcess& server, ClientProcess& client,
                                const std::vector<std::string>& options) {
        ASSERT_NO_FATAL_FAILURE(StartServer(server));
        ASSERT_NO_FATAL_FAILURE(StartClient(client, options));
        ASSERT_TRUE(server.WaitForOutput("NewClient is Accepted", 1, kStartUpMs));
        Screenshot shot;
        ASSERT_NO_FATAL_FAILURE(EnterGame(client, shot));
        SleepMs(kWorldHoldOffMs + 200);
    }

    // Answers the loading screen's question for the server, which comes
    // before any frame that could take a screenshot.
    void AnswerTheServerQuestion(ClientProcess& client, const std::string& address) {
        ASSERT_TRUE(display_->WaitForWindow("Window", window_)) << client.Errors();
        ASSERT_TRUE(display_->FocusWindowNamed("Window", window_)) << client.Errors();
        // The question takes keys only once its first frames are drawn, which
        // takes a while in the sanitizer builds: keys typed before are lost.
        SleepMs(2000);
        ASSERT_TRUE(display_->Type(address));
        ASSERT_TRUE(display_->Tap("Return"));
    }

    // Ends the game by Escape, which the client reads once a frame: on a
    // loaded machine a frame can outlast a tap, so Escape is pressed again
    // until the client ends. It ends with status 0.
    void QuitByEscape(ClientProcess& client) {
        int exitCode = -1;
        const bool ended = WaitUntil(kTimeoutMs, [&] {
            display_->Tap("Escape");
            return client.WaitForExit(exitCode, 500);
        });
        ASSERT_TRUE(ended) << "the client did not end";
        EXPECT_EQ(exitCode, 0) << client.Errors();
    }

    // The screenshots in the folder, the newest last.
    std::vector<fs::path> Screenshots() const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("Screen_", 0) == 0 && entry.path().extension() == ".bmp") {
                files.push_back(entry.path());
            }
        }
        std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
            return fs::last_write_time(a) < fs::last_write_time(b);
        });
        return files;
    }

    // Taps F12, again until the client writes a screenshot, and reads the
    // newest (a slow frame may see two of the taps); all of them are
    // removed, so that the next shot is a new one. The first one also shows
    // that the client has reached its frame loop.
    void TakeScreenshot(Screenshot& shot, Bytes* file_bytes = nullptr) {
        ASSERT_TRUE(WaitUntil(kStartUpMs, [&] {
            display_->Tap("F12");
            for (const fs::path& file : Screenshots()) {
                if (fs::file_size(file) == kScreenshotSize) {
                    return true;
                }
            }
            return false;
        })) << "no screenshot of 308,278 bytes";
        // A tap still on its way has reached a frame once the key has been
        // up for a few frames.
        SleepMs(200);
        const std::vector<fs::path> files = Screenshots();
        ASSERT_FALSE(files.empty());
        const fs::path& file = files.back();
        Bytes bytes;
        ASSERT_TRUE(bmp::ReadFile(file.string(), bytes));
        ASSERT_EQ(bytes.size(), kScreenshotSize);
        if (file_bytes != nullptr) {
            *file_bytes = bytes;
        }
        // A copy for a person to look at, when asked for.
        if (const char* keep = std::getenv("GWA_E2E_SCREENSHOTS")) {
            std::error_code ignored;
            fs::copy_file(
                file,
                fs::path(keep) /
                    (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                     "_" + std::to_string(shotsKept_++) + ".bmp"),
                fs::copy_options::overwrite_existing, ignored);
        }
        for (const fs::path& each : files) {
            fs::remove(each);
        }
        bmp::Picture picture;
        ASSERT_EQ(bmp::Decode(bytes, picture), "");
        ASSERT_EQ(picture.width, kScreenWidth);
        ASSERT_EQ(picture.height, kScreenHeight);
        shot.colorTable = std::move(picture.colorTable);
        shot.pixels = std::move(picture.pixels);
    }

    // The colour of the cursor's top-left pixel, which marks where it is.
    uint8_t CursorTip() const {
        return testsupport::BmpPixel((folder_ / "dat/mouse.bmp").string(), 0, 0);
    }

    fs::path folder_;
    std::unique_ptr<VirtualDisplay> display_;
    // The client's window, once EnterGame has found it.
    std::string window_;
    int shotsKept_ = 0;
};

// The palette index nearest to a colour (0x00BBGGRR, as the client names its
// text colours), as the client's text drawing picks it.
uint8_t NearestIndex(const Screenshot& shot, uint32_t color) {
    const auto red = static_cast<int>(color & 0xFF);
    const auto green = static_cast<int>((color >> 8) & 0xFF);
    const auto blue = static_cast<int>((color >> 16) & 0xFF);
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < 256; ++i) {
        const long db = shot.colorTable[4 * i] - blue, dg = shot.colorTable[4 * i + 1] - green,
                   dr = shot.colorTable[4 * i + 2] - red;
        const long distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return static_cast<uint8_t>(best);
}

// How wide the pixels of one index spread in a box: 0 when there are none.
int SpreadOf(const Screenshot& shot, uint8_t index, int left, int top, int right, int bottom) {
    int first = right;
    int last = left - 1;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            if (shot.At(x, y) == index) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return last >= first ? last - first + 1 : 0;
}

bool IsPosition(const bots::Message& m, uint16_t id, uint16_t x, uint16_t y) {
    if (m.Type() != protocol::RC_POSITION) {
        return false;
    }
    const protocol::PositionMessage p = protocol::ReadPosition(m.Data());
    return p.characterId == id && p.x == x && p.y == y;
}

TEST_F(ClientEndToEndTest, PlaysAgainstTheServer) {
    if (!StartDisplay()) {
        GTEST_SKIP() << "no virtual X server (Xvfb and xdotool)";
    }
    e2e::ServerProcess server;
    ASSERT_NO_FATAL_FAILURE(StartServer(server));
    ClientProcess client;
    // The made-up wandering characters stay out of the cells compared below
    // (one of them walks right through them a few seconds in).
    ASSERT_NO_FATAL_FAILURE(StartClient(client, {"--no-wanderers"}));
    // The first start in a fresh Wine prefix is a slow one.
    ASSERT_TRUE(server.WaitForOutput("NewClient is Accepted", 1, kStartUpMs));
    Screenshot shot;
    ASSERT_NO_FATAL_FAILURE(EnterGame(client, shot));
    // The first frame has taken the player's record.
    const auto playing = std::chrono::steady_clock::now();
    // In full screen the cursor starts in the middle of the screen.
    EXPECT_EQ(shot.At(kScreenWidth / 2, kScreenHeight / 2), CursorTip()) << "no cursor there";

    // The client came first, so its player is character 1; the bot stands
    // beside it on the start cell (15, 15).
    bots::Bot bot;
    ASSERT_TRUE(bot.Connect(kHost, server.Port()));
    ASSERT_EQ(bot.Id(), 2);
    bots::Message found;

    // A step to the right: the start square is open paving. Steps come at
    // most every 250 ms, counted from the end of the client's start-up,
    // which the screenshot has shown to be over.
    SleepMs(kStepIntervalMs);
    ASSERT_TRUE(display_->Tap("Right"));
    EXPECT_TRUE(server.WaitForOutput("ChatacterID:1 wWorldBlockX:16 wWorldBlockY:15"));
    EXPECT_TRUE(
        bot.WaitFor([](const bots::Message& m) { return IsPosition(m, 1, 16, 15); }, found));

    ASSERT_TRUE(display_->Tap("Tab"));
    const Bytes attackOn = testsupport::Config(1, protocol::kConfigAttackOn);
    EXPECT_TRUE(bot.WaitFor([&](const bots::Message& m) { return m.bytes == attackOn; }, found));

    ASSERT_TRUE(display_->Type("hello"));
    ASSERT_TRUE(display_->Tap("Return"));
    ASSERT_TRUE(bot.WaitFor(
        [](const bots::Message& m) { return m.Type() == protocol::RC_CHATDATA; }, found));
    const protocol::TextMessage chat = protocol::ReadChat(found.Data());
    EXPECT_EQ(chat.characterId, 1);
    EXPECT_EQ(std::string(chat.text, chat.length), "hello");

    // The bot steps down twice. The client knows it since it came into
    // sight, standing on the start cell one cell left of the player; the
    // first step shows it one cell left and one below, the second a cell
    // further down.
    std::this_thread::sleep_until(playing + std::chrono::milliseconds(kWorldHoldOffMs + 200));
    Screenshot before;
    Screenshot first;
    Screenshot second;
    ASSERT_NO_FATAL_FAILURE(TakeScreenshot(before));
    ASSERT_TRUE(bot.Step(protocol::Direction::Down));
    SleepMs(kGlideSettleMs);
    ASSERT_NO_FATAL_FAILURE(TakeScreenshot(first));
    ASSERT_TRUE(bot.Step(protocol::Direction::Down));
    SleepMs(kGlideSettleMs);
    ASSERT_NO_FATAL_FAILURE(TakeScreenshot(second));
    // The player stands at (224, 224) on cell (16, 15).
    constexpr int kCellOneX = 192, kCellOneY = 256;  // cell (15, 16)
    constexpr int kCellTwoX = 192, kCellTwoY = 288;  // cell (15, 17)
    // The name under a figure reaches into the top of the cell below it, so
    // the cells are compared below that.
    constexpr int kBelowName = 16;
    EXPECT_GT(DifferencesInCell(before, first, kCellOneX, kCellOneY, kBelowName), 0)
        << "bot did not appear";
    EXPECT_EQ(DifferencesInCell(before, second, kCellOneX, kCellOneY, kBelowName), 0)
        << "bot did not leave";
    EXPECT_GT(DifferencesInCell(first, second, kCellTwoX, kCellTwoY), 0) << "bot did not arrive";

    ASSERT_NO_FATAL_FAILURE(QuitByEscape(client));
    EXPECT_TRUE(server.WaitForOutput("DeleteClient"));
}

// F12 held for a second writes one picture, and a second press of the same
// moment (no step between) another of a name of its own: none is written
// over.
TEST_F(ClientEndToEndTest, EachPressOfF12WritesOnePictureOfItsOwn) {
    if (!StartDisplay()) {
        GTEST_SKIP() << "no virtual X server (Xvfb and xdotool)";
    }
    e2e::ServerProcess server;
    ClientProcess client;
    Screenshot shot;
    ASSERT_NO_FATAL_FAILURE(StartGame(server, client, shot));
    // Any picture of a late tap of the first shot's is out of the way.
    SleepMs(500);
    for (const fs::path& file : Screenshots()) {
        fs::remove(file);
    }
    const auto names = [&] {
        std::vector<std::string> found;
        for (const fs::path& file : Screenshots()) {
            found.push_back(file.filename().string());
        }
        return found;
    };
    // A held key is seen in every frame it is down, whatever the machine's
    // speed.
    ASSERT_TRUE(display_->XdoTool("keydown F12"));
    EXPECT_TRUE(WaitUntil(kTimeoutMs, [&] { return !Screenshots().empty(); }));
    SleepMs(1000);
    ASSERT_TRUE(display_->XdoTool("keyup F12"));
    SleepMs(300);
    const std::vector<std::string> first = names();
    ASSERT_EQ(first.size(), 1u) << "a held F12 wrote more than one picture";
    const std::string stamp = first[0].substr(0, first[0].size() - 4);
    EXPECT_EQ(first[0].rfind("Screen_", 0), 0u);
    const auto writtenAt = fs::last_write_time(folder_ / first[0]);

    ASSERT_TRUE(display_->XdoTool("keydown F12"));
    EXPECT_TRUE(WaitUntil(kTimeoutMs, [&] { return Screenshots().size() == 2; }));
    ASSERT_TRUE(display_->XdoTool("keyup F12"));
    SleepMs(300);
    EXPECT_EQ(names(), (std::vector<std::string>{first[0], stamp + "-2.bmp"}));
    EXPECT_EQ(fs::last_write_time(folder_ / first[0]), writtenAt) << "the first was written over";
    ASSERT_NO_FATAL_FAILURE(QuitByEscape(client));
}

// F3 on the real screen: the world map over the view with the player marked
// on his cell (15, 15) of the map's first 208 x 208 cells, two pixels a
// cell; F3 again gives the view back. The side panel's cell follows a step.
TEST_F(ClientEndToEndTest, F3ShowsTheWorldMapAndTheSidePanelTheCell) {
    if (!StartDisplay()) {
        GTEST_SKIP() << "no virtual X server (Xvfb and xdotool)";
    }
    e2e::ServerProcess server;
    ClientProcess client;
    Screenshot view;
    ASSERT_NO_FATAL_FAILURE(StartGame(server, client, view));
    SleepMs(kWorldHoldOffMs + 200);
    ASSERT_NO_FATAL_FAILURE(TakeScreenshot(view));
    constexpr int kPlayerMarkX = 32 + 2 * 15 + 1, kPlayerMarkY = 32 + 2 * 15 + 1;
    Screenshot map;
    // A frame slower than the tap misses it: tapped again until the map
    // shows.
    for (int tap = 0; tap < 5; ++tap) {
        ASSERT_TRUE(display_->Tap("F3"));
        SleepMs(300);
        ASSERT_NO_FATAL_FAILURE(TakeScreenshot(map));
        if (map.At(kPlayerMarkX, kPlayerMarkY) == NearestIndex(map, 0xFFFFFF)) {
            break;
        }
    }
    EXPECT_EQ(map.At(kPlayerMarkX, kPlayerMarkY), NearestIndex(map, 0xFFFFFF)) << "no map";
    EXPECT_EQ(map.At(kPlayerMarkX - 5, kPlayerMarkY), NearestIndex(map, 0x000000));
    Screenshot back;
    for (int tap = 0; tap < 5; ++tap) {
        ASSERT_TRUE(display_->Tap("F3"));
        SleepMs(300);
        ASSERT_NO_FATAL_FAILURE(TakeScreenshot(back));
        if (DifferencesInCell(view, back, 224, 224) == 0) {
            break;
        }
    }
    for (int cell = 1; cell < 13; ++cell) {
        EXPECT_EQ(DifferencesInCell(view, back, 32 * cell, 32 * cell), 0) << "cell " << cell;
    }

    // The cell's line under the status lines' box.
    const auto placeDifferences = [](const Screenshot& a, const Screenshot& b) {
        int count = 0;
        for (int y = 190; y < 206; ++y) {
            for (int x = 470; x < 620; ++x) {
                count += a.At(x, y) != b.At(x, y) ? 1 : 0;
            }
        }
        return count;
    };
    SleepMs(kStepIntervalMs);
    bool stepped = false;
    for (int tap = 0; tap < 3 && !stepped; ++tap) {
        ASSERT_TRUE(display_->Tap("Right"));
        stepped = server.WaitForOutput("ChatacterID:1 wWorldBlockX:16", 1, kStepSeenMs);
    }
    ASSERT_TRUE(stepped);
    SleepMs(kGlideSettleMs);
    Screenshot moved;
    ASSERT_NO_FATAL_FAILURE(TakeScreenshot(moved));
    EXPECT_EQ(placeDifferences(view, back), 0);
    EXPECT_GT(placeDifferences(view, moved), 0) << "the side panel's cell did not follow";
    ASSERT_NO_FATAL_FAILURE(QuitByEscape(client));
}

// Where two screenshots differ, as the count of differing bytes and the
// first few of them (with their pixel's place); empty when they do not.
std::string Differences(const Bytes& a, const Bytes& b) {
    const uint32_t offset = a[10] | (a[11] << 8) | (a[12] << 16) | (uint32_t{a[13]} << 24);
    int differing = 0;
    std::string where;
    for (size_t i = 0; i < kScreenshotSize; ++i) {
        if (a[i] == b[i]) {
            continue;
        }
        const bool picture = i >= offset;
        const int x = picture ? static_cast<int>((i - offset) % kScreenWidth) : -1;
        const int y =
            picture ? kScreenHeight - 1 - static_cast<int>((i - offset) / kScreenWidth) : -1;
        if (++differing <= 4) {
            where += " byte " + std::to_string(i) + " (" + std::to_string(x) + ", " +
                     std::to_string(y) + "): " + std::to_string(a[i]) + " / " +
                     std::to_string(b[i]) + ";";
        }
    }
    return differing == 0 ? "" : std::to_string(differing) + " bytes," + where;
}

// The Windows client and the Linux one draw the same picture of the same
// scene, text included: each on a fresh server, screenshots after the world
// has come into view, compared file for file. The wandering characters take
// a step every quarter of a second by each client's clock, the same steps in
// both, so the two are seen at the same step only now and then: the second
// client is shot until one of its shots is one of the first's (the first
// round's dozen cover about three seconds of steps). Only where a second
// client is named (GWA_CLIENT_COMMAND) is there anything to compare.
TEST_F(ClientEndToEndTest, BothClientsTakeTheSameScreenshotOfTheSameScene) {
    const char* other = std::getenv("GWA_CLIENT_COMMAND");
    if (other == nullptr || other[0] == '\0') {
        GTEST_SKIP() << "no second client to compare with (GWA_CLIENT_COMMAND)";
    }
    if (!StartDisplay()) {
        GTEST_SKIP() << "no virtual X server (Xvfb and xdotool)";
    }
    constexpr int kFirstShots = 12;
    constexpr int kMostSecondShots = 40;
    std::vector<Bytes> firstShots;
    std::string closest;
    bool same = false;
    for (int round = 0; round < 2 && !same; ++round) {
        // The first round runs the client built beside the tests.
        if (round == 0) {
            ASSERT_EQ(unsetenv("GWA_CLIENT_COMMAND"), 0);
        } else {
            ASSERT_EQ(setenv("GWA_CLIENT_COMMAND", other, 1), 0);
        }
        e2e::ServerProcess server;
        ASSERT_NO_FATAL_FAILURE(StartServer(server));
        // The desktop's pointer rests in the middle, where the game's cursor
        // starts.
        ASSERT_TRUE(display_->XdoTool("mousemove 512 384"));
        // Without the made-up wanderers: where each stands at a shot depends
        // on how many frames each client has drawn by then, and their names
        // and figures then differ for no fault of either client's drawing.
        ClientProcess client;
        ASSERT_NO_FATAL_FAILURE(StartClient(client, {"--no-wanderers"}));
        Screenshot shot;
        ASSERT_NO_FATAL_FAILURE(EnterGame(client, shot));
        SleepMs(kWorldHoldOffMs + 500);
        for (int i = 0; i < (round == 0 ? kFirstShots : kMostSecondShots) && !same; ++i) {
            Bytes file;
            ASSERT_NO_FATAL_FAILURE(TakeScreenshot(shot, &file));
            if (round == 0) {
                firstShots.push_back(std::move(file));
                continue;
            }
            for (const Bytes& first : firstShots) {
                const std::string differences = Differences(first, file);
                same = same || differences.empty();
                if (closest.empty() || differences.size() < closest.size()) {
                    closest = differences;
                }
            }
        }
        ASSERT_NO_FATAL_FAILURE(QuitByEscape(client));
    }
    EXPECT_TRUE(same) << "no screenshot of the one client is the other's; the closest differ in "
                      << closest;
}

// The first game without a name: the loading screen asks, a name too long
// is refused there, a good one goes to the server and into the settings
// file; Escape the next time would keep "Pirel", which the file remembers.
TEST_F(ClientEndToEndTest, TheFirstGameAsksForANameAndKeepsIt) {
    if (!StartDisplay()) {
        GTEST_SKIP() << "no virtual X server (Xvfb and xdotool)";
    }
    fs::remove(folder_ / "config/gwa/name");
    e2e::ServerProcess server;
    ASSERT_NO_FATAL_FAILURE(StartServer(server));
    ClientProcess client;
    ASSERT_NO_FATAL_FAILURE(StartClient(client));
    ASSERT_TRUE(server.WaitForOutput("NewClient is Accepted"));
    Screenshot shot;
    ASSERT_NO_FATAL_FAILURE(EnterGame(client, shot));
    // Keys while asked are not steps.
    ASSERT_TRUE(display_->Tap("Right"));
    ASSERT_TRUE(display_->Type("abcdefghijklmnopqrstuvwxyz"));
    ASSERT_TRUE(display_->Tap("Return"));
    SleepMs(500);
    Screenshot refused;
    ASSERT_NO_FATAL_FAILURE(TakeScreenshot(refused));
    for (int i = 0; i < 26; ++i) {
        ASSERT_TRUE(display_->Tap("BackSpace"));
    }
    ASSERT_TRUE(display_->Type("Dave"));
    ASSERT_TRUE(display_->Tap("Return"));
    // The server knows keys: the password question follows the name, and
    // Enter alone plays with the machine's key (the server keeps nobody here).
    SleepMs(300);
    ASSERT_TRUE(display_->Tap("Return"));
    EXPECT_TRUE(server.WaitForOutput("CharacterID:1 key proved: Dave (not kept)\n"));
    EXPECT_EQ(server.Output().find("turned away"), std::string::npos)
        << "the long name was refused by the client, not sent";
    EXPECT_EQ(server.Output().find("ChatacterID:1 wWorldBlockX:16"), std::string::npos)
        << "a key pressed while asked made a step";
    // The Windows client ends its lines as Windows does, with CR LF.
    EXPECT_TRUE(WaitUntil(kTimeoutMs, [&] {
        std::ifstream file(folder_ / "config/gwa/name");
        std::string line;
        return std::getline(file, line) && (line == "Dave" || line == "Dave\r");
    })) << "the name was not kept";

    ASSERT_NO_FATAL_FAILURE(QuitByEscape(client));
}

// The first start makes the machine's key in the settings folder, readable
// by the player alone, and the next start keeps it as it is; each start
// proves it, with the name, to the server.
TEST_F(ClientEndToEndTest, TheFirstStartMakesTheKeyAndTheNextKeepsIt) {
    if (!StartDisplay()) {
        GTEST_SKIP() << "no virtual X server (Xvfb and xdotool)";
    }
    const fs::path key = folder_ / "config/gwa/key";
    const auto contents = [&] {
        std::ifstream file(key, std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(file), {}};
    };
    e2e::ServerProcess server;
    ASSERT_NO_FATAL_FAILURE(StartServer(server));
    std::string made;
    for (int start = 1; start <= 2; ++start) {
        ClientProcess client;
        ASSERT_NO_FATAL_FAILURE(StartClient(client, {"--name", "Erin", "--no-wanderers"}));
        ASSERT_TRUE(server.WaitForOutput("key proved: Erin", start, kStartUpMs)) << client.Errors();
        Screenshot shot;
        ASSERT_NO_FATAL_FAILURE(EnterGame(client, shot));
        ASSERT_NO_FATAL_FAILURE(QuitByEscape(client));
        ASSERT_TRUE(fs::is_regular_file(key)) << start;
        // The Windows client's key is kept to its owner by the user's own
        // profile folder (%LOCALAPPDATA%), not by a mode.
        if (!RunsWindowsClient()) {
            EXPECT_EQ(fs::status(key).permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::owner_write);
        }
        if (start == 1) {
            made = contents();
            EXPECT_EQ(made.rfind("gwa key 1\n", 0), 0u) << made;
        }
        EXPECT_EQ(contents(), made) << "the key was made anew";
    }
}

// A keyed character is kept: played, left and started again, the player
// comes back on the cell it left, drawn with the same figure for everyone.
// A watcher that knows keys, arriving beside it, is told both.
TEST_F(ClientEndToEndTest, TheKeptCharacterComesBackAsTheSameFigureOnItsCell) {
    if (!StartDisplay()) {
        GTEST_SKIP() << "no virtual X server (Xvfb and xdotool)";
    }
    e2e::ServerProcess server;
    // The game ends by the player's own quit: it leaves at once, as a
    // character whose link died would with no linger time.
    ASSERT_TRUE(server.Start({{"--db", (folder_ / "world.db").string(), "--linger-seconds", "0"}}));
    WriteConnection(server.Port());
    int firstSprite = -1;
    // Each game's connections: the client, then the watcher.
    for (uint16_t game = 1, player = 1; game <= 2; ++game, player += 2) {
        SCOPED_TRACE(game);
        ClientProcess client;
        ASSERT_NO_FATAL_FAILURE(StartClient(client, {"--name", "Erin", "--no-wanderers"}));
        ASSERT_TRUE(server.WaitForOutput("key proved: Erin", game, kStartUpMs)) << client.Errors();
        Screenshot shot;
        ASSERT_NO_FATAL_FAILURE(EnterGame(client, shot));
        if (game == 1) {
            // Two steps right of the start cell, then the game ends there.
            for (int step = 0; step < 2; ++step) {
                SleepMs(kStepIntervalMs);
                ASSERT_TRUE(display_->Tap("Right"));
            }
            ASSERT_TRUE(server.WaitForOutput("ChatacterID:1 wWorldBlockX:17 wWorldBlockY:15"));
        }
        bots::Bot watcher;
        ASSERT_TRUE(watcher.Connect(kHost, server.Port()));
        bots::Message found;
        ASSERT_TRUE(watcher.WaitFor(
            [&](const bots::Message& m) {
                return m.Type() == protocol::RC_CHARACTER_SPRITE &&
                       protocol::ReadSprite(m.Data()).characterId == player;
            },
            found));
        const int sprite = protocol::ReadSprite(found.Data()).spriteType;
        EXPECT_TRUE(watcher.WaitFor(
            [&](const bots::Message& m) { return IsPosition(m, player, 17, 15); }, found))
            << "not on the cell it left";
        if (game == 1) {
            firstSprite = sprite;
        } else {
            EXPECT_EQ(sprite, firstSprite) << "another figure";
            // The client stands where the server put it: its next step
            // starts from there and is taken, not corrected.
            SleepMs(kStepIntervalMs);
            ASSERT_TRUE(display_->Tap("Right"));
            EXPECT_TRUE(server.WaitForOutput("ChatacterID:3 wWorldBlockX:18 wWorldBlockY:15"));
        }
        ASSERT_NO_FATAL_FAILURE(QuitByEscape(client));
        ASSERT_TRUE(server.WaitForOutput("DeleteClient", game));
    }
}

// The first start where nothing names the server: the loading screen asks,
// the server typed is played on and kept in the settings folder, and the
// next start plays there without asking.
TEST_F(ClientEndToEndTest, TheFirstStartAsksForTheServerAndKeepsIt) {
    if (!StartDisplay()) {
        GTEST_SKIP() << "no virtual X server (Xvfb and xdotool)";
    }
    e2e::ServerProcess server;
    ASSERT_TRUE(server.Start());
    const std::string address = std::string(kHost) + ":" + std::to_string(server.Port());
    ClientProcess client;
    ASSERT_NO_FATAL_FAILURE(StartClient(client, {"--no-wanderers"}));
    ASSERT_TRUE(display_->WaitForWindow("Window", window_)) << client.Errors();
    SleepMs(1000);
    EXPECT_EQ(e2e::CountOf(server.Output(), "NewClient is Accepted"), 0)
        << "connected before the question was answered";
    ASSERT_NO_FATAL_FAILURE(AnswerTheServerQuestion(client, address));
    ASSERT_TRUE(server.WaitForOutput("NewClient is Accepted", 1, kStartUpMs)) << client.Errors();
    Screenshot shot;
    ASSERT_NO_FATAL_FAILURE(TakeScreenshot(shot));
    ASSERT_NO_FATAL_FAILURE(QuitByEscape(client));
    std::ifstream kept(folder_ / "config/gwa/connection");
    std::string word;
    kept >> word;
    EXPECT_EQ(word, address);

    ClientProcess again;
    ASSERT_NO_FATAL_FAILURE(StartClient(again, {"--no-wanderers"}));
    ASSERT_TRUE(server.WaitForOutput("NewClient is Accepted", 2, kStartUpMs)) << again.Errors();
    ASSERT_NO_FATAL_FAILURE(EnterGame(again, shot));
    ASSERT_NO_FATAL_FAILURE(QuitByEscape(again));
}

// A server typed there that does not answer: the box says so as ever, and
// standard error names the server tried and how to name another.
TEST_F(ClientEndToEndTest, AServerThatDoesNotAnswerIsNamedOnStandardError) {
    if (!StartDisplay()) {
        GTEST_SKIP() << "no virtual X server (Xvfb and xdotool)";
    }
    const std::string address = std::string(kHost) + ":" + std::to_string(ClosedPort());
    ClientProcess client;
    ASSERT_NO_FATAL_FAILURE(StartClient(client));
    ASSERT_NO_FATAL_FAILURE(AnswerTheServerQuestion(client, address));
    // The box is the one window left; Enter dismisses it.
    int exitCode = -1;
    ASSERT_TRUE(WaitUntil(kTimeoutMs, [&] {
        const std::vector<std::string> windows = display_->VisibleWindows();
        if (windows.size() == 1 && windows[0] != window_) {
            display_->Focus(windows[0]);
            display_->Tap("Return");
        }
        return client.WaitForExit(exitCode, 500);
    })) << client.Errors();
    EXPECT_EQ(exitCode, 0);
    EXPECT_NE(client.Errors().find("\"" + address + "\""), std::string::npos) << client.Errors();
    EXPECT_NE(client.Errors().find("--server"), std::string::npos) << client.Errors();
}

// Sets the cursor: hard against the top-left corner first, then the offset
// from there. The client adds up the motion since its last frame and stops
// the cursor at the edges once per frame, so the offset must come in a later
// frame than the moves to the corner: -400 and +240 read in one frame leave
// the cursor at the edge. The wait allows for the slow frames of the
// sanitizer builds. The offset comes in moves of at most 200 pixels, as a
// hand moves a mouse: a client that counts motion from a cursor it holds in
// the middle of the screen (the Windows one) sees no more than half the
// screen in one move.
constexpr uint32_t kFramesTakeMotionMs = 500;
constexpr int kLongestMove = 200;
bool PointAt(const VirtualDisplay& display, int x, int y) {
    for (int i = 0; i < 4; ++i) {
        if (!display.XdoTool("mousemove_relative -- -400 -400")) {
            return false;
        }
        SleepMs(50);
    }
    while (x > 0 || y > 0) {
        SleepMs(kFramesTakeMotionMs);
        const int dx = std::min(x, kLongestMove);
        const int dy = std::min(y, kLongestMove);
        if (!display.XdoTool("mousemove_relative -- " + std::to_string(dx) + " " +
                             std::to_string(dy))) {
            return false;
        }
        x -= dx;
        y -= dy;
    }
    return true;
}

// A player named on the command line, two bots with names of their own:
// each is told the other's name, the names stand under the figures (a long
// one wide, a short one narrow), a drag opens a bot's panel, and the chat
// log (F2) holds both bots' lines.
TEST_F(ClientEndToEndTest, ChosenNamesShowUnderTheFiguresAndInTheChatLog) {
    if (!StartDisplay()) {
        GTEST_SKIP() << "no virtual X server (Xvfb and xdotool)";
    }
    e2e::ServerProcess server;
    ASSERT_NO_FATAL_FAILURE(StartServer(server));
    ClientProcess client;
    // No made-up wanderer stands on the bots' cells or under the drag.
    ASSERT_NO_FATAL_FAILURE(StartClient(client, {"--name", "Carol", "--no-wanderers"}));
    ASSERT_TRUE(server.WaitForOutput("NewClient is Accepted"));
    // The name came with the key's proof, before the record and any request.
    ASSERT_TRUE(server.WaitForOutput("CharacterID:1 key proved: Carol", 1, kStartUpMs));
    EXPECT_LT(server.Output().find("CharacterID:1 key proved: Carol"),
              server.Output().find("CharacterID:1 RC_"));
    Screenshot shot;
    ASSERT_NO_FATAL_FAILURE(EnterGame(client, shot));
    const auto playing = std::chrono::steady_clock::now();

    bots::Bot wide;
    bots::Bot narrow;
    ASSERT_TRUE(wide.Connect(kHost, server.Port()));
    ASSERT_TRUE(wide.SendMyName("WWWWWWWWW"));
    ASSERT_TRUE(narrow.Connect(kHost, server.Port()));
    ASSERT_TRUE(narrow.SendMyName("ii"));
    // The player stands on (15, 15) at (224, 224); the wide one goes one
    // cell left, the narrow one two cells down.
    ASSERT_TRUE(wide.Step(protocol::Direction::Left));
    ASSERT_TRUE(narrow.Step(protocol::Direction::Down));
    ASSERT_TRUE(server.WaitForOutput("ChatacterID:3 wWorldBlockX:15 wWorldBlockY:16"));
    SleepMs(kStepIntervalMs);
    ASSERT_TRUE(narrow.Step(protocol::Direction::Down));
    ASSERT_TRUE(server.WaitForOutput("ChatacterID:2 wWorldBlockX:14 wWorldBlockY:15"));
    ASSERT_TRUE(server.WaitForOutput("ChatacterID:3 wWorldBlockX:15 wWorldBlockY:17"));
    // The client asked for both names when the bots came into sight.
    EXPECT_TRUE(server.WaitForOutput("CharacterID:1 RC_SEND_CHARACTERNAME" GWA_UTF8_PACKET_SENT
                                     " WWWWWWWWW Length=14\n"));
    EXPECT_TRUE(server.WaitForOutput("CharacterID:1 RC_SEND_CHARACTERNAME" GWA_UTF8_PACKET_SENT
                                     " ii Length=7\n"));
    // And the bots are told the player's.
    bots::Message answer;
    ASSERT_TRUE(wide.AskName(1));
    ASSERT_TRUE(wide.WaitFor([](const bots::Message& m) { return bots::IsNameOf(m, 1); }, answer));
    const protocol::TextMessage told = protocol::ReadName(answer.Data());
    EXPECT_EQ(std::string(told.text, told.length), "Carol");

    ASSERT_TRUE(wide.Chat("hello from the wide one"));
    ASSERT_TRUE(narrow.Chat("hi"));
    std::this_thread::sleep_until(playing + std::chrono::milliseconds(kWorldHoldOffMs + 200));
    SleepMs(kGlideSettleMs);
    // A drag off the wide one opens its panel up and to the right, which
    // asks for its status. A frame slower than the drag's pauses loses it:
    // dragged again.
    bool asked = false;
    for (int drag = 0; drag < 3 && !asked; ++drag) {
        ASSERT_TRUE(PointAt(*display_, 192 + 16, 224 + 16));
        SleepMs(200);
        ASSERT_TRUE(display_->XdoTool(
            "mousedown 1 sleep 0.2 mousemove_relative -- 160 -200 sleep 0.2 mouseup 1"));
        asked = server.WaitForOutput(" Character:2 HPPer:", 1, kStepSeenMs);
    }
    EXPECT_TRUE(asked) << "no panel for the wide one";
    SleepMs(500);
    Screenshot named;
    ASSERT_NO_FATAL_FAILURE(TakeScreenshot(named));

    // Each name in the strip under its figure's cell, centred on it.
    const uint8_t nameIndex = NearestIndex(named, 0x803010);
    const int wideSpread = SpreadOf(named, nameIndex, 192 - 60, 256, 192 + 92, 256 + 14);
    const int narrowSpread = SpreadOf(named, nameIndex, 224 - 60, 288 + 32, 224 + 92, 288 + 46);
    EXPECT_GT(wideSpread, 50) << "no long name under the wide one";
    EXPECT_GT(narrowSpread, 0) << "no name under the narrow one";
    EXPECT_LT(narrowSpread, 20) << "the narrow one's name is not its own";
    // The log's two lines at the bottom of its black panel, nothing above
    // (looked at left of where the status panel lies).
    // The client reads the keys' state once a frame: a tap that falls
    // between two slow frames is lost, so it is tapped again (a toggle,
    // only while the log is not up).
    int lower = 0, upper = 0;
    for (int tap = 0; tap < 3 && !(lower > 100 && upper == 0); ++tap) {
        ASSERT_TRUE(display_->Tap("F2"));
        SleepMs(500);
        Screenshot logged;
        ASSERT_NO_FATAL_FAILURE(TakeScreenshot(logged));
        lower = upper = 0;
        for (int y = 280; y < 424; ++y) {
            for (int x = 12; x < 300; ++x) {
                (y >= 392 ? lower : upper) += logged.At(x, y) != 0 ? 1 : 0;
            }
        }
    }
    EXPECT_GT(lower, 100) << "the log does not show the two lines";
    EXPECT_EQ(upper, 0) << "the log shows more than the two lines";

    ASSERT_NO_FATAL_FAILURE(QuitByEscape(client));
}

// Nothing a person does between two frames is lost: a slow drag off a
// figure opens its panel, and each of four taps, the key let go at once,
// makes one step.
TEST_F(ClientEndToEndTest, SlowDragsAndQuickTapsAreSeen) {
    if (!StartDisplay()) {
        GTEST_SKIP() << "no virtual X server (Xvfb and xdotool)";
    }
    e2e::ServerProcess server;
    ClientProcess client;
    ASSERT_NO_FATAL_FAILURE(PlayUntilTheWorldShows(server, client, {"--no-wanderers"}));
    bots::Bot bot;
    ASSERT_TRUE(bot.Connect(kHost, server.Port()));
    // The bot stands one cell left of the player, at (192, 224).
    ASSERT_TRUE(bot.Step(protocol::Direction::Left));
    ASSERT_TRUE(server.WaitForOutput("ChatacterID:2 wWorldBlockX:14 wWorldBlockY:15"));
    SleepMs(kGlideSettleMs);

    ASSERT_TRUE(PointAt(*display_, 192 + 16, 224 + 16));
    SleepMs(200);
    std::string drag = "mousedown 1";
    for (int move = 0; move < 30; ++move) {
        drag += " sleep 0.05 mousemove_relative -- 3 -3";
    }
    ASSERT_TRUE(display_->XdoTool(drag + " sleep 0.2 mouseup 1"));
    EXPECT_TRUE(server.WaitForOutput(" Character:2 HPPer:", 1, kStepSeenMs))
        << "the slow drag opened no panel";

    for (int step = 0; step < 4; ++step) {
        SleepMs(kStepIntervalMs);
        ASSERT_TRUE(display_->XdoTool("keydown Right keyup Right"));
        const std::string taken =
            "ChatacterID:1 wWorldBlockX:" + std::to_string(16 + step) + " wWorldBlockY:15";
        ASSERT_TRUE(server.WaitForOutput(taken, 1, kStepSeenMs)) << "tap " << step << " lost";
    }
    ASSERT_NO_FATAL_FAILURE(QuitByEscape(client));
}

// The player's own name under its figure; the names of everyone on its cell
// folded into that one line ("Carol +2") instead of written over each
// other; and a name that goes with its figure when it walks out of sight,
// not left at the bottom edge of the view.
TEST_F(ClientEndToEndTest, NamesOnOneCellAreFoldedAndLeaveWithTheirFigures) {
    if (!StartDisplay()) {
        GTEST_SKIP() << "no virtual X server (Xvfb and xdotool)";
    }
    e2e::ServerProcess server;
    ClientProcess client;
    ASSERT_NO_FATAL_FAILURE(
        PlayUntilTheWorldShows(server, client, {"--name", "Carol", "--no-wanderers"}));
    ASSERT_TRUE(server.WaitForOutput("CharacterID:1 key proved: Carol", 1, kStartUpMs));
    Screenshot alone;
    ASSERT_NO_FATAL_FAILURE(TakeScreenshot(alone));

    // Both come to stand on the player's cell (15, 15).
    bots::Bot alice;
    bots::Bot bob;
    ASSERT_TRUE(alice.Connect(kHost, server.Port()));
    ASSERT_TRUE(alice.SendMyName("Alice"));
    ASSERT_TRUE(bob.Connect(kHost, server.Port()));
    ASSERT_TRUE(bob.SendMyName("Bob"));
    ASSERT_TRUE(alice.Step(protocol::Direction::Down));
    ASSERT_TRUE(bob.Step(protocol::Direction::Down));
    SleepMs(kStepIntervalMs);
    ASSERT_TRUE(alice.Step(protocol::Direction::Up));
    ASSERT_TRUE(bob.Step(protocol::Direction::Up));
    ASSERT_TRUE(server.WaitForOutput("ChatacterID:2 wWorldBlockX:15 wWorldBlockY:15"));
    ASSERT_TRUE(server.WaitForOutput("ChatacterID:3 wWorldBlockX:15 wWorldBlockY:15"));
    EXPECT_TRUE(server.WaitForOutput("CharacterID:1 RC_SEND_CHARACTERNAME" GWA_UTF8_PACKET_SENT
                                     " Alice Length=10\n"));
    EXPECT_TRUE(server.WaitForOutput("CharacterID:1 RC_SEND_CHARACTERNAME" GWA_UTF8_PACKET_SENT
                                     " Bob Length=8\n"));
    SleepMs(kGlideSettleMs);
    Screenshot together;
    ASSERT_NO_FATAL_FAILURE(TakeScreenshot(together));

    // The strip under the player's cell holds one line of names, and the
    // one under that none: the line is the player's name, wider for the
    // count of the others.
    const uint8_t nameIndex = NearestIndex(together, 0x803010);
    const auto line = [&](const Screenshot& s) {
        return SpreadOf(s, nameIndex, 224 - 80, 256, 224 + 112, 256 + 14);
    };
    const int own = line(alone);
    const int folded = line(together);
    EXPECT_GT(own, 10) << "the player's own name is not under its figure";
    EXPECT_GT(folded, own + 10) << "no count of the others beside the player's name";
    EXPECT_EQ(SpreadOf(together, nameIndex, 224 - 80, 256 + 14, 224 + 112, 256 + 40), 0)
        << "names piled under the player's line";

    // Alice walks eight cells down, out of sight: her name goes with her.
    ASSERT_TRUE(alice.Send(Bytes(8, protocol::RC_MOVE_DOWN)));
    ASSERT_TRUE(server.WaitForOutput("ChatacterID:2 wWorldBlockX:15 wWorldBlockY:23"));
    SleepMs(kGlideSettleMs + 500);
    Screenshot gone;
    ASSERT_NO_FATAL_FAILURE(TakeScreenshot(gone));
    EXPECT_EQ(SpreadOf(gone, nameIndex, 32, 400, 448, 448), 0)
        << "a name is left at the bottom of the view";
    EXPECT_LT(line(gone), folded) << "the count did not drop";
    EXPECT_GT(line(gone), own) << "the count went with her";
    ASSERT_NO_FATAL_FAILURE(QuitByEscape(client));
}

// Bots past the first hundred identifiers, seen as a player sees them: one
// standing still when the player logs in beside it, drawn at once and gone
// within a second of quitting; one the player walks up to, drawn when it
// comes into sight, with its chat line above it, and attacked by a double
// click on it in attack mode.
TEST_F(ClientEndToEndTest, EveryoneInSightIsDrawnWhateverItsIdentifier) {
    if (!StartDisplay()) {
        GTEST_SKIP() << "no virtual X server (Xvfb and xdotool)";
    }
    e2e::ServerProcess server;
    ASSERT_TRUE(server.Start());
    // 105 players come and go first, five at a time.
    constexpr int kEarlier = 105;
    for (int batch = 0; batch < kEarlier / 5; ++batch) {
        bots::Bot earlier[5];
        for (bots::Bot& bot : earlier) {
            ASSERT_TRUE(bot.Open(kHost, server.Port()));
        }
        for (bots::Bot& bot : earlier) {
            ASSERT_TRUE(bot.ReadRecord());
            bot.Close();
        }
    }
    ASSERT_TRUE(server.WaitForOutput("DeleteClient", kEarlier, kTimeoutMs * 3));
    // One stands still left of the start cell, one far below it.
    bots::Bot beside;
    bots::Bot below;
    ASSERT_TRUE(beside.Connect(kHost, server.Port()));
    ASSERT_TRUE(below.Connect(kHost, server.Port()));
    ASSERT_EQ(beside.Id(), kEarlier + 1);
    const uint16_t belowId = below.Id();
    ASSERT_TRUE(beside.Step(protocol::Direction::Left));
    // Ten steps down: the 8 the server takes at once, then one each 210 ms.
    ASSERT_TRUE(below.Send(Bytes(8, protocol::RC_MOVE_DOWN)));
    for (int step = 8; step < 10; ++step) {
        SleepMs(210);
        ASSERT_TRUE(below.Step(protocol::Direction::Down));
    }
    ASSERT_TRUE(server.WaitForOutput("ChatacterID:" + std::to_string(belowId) +
                                     " wWorldBlockX:15 wWorldBlockY:25"));

    WriteConnection(server.Port());
    ClientProcess client;
    // Only the bots change the cells compared below.
    ASSERT_NO_FATAL_FAILURE(StartClient(client, {"--no-wanderers"}));
    ASSERT_TRUE(server.WaitForOutput("NewClient is Accepted", kEarlier + 3));
    Screenshot shot;
    ASSERT_NO_FATAL_FAILURE(EnterGame(client, shot));
    const auto playing = std::chrono::steady_clock::now();
    const std::string me = std::to_string(kEarlier + 3);

    // The player stands at (224, 224) on cell (15, 15).
    constexpr int kBesideX = 192, kBesideY = 224;  // cell (14, 15)
    std::this_thread::sleep_until(playing + std::chrono::milliseconds(kWorldHoldOffMs + 200));
    Screenshot withBeside;
    ASSERT_NO_FATAL_FAILURE(TakeScreenshot(withBeside));
    beside.Close();
    ASSERT_TRUE(server.WaitForOutput("DeleteClient", kEarlier + 1));
    SleepMs(kGlideSettleMs);
    Screenshot withoutBeside;
    ASSERT_NO_FATAL_FAILURE(TakeScreenshot(withoutBeside));
    EXPECT_GT(DifferencesInCell(withBeside, withoutBeside, kBesideX, kBesideY), 0)
        << "the motionless bot was not drawn, or did not go";

    // Four steps down the lane: the bot 10 cells below comes into sight
    // after the third and stands 6 cells below the player after the fourth.
    for (int step = 0; step < 4; ++step) {
        SleepMs(kStepIntervalMs);
        // The client reads the keys' state once a frame, so a tap that falls
        // between two frames of a slow build (the thread sanitizer's, on a
        // busy machine) is not seen: tapped again until the step is taken.
        const std::string taken =
            "ChatacterID:" + me + " wWorldBlockX:15 wWorldBlockY:" + std::to_string(16 + step);
        bool stepped = false;
        for (int tap = 0; tap < 3 && !stepped; ++tap) {
            ASSERT_TRUE(display_->Tap("Down"));
            stepped = server.WaitForOutput(taken, 1, kStepSeenMs);
        }
        ASSERT_TRUE(stepped) << taken;
    }
    SleepMs(kGlideSettleMs);
    constexpr int kBelowX = 224, kBelowY = 416;  // cell (15, 25)
    Screenshot withBelow;
    ASSERT_NO_FATAL_FAILURE(TakeScreenshot(withBelow));
    ASSERT_TRUE(below.Chat("hello there"));
    SleepMs(kGlideSettleMs);
    Screenshot withChat;
    ASSERT_NO_FATAL_FAILURE(TakeScreenshot(withChat));
    int chatPixels = 0;
    for (int x = kBelowX - 64; x < kBelowX + 96; x += 32) {
        chatPixels += DifferencesInCell(withBelow, withChat, x, kBelowY - 32);
    }
    EXPECT_GT(chatPixels, 0) << "no chat line above the bot";

    // Attack mode on, then a double click on the bot.
    ASSERT_TRUE(display_->Tap("Tab"));
    bots::Message found;
    const Bytes attackOn = testsupport::Config(kEarlier + 3, protocol::kConfigAttackOn);
    ASSERT_TRUE(below.WaitFor([&](const bots::Message& m) { return m.bytes == attackOn; }, found));
    ASSERT_TRUE(PointAt(*display_, kBelowX + 16, kBelowY + 16));
    SleepMs(200);
    // The frames read the buttons as they are, so each press and the pause
    // between them last longer than a frame, and the sanitizer builds' frames
    // take up to some 120 ms; the two releases stay within the half second
    // of a double click even when each is seen a frame late. A frame slower
    // still on a busy machine loses the click: clicked again (choosing the
    // same target twice changes nothing). Such frames come in spells (the
    // Windows client under Wine once lost three in a row), hence five.
    const std::string attack = " TargetCharaID:" + std::to_string(belowId) + " \n";
    bool attacked = false;
    for (int click = 0; click < 5 && !attacked; ++click) {
        if (click > 0) {
            SleepMs(600);  // past the last click's half second
        }
        ASSERT_TRUE(display_->XdoTool(
            "mousedown 1 sleep 0.16 mouseup 1 sleep 0.16 mousedown 1 sleep 0.16 mouseup 1"));
        attacked = server.WaitForOutput(attack, 1, kStepSeenMs);
    }
    EXPECT_TRUE(attacked) << "no attack on the bot";
    // The cursor goes back where it was for the pictures before.
    ASSERT_TRUE(PointAt(*display_, 0, 0));
    below.Close();
    ASSERT_TRUE(server.WaitForOutput("DeleteClient", kEarlier + 2));
    SleepMs(kGlideSettleMs);
    Screenshot withoutBelow;
    ASSERT_NO_FATAL_FAILURE(TakeScreenshot(withoutBelow));
    EXPECT_GT(DifferencesInCell(withBelow, withoutBelow, kBelowX, kBelowY), 0)
        << "the bot walked up to was not drawn";

    ASSERT_NO_FATAL_FAILURE(QuitByEscape(client));
}

TEST_F(ClientEndToEndTest, InAWindowTheCursorFollowsTheDesktopPointer) {
    // A screen the twice enlarged window fits in: a window larger than the
    // screen is kept inside it on Windows, at a smaller scale.
    if (!StartDisplay("1600x1200x24")) {
        GTEST_SKIP() << "no virtual X server (Xvfb and xdotool)";
    }
    e2e::ServerProcess server;
    ASSERT_NO_FATAL_FAILURE(StartServer(server));
    ClientProcess client;
    ASSERT_NO_FATAL_FAILURE(StartClient(client, {"--window", "2"}));
    Screenshot shot;
    ASSERT_NO_FATAL_FAILURE(EnterGame(client, shot));
    // Twice enlarged, a pointer at (2x, 2y) of the window is at (x, y) of
    // the picture; the desktop keeps its pointer where it was put.
    struct Place {
        int x, y;
    };
    for (const Place p : {Place{100, 150}, Place{400, 60}}) {
        ASSERT_TRUE(display_->XdoTool("mousemove --window " + window_ + " " +
                                      std::to_string(2 * p.x) + " " + std::to_string(2 * p.y)));
        SleepMs(300);
        ASSERT_NO_FATAL_FAILURE(TakeScreenshot(shot));
        EXPECT_EQ(shot.At(p.x, p.y), CursorTip()) << "no cursor at " << p.x << ", " << p.y;
        std::string location;
        ASSERT_TRUE(display_->XdoTool("getmouselocation --shell", &location));
        std::string own;
        ASSERT_TRUE(display_->XdoTool("getwindowgeometry --shell " + window_, &own));
        const auto value = [](const std::string& text, const std::string& key) {
            const size_t at = text.find(key + "=");
            return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size() + 1);
        };
        EXPECT_EQ(value(location, "X") - value(own, "X"), 2 * p.x) << "the pointer was held";
        EXPECT_EQ(value(location, "Y") - value(own, "Y"), 2 * p.y) << "the pointer was held";
    }
    ASSERT_NO_FATAL_FAILURE(QuitByEscape(client));
}

// The X display while the client shows a frame that does not change: a
// server of the test's own sends the player's record again and again, so
// the world stays held off (the frame holds the status lines, the frame
// overlay, the loading text and the cursor in the middle of the screen).
// The client presents by the way GWA_PRESENT names.
void CaptureStillFrame(const VirtualDisplay& display, const std::string& folder,
                       const std::string& present, std::string& rgb) {
    platform::TcpListener listener;
    ASSERT_TRUE(listener.Listen(0, 1));
    std::ofstream(folder + "/connection") << kHost << ":" << listener.Port() << "\n";
    ClientProcess client;
    ASSERT_TRUE(client.Start(folder, display.Name(), {}, {"GWA_PRESENT=" + present}));
    ASSERT_EQ(listener.PollAcceptable(kStartUpMs), platform::Readiness::Ready);
    platform::TcpSocket peer = listener.Accept();
    ASSERT_TRUE(peer.IsValid());
    protocol::CharacterRecord record;
    record.characterId = 1;
    record.worldBlockX = 15;
    record.worldBlockY = 15;
    record.str = record.hp = 60;
    record.intelligence = record.mp = 70;
    record.dex = record.st = 80;
    record.alive = 1;
    const std::vector<uint8_t> message = testsupport::RecordMessage(record);
    const auto sendRecord = [&] { peer.Send(message.data(), message.size()); };
    std::string window;
    ASSERT_TRUE(display.WaitForWindow("Window", window)) << client.Errors();
    // The frame loop runs once the frame overlay, which covers most of the
    // screen, is shown (the start-up shows only the loading text); two
    // captures in a row that agree show the frame has settled.
    const auto framed = [](const std::string& shot) {
        size_t lit = 0;
        for (const char byte : shot) {
            lit += byte != 0 ? 1 : 0;
        }
        return lit > shot.size() / 4;
    };
    std::string previous;
    ASSERT_TRUE(WaitUntil(kStartUpMs, [&] {
        sendRecord();
        SleepMs(200);
        sendRecord();
        std::string now;
        const bool same = display.CaptureScreen(now) && framed(now) && now == previous;
        previous = std::move(now);
        return same;
    })) << "the picture did not settle";
    rgb = previous;
    int exitCode = -1;
    ASSERT_TRUE(display.FocusWindowNamed("Window", window));
    ASSERT_TRUE(WaitUntil(kTimeoutMs, [&] {
        sendRecord();
        display.Tap("Escape");
        return client.WaitForExit(exitCode, 500);
    }));
}

TEST_F(ClientEndToEndTest, BothWaysOfPresentingShowTheSamePicture) {
    // Full screen twice enlarged.
    if (!StartDisplay("1280x960x24")) {
        GTEST_SKIP() << "no virtual X server (Xvfb and xdotool)";
    }
    std::string byRenderer;
    std::string bySurface;
    ASSERT_NO_FATAL_FAILURE(CaptureStillFrame(*display_, folder_.string(), "renderer", byRenderer));
    ASSERT_NO_FATAL_FAILURE(CaptureStillFrame(*display_, folder_.string(), "surface", bySurface));
    ASSERT_EQ(byRenderer.size(), size_t{1280} * 960 * 3);
    ASSERT_EQ(bySurface.size(), byRenderer.size());
    size_t differing = 0;
    for (size_t i = 0; i < byRenderer.size(); ++i) {
        differing += byRenderer[i] != bySurface[i] ? 1 : 0;
    }
    EXPECT_EQ(differing, 0u) << "bytes that differ between the two pictures";
}

// The first visible window that was not among `before`, once there is one:
// the message box, which names itself in UTF-8 only.
bool WaitForBox(const VirtualDisplay& display, const std::vector<std::string>& before,
                std::string& box, uint32_t timeoutMs) {
    return WaitUntil(timeoutMs, [&] {
        for (const std::string& id : display.VisibleWindows()) {
            if (std::find(before.begin(), before.end(), id) == before.end()) {
                box = id;
                return true;
            }
        }
        return false;
    });
}

// The lost-connection box comes up as the start-up error box does: the one
// window on the screen, the game's own gone. One press of the key, once it
// has the focus, dismisses it, and the client ends as after Escape.
void DismissBoxAndExpectTheEnd(const VirtualDisplay& display, const std::string& box,
                               ClientProcess& client, const std::string& key) {
    EXPECT_EQ(display.VisibleWindows(), std::vector<std::string>{box})
        << "the box is not alone on the screen";
    ASSERT_TRUE(display.Focus(box));
    SleepMs(300);
    ASSERT_TRUE(display.Tap(key));
    int exitCode = -1;
    const bool ended = client.WaitForExit(exitCode, kTimeoutMs);
    ASSERT_TRUE(ended) << "the client did not end after " << key;
    EXPECT_EQ(exitCode, 0) << client.Errors();
    EXPECT_EQ(client.Errors().find("Connection to the server lost"), std::string::npos)
        << "the box fell back to standard error: " << client.Errors();
}

// Pixels that differ between two shots in a box.
int DifferencesInBox(const Screenshot& a, const Screenshot& b, int left, int top, int right,
                     int bottom) {
    int count = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            count += a.At(x, y) != b.At(x, y) ? 1 : 0;
        }
    }
    return count;
}

// The start of "Reconnecting..." written over the world, left of the
// player and of a balloon over him, and a stretch of the world beside it.
constexpr int kTextLeft = 200, kTextTop = 220, kTextRight = 226, kTextBottom = 236;
constexpr int kWorldLeft = 40, kWorldTop = 100, kWorldRight = 180, kWorldBottom = 200;

// The server stopped in order on its console and started again on the same
// port while the client plays: the world stays drawn, frozen, with
// "Reconnecting..." over it and the chat line kept; then the same character
// comes back on its cell, the line typed meanwhile is said, and the next
// step is taken from there.
TEST_F(ClientEndToEndTest, AServerStoppedAndStartedAgainIsPlayedOnAfterReconnecting) {
    if (!StartDisplay()) {
        GTEST_SKIP() << "no virtual X server (Xvfb and xdotool)";
    }
    const e2e::Launch launch{{"--db", (folder_ / "world.db").string()}};
    auto server = std::make_unique<e2e::ServerProcess>();
    ASSERT_TRUE(server->Start(launch));
    const uint16_t port = server->Port();
    WriteConnection(port);
    ClientProcess client;
    ASSERT_NO_FATAL_FAILURE(StartClient(client, {"--name", "Erin", "--no-wanderers"}));
    ASSERT_TRUE(server->WaitForOutput("key proved: Erin", 1, kStartUpMs)) << client.Errors();
    Screenshot shot;
    ASSERT_NO_FATAL_FAILURE(EnterGame(client, shot));
    for (int step = 0; step < 2; ++step) {
        SleepMs(kStepIntervalMs);
        ASSERT_TRUE(display_->Tap("Right"));
    }
    ASSERT_TRUE(server->WaitForOutput("ChatacterID:1 wWorldBlockX:17 wWorldBlockY:15"));
    ASSERT_TRUE(display_->Type("hel"));
    SleepMs(kGlideSettleMs);
    Screenshot playing;
    ASSERT_NO_FATAL_FAILURE(TakeScreenshot(playing));

    ASSERT_TRUE(server->Type("stop\n"));
    int serverExit = -1;
    ASSERT_TRUE(server->WaitForExit(serverExit, kTimeoutMs));
    server.reset();
    ASSERT_TRUE(display_->Type("lo"));
    // A tap of Right while the link is down moves nobody.
    ASSERT_TRUE(display_->Tap("Right"));
    SleepMs(kGlideSettleMs);
    Screenshot reconnecting;
    ASSERT_NO_FATAL_FAILURE(TakeScreenshot(reconnecting));
    EXPECT_GT(DifferencesInBox(playing, reconnecting, kTextLeft, kTextTop, kTextRight, kTextBottom),
              30)
        << "no \"Reconnecting...\" over the world";
    EXPECT_EQ(
        DifferencesInBox(playing, reconnecting, kWorldLeft, kWorldTop, kWorldRight, kWorldBottom),
        0)
        << "the world is not the one played in";
    EXPECT_TRUE(client.Running()) << "the client gave up";

    server = std::make_unique<e2e::ServerProcess>();
    ASSERT_TRUE(server->StartOn(port, launch));
    // The schedule tries every 2 s by now.
    ASSERT_TRUE(server->WaitForOutput("key proved: Erin", 1, kTimeoutMs)) << client.Errors();
    ASSERT_TRUE(display_->Tap("Return"));
    EXPECT_TRUE(server->WaitForOutput("RC_SEND_CHATDATA hello"))
        << "the line typed meanwhile was not said: " << server->Output();
    SleepMs(kWorldHoldOffMs + 500);
    Screenshot again;
    ASSERT_NO_FATAL_FAILURE(TakeScreenshot(again));
    EXPECT_EQ(DifferencesInBox(playing, again, kWorldLeft, kWorldTop, kWorldRight, kWorldBottom), 0)
        << "not the cell it left";
    // A pixel or two is the edge of the balloon of the line said.
    EXPECT_LT(DifferencesInBox(playing, again, kTextLeft, kTextTop, kTextRight, kTextBottom), 5)
        << "\"Reconnecting...\" stays";
    SleepMs(kStepIntervalMs);
    ASSERT_TRUE(display_->Tap("Right"));
    EXPECT_TRUE(server->WaitForOutput("ChatacterID:1 wWorldBlockX:18 wWorldBlockY:15"))
        << "the step after the reconnect was not taken: " << server->Output();
    ASSERT_NO_FATAL_FAILURE(QuitByEscape(client));
}

// A reset link is connected again at once; a refusal on the new connection
// brings the box at once, and nothing is tried again. The server is the
// test's own.
TEST_F(ClientEndToEndTest, AResetIsConnectedAgainAndARefusalBringsTheBox) {
    if (!StartDisplay()) {
        GTEST_SKIP() << "no virtual X server (Xvfb and xdotool)";
    }
    platform::TcpListener listener;
    ASSERT_TRUE(listener.Listen(0, 1));
    WriteConnection(listener.Port());
    ClientProcess client;
    ASSERT_NO_FATAL_FAILURE(StartClient(client));
    ASSERT_EQ(listener.PollAcceptable(kStartUpMs), platform::Readiness::Ready);
    platform::TcpSocket peer = listener.Accept();
    ASSERT_TRUE(peer.IsValid());
    Screenshot shot;
    ASSERT_NO_FATAL_FAILURE(EnterGame(client, shot));
    // Tab sends a configuration request in any frame after the start-up.
    ASSERT_TRUE(WaitUntil(kTimeoutMs, [&] {
        display_->Tap("Tab");
        return peer.PollReadable(200) == platform::Readiness::Ready;
    }));
    const std::vector<std::string> before = display_->VisibleWindows();
    peer.Close();
    ASSERT_EQ(listener.PollAcceptable(1000), platform::Readiness::Ready)
        << "not connected again at once";
    EXPECT_EQ(display_->VisibleWindows(), before) << "a box for a link that came back";
    peer = listener.Accept();
    ASSERT_TRUE(peer.IsValid());
    const std::string reason = "Kicked for the test";
    const Bytes refusal = testsupport::Build(protocol::WriteRefusal, protocol::kRefusedKicked,
                                             reason.data(), reason.size());
    ASSERT_EQ(peer.Send(refusal.data(), refusal.size()), static_cast<long>(refusal.size()));
    const auto refused = std::chrono::steady_clock::now();
    std::string box;
    ASSERT_TRUE(WaitForBox(*display_, before, box, kTimeoutMs)) << client.Errors();
    EXPECT_LT(std::chrono::steady_clock::now() - refused, std::chrono::seconds(1))
        << "the box came late";
    peer.Close();
    EXPECT_EQ(listener.PollAcceptable(3000), platform::Readiness::NotReady)
        << "connected again after a refusal";
    ASSERT_NO_FATAL_FAILURE(DismissBoxAndExpectTheEnd(*display_, box, client, "Return"));
}

TEST_F(ClientEndToEndTest, WithoutServerAMessageBoxSaysSoUntilDismissed) {
    if (!StartDisplay()) {
        GTEST_SKIP() << "no virtual X server (Xvfb and xdotool)";
    }
    WriteConnection(ClosedPort());
    ClientProcess client;
    ASSERT_NO_FATAL_FAILURE(StartClient(client));
    // The box names itself in UTF-8 only, which xdotool cannot match; it is
    // the one window shown, as the game's window never opens.
    std::vector<std::string> windows;
    ASSERT_TRUE(WaitUntil(kTimeoutMs, [&] {
        windows = display_->VisibleWindows();
        return !windows.empty() || !client.Running();
    }));
    ASSERT_EQ(windows.size(), 1u) << client.Errors();
    SleepMs(300);
    EXPECT_TRUE(client.Running()) << "the client ended before the box was dismissed";
    ASSERT_TRUE(display_->Focus(windows[0]));
    ASSERT_TRUE(display_->Tap("Return"));
    int exitCode = -1;
    ASSERT_TRUE(client.WaitForExit(exitCode));
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(client.Errors().find("Can't connect server!"), std::string::npos);
}

TEST_F(ClientEndToEndTest, WithoutServerOrDisplayTheErrorGoesToStandardError) {
    WriteConnection(ClosedPort());
    ClientProcess client;
    ASSERT_TRUE(client.Start(folder_.string(), ""));
    int exitCode = -1;
    ASSERT_TRUE(client.WaitForExit(exitCode));
    EXPECT_EQ(exitCode, 0);
    EXPECT_NE(client.Errors().find("ERR: Can't connect server! ErrCode=1"), std::string::npos)
        << client.Errors();
}

}  // namespace
}  // namespace client_e2e
