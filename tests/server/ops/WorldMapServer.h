#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "protocol/Terrain.h"
#include "tests/server/ops/HttpClient.h"
#include "tests/support/ServerProcess.h"

namespace ops_test {

// Starts the real server with the game's own world map (GWA_BIN_DIR/dat) and
// --http on a free loopback port, whose number goes into `http`; the map's
// tiles go into `tiles`, to compare with what the endpoint serves.
inline void StartWithWorldMap(e2e::ServerProcess& server, std::vector<uint16_t>& tiles,
                              uint16_t& http) {
    const char* bin = std::getenv("GWA_BIN_DIR");
    const std::string data = std::string(bin ? bin : ".") + "/dat";
    ASSERT_TRUE(protocol::ReadWorldData(data + "/" + protocol::kWorldDataFile, tiles));
    ASSERT_TRUE(server.Start({{"--data", data, "--http", "127.0.0.1:0"}})) << server.Errors();
    http = HttpPortIn(server.Errors());
    ASSERT_NE(http, 0) << server.Errors();
}

}  // namespace ops_test
