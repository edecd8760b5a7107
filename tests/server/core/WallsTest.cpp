// The real server with a world map keeps players out of its walls, as the
// client does: a step into a blocking cell is refused, one onto any other
// cell taken. Played by bots on a free loopback port; every wait is bounded.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "protocol/Constants.h"
#include "protocol/Direction.h"
#include "protocol/Terrain.h"
#include "server/core/WorldMapFile.h"
#include "server/net/ClientThread.h"
#include "tests/support/MessageBytes.h"
#include "tests/support/ServerProcess.h"
#include "tools/bots/Bot.h"

namespace e2e {
namespace {

using bots::Bot;
using bots::Message;
using protocol::Direction;

constexpr char kHost[] = "127.0.0.1";
constexpr int kStartX = 15;
constexpr int kStartY = 15;
constexpr size_t kCells = static_cast<size_t>(protocol::kWorldCells) * protocol::kWorldCells;

struct Cell {
    int x;
    int y;
    bool operator==(const Cell&) const = default;
};

std::string BinFolder() {
    const char* folder = std::getenv("GWA_BIN_DIR");
    return folder ? folder : ".";
}

uint16_t TileAt(const std::vector<uint16_t>& tiles, Cell c) {
    return tiles[static_cast<size_t>(c.y) * protocol::kWorldCells + static_cast<size_t>(c.x)];
}

bool Blocks(const std::vector<uint16_t>& tiles, Cell c) {
    return protocol::IsBlockingTile(TileAt(tiles, c));
}

// The server's line for a step taken onto the cell, by anyone.
std::string TakenLine(Cell c) {
    return " wWorldBlockX:" + std::to_string(c.x) + " wWorldBlockY:" + std::to_string(c.y) + "\n";
}

// Steps as fast as the server takes them: a burst at once, then a little
// slower than its pace.
class Walker {
  public:
    explicit Walker(Bot& bot) : bot_(bot) {}

    bool Step(Direction direction) {
        if (++sent_ > static_cast<int>(net::ClientThread::kStepBurst)) {
            std::this_thread::sleep_for(
                std::chrono::milliseconds(1000 / net::ClientThread::kStepsPerSecond + 10));
        }
        return bot_.Step(direction);
    }

    // A step into a wall is answered with the walker's own position, the
    // cell it still stands on; like the real client it then says it has
    // taken that place, or the server drops its next steps for a while.
    bool StepIntoWall(Direction direction, Cell at) {
        if (!Step(direction)) {
            return false;
        }
        const std::vector<uint8_t> corrected =
            testsupport::Build(protocol::WritePosition, bot_.Id(), at.x, at.y);
        Message answer;
        return bot_.WaitFor([&](const Message& m) { return m.bytes == corrected; }, answer) &&
               bot_.SendConfig(protocol::kRequestPlaceTaken);
    }

  private:
    Bot& bot_;
    int sent_ = 0;
};

// The shortest way from `from` to `to` over open cells of the square around
// the start that a watcher standing there sees whole; empty when there is
// none (or from is to).
std::vector<Direction> WayInSight(const std::vector<uint16_t>& tiles, Cell from, Cell to) {
    auto inSquare = [](Cell c) {
        return std::abs(c.x - kStartX) <= protocol::kSightDistance &&
               std::abs(c.y - kStartY) <= protocol::kSightDistance;
    };
    std::vector<int> cameBy(kCells, -1);
    auto index = [](Cell c) { return static_cast<size_t>(c.y) * protocol::kWorldCells + c.x; };
    std::deque<Cell> open{from};
    cameBy[index(from)] = 4;
    while (!open.empty() && !(open.front() == to)) {
        const Cell at = open.front();
        open.pop_front();
        for (int d = 0; d < 4; ++d) {
            const protocol::StepRule& rule = protocol::StepOf(static_cast<Direction>(d));
            const Cell next{at.x + rule.dx, at.y + rule.dy};
            if (inSquare(next) && cameBy[index(next)] < 0 && !Blocks(tiles, next)) {
                cameBy[index(next)] = d;
                open.push_back(next);
            }
        }
    }
    std::vector<Direction> way;
    if (open.empty()) {
        return way;
    }
    for (Cell at = to; !(at == from);) {
        const auto d = static_cast<Direction>(cameBy[index(at)]);
        way.push_back(d);
        at = {at.x - protocol::StepOf(d).dx, at.y - protocol::StepOf(d).dy};
    }
    std::reverse(way.begin(), way.end());
    return way;
}

// Every kind of obstacle of the generated map that stands in sight of the
// start, where a bot steps into it: refused, and a player watching from the
// start is told nothing, as for a step off the edge of the world.
TEST(Walls, AStepIntoEachKindOfObstacleIsRefusedAndTheWatcherIsToldNothing) {
    const std::string data = BinFolder() + "/dat";
    std::vector<uint16_t> tiles;
    ASSERT_TRUE(protocol::ReadWorldData(data + "/" + protocol::kWorldDataFile, tiles));
    ServerProcess server;
    ASSERT_TRUE(server.Start({{"--data", data}})) << server.Errors();
    EXPECT_EQ(server.Errors().find("no world map"), std::string::npos) << server.Errors();

    Bot watcher;
    Bot walker;
    ASSERT_TRUE(watcher.Connect(kHost, server.Port()));
    ASSERT_TRUE(walker.Connect(kHost, server.Port()));
    ASSERT_TRUE(bots::SettleInSight(walker, watcher));

    // For each range of blocking tiles, the obstacle of that kind nearest to
    // where the walker stands, with the open cell it is stepped into from.
    Walker steps(walker);
    Cell at{kStartX, kStartY};
    int kinds = 0;
    for (const protocol::TileRange& kind : protocol::kBlockingTiles) {
        SCOPED_TRACE("tiles " + std::to_string(kind.first) + " to " + std::to_string(kind.last));
        std::vector<Direction> best;
        Cell wall{};
        Direction into{};
        bool found = false;
        for (int y = kStartY - protocol::kSightDistance; y <= kStartY + protocol::kSightDistance;
             ++y) {
            for (int x = kStartX - protocol::kSightDistance;
                 x <= kStartX + protocol::kSightDistance; ++x) {
                const uint16_t tile = TileAt(tiles, {x, y});
                if (tile < kind.first || tile > kind.last) {
                    continue;
                }
                for (int d = 0; d < 4; ++d) {
                    const protocol::StepRule& rule = protocol::StepOf(static_cast<Direction>(d));
                    const Cell from{x - rule.dx, y - rule.dy};
                    if (Blocks(tiles, from) || !protocol::MayStep(from.x, from.y, rule.direction)) {
                        continue;
                    }
                    std::vector<Direction> way = WayInSight(tiles, at, from);
                    if ((way.empty() && !(from == at)) || (found && way.size() >= best.size())) {
                        continue;
                    }
                    best = way;
                    wall = {x, y};
                    into = rule.direction;
                    found = true;
                }
            }
        }
        if (!found) {
            continue;  // none of this kind near the start
        }
        ++kinds;
        for (Direction d : best) {
            ASSERT_TRUE(steps.Step(d));
            at = {at.x + protocol::StepOf(d).dx, at.y + protocol::StepOf(d).dy};
        }
        if (!best.empty()) {
            const std::vector<uint8_t> arrived =
                testsupport::Build(protocol::WritePosition, walker.Id(), at.x, at.y);
            Message position;
            ASSERT_TRUE(
                watcher.WaitFor([&](const Message& m) { return m.bytes == arrived; }, position));
        }
        ASSERT_TRUE(steps.StepIntoWall(into, at));
        // The walker's round trip has its step handled, the watcher's two
        // cover the look after it.
        std::vector<Message> ignored;
        ASSERT_TRUE(walker.Sync(ignored));
        std::vector<Message> told;
        ASSERT_TRUE(watcher.Sync(told, 2));
        // What came, should anything come: each message's type and length,
        // and for a position whose and where.
        std::string types;
        for (const Message& m : told) {
            types += " " + std::to_string(m.Type()) + ":" + std::to_string(m.bytes.size());
            if (m.Type() == protocol::RC_POSITION) {
                const protocol::PositionMessage p = protocol::ReadPosition(m.Data());
                types += "(" + std::to_string(p.characterId) + " at " + std::to_string(p.x) + "," +
                         std::to_string(p.y) + ")";
            }
        }
        EXPECT_EQ(told.size(), 0u) << "wall at " << wall.x << ", " << wall.y << ", walker at "
                                   << at.x << ", " << at.y << ", told" << types;
        EXPECT_EQ(CountOf(server.Output(), TakenLine(wall)), 0)
            << "wall at " << wall.x << ", " << wall.y;
    }
    // The village has houses, trees, the fountain, hedges and crates.
    EXPECT_GE(kinds, 5);
    server.Terminate();
    int code = -1;
    EXPECT_TRUE(server.WaitForExit(code));
    EXPECT_EQ(code, 0);
}

// One step into a cell holding a tile under test, from the street beside it.
struct Probe {
    uint16_t tile;
    Cell cell;
    Direction into;
};

// One bot's walk: along the start row to its street, along the street away
// from the start row, and into every cell under test beside the rows of its
// stretch, back out of those that let it in.
struct Walk {
    std::vector<Direction> toStreet;
    struct Row {
        Direction along;
        std::vector<Probe> probes;
    };
    std::vector<Row> rows;
};

Direction Opposite(Direction d) {
    return static_cast<Direction>((static_cast<int>(d) + 2) % 4);
}

// A map of the test's own making: grass (tile 0, walkable) but for one cell
// for each tile the generated map uses and each tile at either end of a
// blocking range. The start row and the columns kStartX + 3k are streets;
// the two columns between two streets hold the cells under test, the left
// one stepped into from the street on its left, the right one from the
// street on its right. Bots walk the streets side by side, a stretch each,
// and the server's position lines tell which steps it took.
TEST(Walls, EveryTileOfTheMapIsRefusedExactlyWhenItBlocks) {
    std::vector<uint16_t> generated;
    ASSERT_TRUE(
        protocol::ReadWorldData(BinFolder() + "/dat/" + protocol::kWorldDataFile, generated));
    std::set<uint16_t> tried(generated.begin(), generated.end());
    for (const protocol::TileRange& range : protocol::kBlockingTiles) {
        tried.insert({static_cast<uint16_t>(range.first - 1), range.first, range.last,
                      static_cast<uint16_t>(range.last + 1)});
    }
    std::vector<uint16_t> tileList(tried.begin(), tried.end());

    // Rows kStartY - 7 .. kStartY + 7 but the start row, from the start row
    // outwards, in stretches of at most kStretch rows for one bot each.
    constexpr int kReach = protocol::kSightDistance;
    constexpr int kStretch = 4;
    std::vector<Probe> probes;
    std::vector<Walk> walks;
    const int cellsPerColumn = 2 * kReach;
    const int columns = static_cast<int>((tileList.size() + cellsPerColumn - 1) / cellsPerColumn);
    const int streets = (columns + 1) / 2 + 1;
    size_t next = 0;
    std::vector<std::vector<std::vector<Probe>>> byStreetAndRow(
        streets, std::vector<std::vector<Probe>>(2 * kReach + 1));
    for (int column = 0; column < columns; ++column) {
        const int pair = column / 2;
        const bool left = column % 2 == 0;
        const int x = kStartX + 3 * pair + (left ? 1 : 2);
        const int street = left ? pair : pair + 1;
        for (int dy = -kReach; dy <= kReach && next < tileList.size(); ++dy) {
            if (dy == 0) {
                continue;
            }
            const Probe probe{
                tileList[next++], {x, kStartY + dy}, left ? Direction::Right : Direction::Left};
            probes.push_back(probe);
            byStreetAndRow[street][dy + kReach].push_back(probe);
        }
    }
    for (int street = 0; street < streets; ++street) {
        for (int sign : {-1, 1}) {
            for (int from = 1; from <= kReach; from += kStretch) {
                Walk walk;
                walk.toStreet.assign(3 * street, Direction::Right);
                const Direction along = sign < 0 ? Direction::Up : Direction::Down;
                for (int distance = 1; distance < from + kStretch && distance <= kReach;
                     ++distance) {
                    Walk::Row row{along, {}};
                    if (distance >= from) {
                        row.probes = byStreetAndRow[street][sign * distance + kReach];
                    }
                    walk.rows.push_back(row);
                }
                walks.push_back(walk);
            }
        }
    }

    char folderName[] = "/tmp/gwa_walls_XXXXXX";
    ASSERT_NE(mkdtemp(folderName), nullptr);
    const std::string folder = folderName;
    std::vector<uint8_t> map(static_cast<size_t>(protocol::kWorldDataSize), 0);
    for (const Probe& probe : probes) {
        const size_t at = (static_cast<size_t>(probe.cell.y) * protocol::kWorldCells +
                           static_cast<size_t>(probe.cell.x)) *
                          protocol::kWorldCellBytes;
        map[at] = static_cast<uint8_t>(probe.tile % protocol::kTileSheetColumns);
        map[at + 1] = static_cast<uint8_t>(probe.tile / protocol::kTileSheetColumns);
    }
    {
        std::FILE* file = std::fopen((folder + "/" + protocol::kWorldDataFile).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(std::fwrite(map.data(), 1, map.size(), file), map.size());
        std::fclose(file);
    }

    ServerProcess server;
    ASSERT_TRUE(server.Start({{"--data", folder}})) << server.Errors();
    std::vector<std::unique_ptr<Bot>> walkers;
    // All connect before any record is read: one accept burst takes them.
    for (size_t i = 0; i < walks.size(); ++i) {
        walkers.push_back(std::make_unique<Bot>());
        ASSERT_TRUE(walkers.back()->Open(kHost, server.Port()));
    }
    for (auto& walker : walkers) {
        ASSERT_TRUE(walker->ReadRecord());
    }
    std::vector<std::thread> threads;
    std::vector<int> sent(walks.size(), 0);
    for (size_t i = 0; i < walks.size(); ++i) {
        threads.emplace_back([&, i] {
            Walker steps(*walkers[i]);
            bool ok = true;
            for (Direction d : walks[i].toStreet) {
                ok = ok && steps.Step(d);
            }
            for (const Walk::Row& row : walks[i].rows) {
                ok = ok && steps.Step(row.along);
                for (const Probe& probe : row.probes) {
                    if (protocol::IsBlockingTile(probe.tile)) {
                        const protocol::StepRule& rule = protocol::StepOf(probe.into);
                        ok = ok && steps.StepIntoWall(probe.into, {probe.cell.x - rule.dx,
                                                                   probe.cell.y - rule.dy});
                    } else {
                        ok = ok && steps.Step(probe.into) && steps.Step(Opposite(probe.into));
                    }
                }
            }
            std::vector<Message> ignored;
            sent[i] = ok && walkers[i]->Sync(ignored) ? 1 : -1;
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (size_t i = 0; i < walks.size(); ++i) {
        EXPECT_EQ(sent[i], 1) << "walker " << i;
    }
    const std::string output = server.Output();
    int blocking = 0;
    for (const Probe& probe : probes) {
        const bool blocks = protocol::IsBlockingTile(probe.tile);
        blocking += blocks ? 1 : 0;
        EXPECT_EQ(CountOf(output, TakenLine(probe.cell)), blocks ? 0 : 1)
            << "tile " << probe.tile << (blocks ? " blocks" : " is walkable");
    }
    EXPECT_EQ(blocking, 30);  // every blocking tile, the generated map uses them all
    server.Terminate();
    int code = -1;
    EXPECT_TRUE(server.WaitForExit(code));
    EXPECT_EQ(code, 0);
    std::filesystem::remove_all(folder);
}

// Without a map the server says so once, naming where it looked, and lets
// players step anywhere, as it always did: here onto the fountain of the
// generated map.
TEST(Walls, WithoutAMapTheServerSaysSoOnceAndEveryBlockIsOpen) {
    ServerProcess server;
    ASSERT_TRUE(server.Start());
    EXPECT_EQ(CountOf(server.Errors(), "server: no world map (worlddata) in "), 1)
        << server.Errors();
    EXPECT_EQ(CountOf(server.Errors(), "no-world-map"), 1) << server.Errors();
    Bot walker;
    ASSERT_TRUE(walker.Connect(kHost, server.Port()));
    ASSERT_TRUE(walker.Step(Direction::Up));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(walker.Step(Direction::Right));
    }
    EXPECT_TRUE(server.WaitForOutput(TakenLine({18, 14})));
    server.Terminate();
    int code = -1;
    EXPECT_TRUE(server.WaitForExit(code));
    EXPECT_EQ(code, 0);
}

// Where the map is looked for: the folder --data names, alone; otherwise
// where the client finds its data, then the server package's folder.
TEST(WorldMapPlaces, AreTheClientsDataPlacesThenTheServerPackagesFolder) {
    const char* home = std::getenv("HOME");
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const std::string savedHome = home ? home : "";
    const std::string savedDataHome = dataHome ? dataHome : "";
    setenv("HOME", "/home/player", 1);
    struct Case {
        const char* dataHome;  // null: unset
        const char* option;
        std::vector<std::string> places;
    };
    const Case cases[] = {
        {nullptr, "/srv/gwa", {"/srv/gwa"}},
        {nullptr,
         "",
         {"dat", "/home/player/.local/share/gwa/dat", "/usr/share/gwa/dat",
          "/usr/share/gwa-server"}},
        {"/data", "", {"dat", "/data/gwa/dat", "/usr/share/gwa/dat", "/usr/share/gwa-server"}},
        // A relative XDG folder is ignored, as the XDG rule says.
        {"relative",
         "",
         {"dat", "/home/player/.local/share/gwa/dat", "/usr/share/gwa/dat",
          "/usr/share/gwa-server"}},
    };
    for (const Case& c : cases) {
        if (c.dataHome) {
            setenv("XDG_DATA_HOME", c.dataHome, 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
        EXPECT_EQ(core::WorldMapPlaces(c.option), c.places) << c.option;
    }
    home ? setenv("HOME", savedHome.c_str(), 1) : unsetenv("HOME");
    dataHome ? setenv("XDG_DATA_HOME", savedDataHome.c_str(), 1) : unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace e2e
