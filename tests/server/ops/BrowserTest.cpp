// The status page in a real browser: headless Chromium opens it, zoomed on
// the village, against a server with 50 bots that walked to 50 cells of
// their own. Its screenshot must show a dot at each of those cells and no
// other dot, and its table one row per bot. Against a server with the world
// map, the map is drawn beneath: walls and open blocks where the map has
// them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ChildProcess.h"
#include "protocol/Messages.h"
#include "protocol/Terrain.h"
#include "tests/server/ops/HttpClient.h"
#include "tests/server/ops/WorldMapServer.h"
#include "tests/server/reliability/ProcessCounts.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ServerProcess.h"
#include "tools/bots/Bot.h"

namespace ops_test {
namespace {

constexpr int kBots = 50;
constexpr uint32_t kBrowserTimeoutMs = 90000;

// The page's village view and colours (StatusPage.html): 40 blocks across
// a 600-pixel canvas, centred on (15, 15).
constexpr int kCanvasPixels = 600;
constexpr double kBlockPixels = kCanvasPixels / 40.0;
constexpr double kViewLeft = 15 - 20;
constexpr double kViewTop = 15 - 20;
struct Rgb {
    int r, g, b;
};
constexpr Rgb kBackground{0x0b, 0x1d, 0x2a};
constexpr Rgb kAliveDot{0x3f, 0xe0, 0x7a};
constexpr Rgb kOpen{0x1b, 0x33, 0x26};
constexpr Rgb kWall{0x6b, 0x6f, 0x78};

// Bot i walks from (15, 15) to a cell of its own, two blocks from the next.
int TargetX(int i) {
    return 7 + (i % 10) * 2;
}
int TargetY(int i) {
    return 7 + (i / 10) * 2;
}

std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        std::string candidate = folder + "/" + name;
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return "";
}

// Runs a program to its end, at most timeoutMs; gives its standard output.
bool RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                std::string& output, uint32_t timeoutMs) {
    platform::ChildProcess child;
    if (!child.Start(program, arguments)) {
        return false;
    }
    child.CloseInput();
    std::string errors;
    const double start = reliability::NowMs();
    int exitCode = -1;
    while (!child.WaitForExit(0, exitCode)) {
        if (reliability::NowMs() - start > timeoutMs) {
            child.Kill();
            return false;
        }
        child.ReadOutput(output, errors, 100);
    }
    while (child.ReadOutput(output, errors, 100)) {
    }
    if (exitCode != 0) {
        std::fprintf(stderr, "%s ended with %d: %s\n", program.c_str(), exitCode, errors.c_str());
    }
    return exitCode == 0;
}

// An image read from a binary PPM (P6, 255 levels).
struct Image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;

    Rgb At(int x, int y) const {
        const size_t at = (static_cast<size_t>(y) * width + x) * 3;
        return {pixels[at], pixels[at + 1], pixels[at + 2]};
    }
};

bool ReadPpm(const std::string& path, Image& image) {
    std::ifstream file(path, std::ios::binary);
    std::string magic;
    int levels = 0;
    file >> magic >> image.width >> image.height >> levels;
    file.get();
    if (magic != "P6" || levels != 255 || image.width <= 0 || image.height <= 0) {
        return false;
    }
    image.pixels.resize(static_cast<size_t>(image.width) * image.height * 3);
    file.read(reinterpret_cast<char*>(image.pixels.data()),
              static_cast<std::streamsize>(image.pixels.size()));
    return file.good();
}

bool Near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

// The groups of touching dot-coloured pixels inside the box, as their centres.
struct Box {
    int left, top, right, bottom;  // right and bottom included
};
std::vector<std::pair<double, double>> Dots(const Image& image, const Box& box) {
    std::vector<char> seen(static_cast<size_t>(image.width) * image.height, 0);
    std::vector<std::pair<double, double>> dots;
    for (int y = box.top; y <= box.bottom; ++y) {
        for (int x = box.left; x <= box.right; ++x) {
            if (seen[y * image.width + x] || !Near(image.At(x, y), kAliveDot, 40)) {
                continue;
            }
            std::vector<std::pair<int, int>> todo{{x, y}};
            seen[y * image.width + x] = 1;
            double sumX = 0, sumY = 0;
            int count = 0;
            while (!todo.empty()) {
                const auto [px, py] = todo.back();
                todo.pop_back();
                sumX += px;
                sumY += py;
                ++count;
                const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
                for (const auto& step : steps) {
                    const int nx = px + step[0], ny = py + step[1];
                    if (nx >= box.left && nx <= box.right && ny >= box.top && ny <= box.bottom &&
                        !seen[ny * image.width + nx] && Near(image.At(nx, ny), kAliveDot, 40)) {
                        seen[ny * image.width + nx] = 1;
                        todo.push_back({nx, ny});
                    }
                }
            }
            if (count >= 12) {  // a dot of radius 5, not a stray edge pixel
                dots.push_back({sumX / count, sumY / count});
            }
        }
    }
    return dots;
}

// The canvas: the box of its background colour, less the grid line drawn
// along its left and top edges.
bool FindCanvas(const Image& image, Box& box) {
    box = {image.width, image.height, -1, -1};
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (Near(image.At(x, y), kBackground, 0)) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
            }
        }
    }
    const bool whole =
        box.right - box.left + 2 >= kCanvasPixels && box.bottom - box.top + 2 >= kCanvasPixels;
    box.left = box.right - (kCanvasPixels - 1);
    box.top = box.bottom - (kCanvasPixels - 1);
    return whole && box.left >= 0 && box.top >= 0;
}

// The page at `page` in headless Chromium: its screenshot, read into
// `image`, and its document once it ran for a while.
void Browse(const std::string& chromium, const std::string& convert, const std::string& page,
            Image& image, std::string& dom) {
    testsupport::ScratchFolder folder("gwa-browser");
    ASSERT_TRUE(folder.IsReady());
    std::vector<std::string> common = {
        "--headless",
        "--disable-gpu",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--hide-scrollbars",
        "--force-device-scale-factor=1",
        "--user-data-dir=" + folder.Path() + "/profile",
        // Long enough in the page's own time for its first polls.
        "--virtual-time-budget=5000",
    };
    if (geteuid() == 0) {
        common.push_back("--no-sandbox");  // Chromium refuses to run as root with it
    }
    const std::string png = folder.Path() + "/page.png";
    std::vector<std::string> shot = common;
    shot.push_back("--window-size=1200,2000");
    shot.push_back("--screenshot=" + png);
    shot.push_back(page);
    std::string ignored;
    ASSERT_TRUE(RunProgram(chromium, shot, ignored, kBrowserTimeoutMs));
    std::vector<std::string> dump = common;
    dump.push_back("--dump-dom");
    dump.push_back(page);
    ASSERT_TRUE(RunProgram(chromium, dump, dom, kBrowserTimeoutMs));
    const std::string ppm = folder.Path() + "/page.ppm";
    ASSERT_TRUE(RunProgram(convert, {png, ppm}, ignored, 30000));
    ASSERT_TRUE(ReadPpm(ppm, image));
    if (const char* keep = std::getenv("GWA_KEEP_SCREENSHOT")) {
        std::ifstream from(png, std::ios::binary);
        std::ofstream to(keep, std::ios::binary);
        to << from.rdbuf();
    }
}

// Skips the test where the browser or the converter is missing.
class StatusPageInBrowser : public ::testing::Test {
  protected:
    void SetUp() override {
        chromium_ = FindOnPath("chromium");
        convert_ = FindOnPath("convert");
        if (chromium_.empty() || convert_.empty()) {
            GTEST_SKIP() << "chromium or ImageMagick's convert is not on PATH (scripts/deps "
                            "installs both)";
        }
    }

    std::string chromium_;
    std::string convert_;
};

TEST_F(StatusPageInBrowser, ShowsFiftyWalkedBotsAsFiftyDotsInTheVillageAndFiftyRows) {
    e2e::ServerProcess server;
    ASSERT_TRUE(server.Start({{"--http", "127.0.0.1:0"}}));
    const uint16_t http = HttpPortIn(server.Errors());
    ASSERT_NE(http, 0);

    std::vector<bots::Bot> bots(kBots);
    for (bots::Bot& bot : bots) {
        ASSERT_TRUE(bot.Connect("127.0.0.1", server.Port()));
    }
    // All walk at once, a step each in turn, until each stands on its cell;
    // a round of steps each 210 ms, a little slower than the server lets
    // anyone walk.
    std::vector<std::pair<int, int>> at(kBots, {15, 15});
    for (bool moved = true; moved;) {
        moved = false;
        for (int i = 0; i < kBots; ++i) {
            auto& [x, y] = at[i];
            protocol::Direction step;
            if (x != TargetX(i)) {
                step = x < TargetX(i) ? protocol::Direction::Right : protocol::Direction::Left;
                x += x < TargetX(i) ? 1 : -1;
            } else if (y != TargetY(i)) {
                step = y < TargetY(i) ? protocol::Direction::Down : protocol::Direction::Up;
                y += y < TargetY(i) ? 1 : -1;
            } else {
                continue;
            }
            ASSERT_TRUE(bots[i].Step(step));
            moved = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(210));
    }
    // Until the snapshot shows every bot where it went.
    std::string state;
    EXPECT_TRUE(testsupport::WaitUntil(15000, [&] {
        HttpAnswer answer;
        if (!HttpGet(http, "/api/state", answer)) {
            return false;
        }
        state = answer.body;
        for (int i = 0; i < kBots; ++i) {
            const std::string row = "\"id\":" + std::to_string(bots[i].Id()) +
                                    ",\"name\":\"Pirel\",\"x\":" + std::to_string(TargetX(i)) +
                                    ",\"y\":" + std::to_string(TargetY(i)) + ",";
            if (state.find(row) == std::string::npos) {
                return false;
            }
        }
        return true;
    })) << state;

    const std::string page = "http://127.0.0.1:" + std::to_string(http) + "/?view=village";
    Image image;
    std::string dom;
    Browse(chromium_, convert_, page, image, dom);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(e2e::CountOf(dom, "<tr data-id=\""), kBots);
    EXPECT_EQ(e2e::CountOf(dom, "<td class=\"name\">Pirel</td>"), kBots);

    Box canvas;
    ASSERT_TRUE(FindCanvas(image, canvas)) << "canvas at " << canvas.left << "," << canvas.top
                                           << " to " << canvas.right << "," << canvas.bottom;
    const std::vector<std::pair<double, double>> dots = Dots(image, canvas);
    EXPECT_EQ(dots.size(), static_cast<size_t>(kBots));
    // Each bot's cell has a dot at its centre.
    for (int i = 0; i < kBots; ++i) {
        const double cx = canvas.left + (TargetX(i) + 0.5 - kViewLeft) * kBlockPixels;
        const double cy = canvas.top + (TargetY(i) + 0.5 - kViewTop) * kBlockPixels;
        bool found = false;
        for (const auto& [dx, dy] : dots) {
            found = found || (std::abs(dx - cx) <= 2 && std::abs(dy - cy) <= 2);
        }
        EXPECT_TRUE(found) << "no dot at (" << TargetX(i) << ", " << TargetY(i) << "), pixel " << cx
                           << "," << cy;
    }
}

TEST_F(StatusPageInBrowser, DrawsTheWorldMapBeneathThePlayers) {
    e2e::ServerProcess server;
    std::vector<uint16_t> tiles;
    uint16_t http = 0;
    StartWithWorldMap(server, tiles, http);
    ASSERT_FALSE(HasFatalFailure());
    Image image;
    std::string dom;
    Browse(chromium_, convert_, "http://127.0.0.1:" + std::to_string(http) + "/?view=village",
           image, dom);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_NE(dom.find("data-map=\"drawn\""), std::string::npos);
    Box canvas;
    ASSERT_TRUE(FindCanvas(image, canvas));
    // Every block in view, away from the village's mark and its label, is
    // drawn in the colour of what the map has there.
    int walls = 0;
    int wrong = 0;
    for (int y = 0; y < 35; ++y) {
        for (int x = 0; x < 35; ++x) {
            if (y >= 12 && y <= 18 && x >= 12) {
                continue;
            }
            const bool wall = protocol::IsBlockingTile(tiles[y * protocol::kWorldCells + x]);
            walls += wall ? 1 : 0;
            const int px = canvas.left + static_cast<int>((x + 0.5 - kViewLeft) * kBlockPixels);
            const int py = canvas.top + static_cast<int>((y + 0.5 - kViewTop) * kBlockPixels);
            if (!Near(image.At(px, py), wall ? kWall : kOpen, 8) && ++wrong <= 5) {
                ADD_FAILURE() << "block (" << x << ", " << y << ") is not drawn as "
                              << (wall ? "a wall" : "open");
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(walls, 0) << "no wall near the village to look at";
}

}  // namespace
}  // namespace ops_test
