#pragma once

#include <cstdint>
#include <string>

#include "platform/HttpServer.h"
#include "server/ops/SnapshotBoard.h"

namespace ops {

// The operator's HTTP endpoint (`--http ADDRESS:PORT`): the status page at
// /, /api/state (JSON), /api/map (the world's walls), /metrics (Prometheus)
// and /healthz. It runs on a
// thread of its own and reads only the latest snapshot of the board, never
// anything a player's thread locks; the texts are made once per snapshot.
// However many connections are open, none waits behind another (see
// platform::HttpServer), so /healthz answers at once beside idle peers.
class OperatorEndpoint {
  public:
    explicit OperatorEndpoint(SnapshotBoard& board) : board_(board) {}
    virtual ~OperatorEndpoint() = default;
    OperatorEndpoint(const OperatorEndpoint&) = delete;
    OperatorEndpoint& operator=(const OperatorEndpoint&) = delete;

    // False when the address cannot be had; port 0 takes a free one.
    bool Listen(const std::string& address, uint16_t port);
    uint16_t Port() const { return server_.Port(); }
    // The address bound, numeric (0.0.0.0 for every IPv4 address).
    const std::string& Address() const { return server_.Address(); }
    bool Start();
    void Stop() { server_.Stop(); }

    // The answer to a GET of `path`, as the thread gives it.
    platform::HttpResponse Answer(const std::string& path);

  private:
    // Makes the texts again when the snapshot or the accepting state changed.
    void Refresh();

    SnapshotBoard& board_;
    platform::HttpServer server_;
    // Only the HTTP thread touches these.
    SnapshotRef shown_;
    bool shownAccepting_ = false;
    std::string metrics_;
    std::string state_;
    // /api/map's body, made at its first request (the walls never change
    // once the server runs); empty without a map.
    bool mapMade_ = false;
    std::string map_;
};

// The world's walls (world::Walls) as /api/map serves them: one bit a
// block, row after row from y = 0, each row 125 bytes from x = 0, the
// highest bit of a byte first; 1 for a wall. Empty when no block is a wall:
// the server has no map.
std::string FormatWallBits();

}  // namespace ops
