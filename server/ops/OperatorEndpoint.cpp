/*
 * Answers the operator's HTTP requests by matching the path exactly and returning a prepared text
 * with a status. The server calls Answer for a request; metrics and state first pass through
 * Refresh, which formats both again only when the board holds something new. The wall map is built
 * once, on first demand, and kept. These cached texts have no lock, so Answer must stay on the one
 * HTTP thread.
 */
#include "server/ops/OperatorEndpoint.h"

#include <cstdint>
#include <vector>

#include "server/ops/Formats.h"
#include "server/ops/StatusPage.h"
#include "server/world/Walls.h"
#include "server/world/WorldBlock.h"

namespace ops {
namespace {

// Marks the answer as not to be stored, so that a client polling for state does not get an old
// copy from a cache.
platform::HttpResponse Text(int status, const std::string& contentType, std::string body) {
    platform::HttpResponse response;
    response.status = status;
    response.contentType = contentType;
    response.body = std::move(body);
    response.headers.emplace_back("Cache-Control", "no-store");
    return response;
}

}  // namespace

std::string FormatWallBits() {
    constexpr int kRowBytes = world::kWorldSize / 8;
    static_assert(world::kWorldSize % 8 == 0, "a row is whole bytes");
    std::vector<uint8_t> bits(static_cast<size_t>(kRowBytes) * world::kWorldSize, 0);
    bool any = false;
    for (int y = 0; y < world::kWorldSize; ++y) {
        for (int x = 0; x < world::kWorldSize; ++x) {
            if (world::Walls::IsWall(x, y)) {
                // The highest bit is the leftmost block. With rows of 125 bytes, x = 10 and y = 2
                // set mask 0x20 in byte 251.
                bits[static_cast<size_t>(y) * kRowBytes + static_cast<size_t>(x / 8)] |=
                    static_cast<uint8_t>(0x80u >> (x % 8));
                any = true;
            }
        }
    }
    return any ? std::string(bits.begin(), bits.end()) : std::string();
}

bool OperatorEndpoint::Listen(const std::string& address, uint16_t port) {
    return server_.Listen(address, port);
}

bool OperatorEndpoint::Start() {
    // The handler holds this object's address, so the endpoint must outlive the serving.
    return server_.Start([this](const std::string& path) { return Answer(path); });
}

void OperatorEndpoint::Refresh() {
    SnapshotRef latest = board_.Latest();
    const bool accepting = board_.Accepting();
    // Comparing pointers is enough: shown_ keeps its snapshot alive, so a new one cannot reuse
    // that address. At the first call shown_ is null and the texts are made. Process usage is read
    // only past this point, so repeated requests within one snapshot show the same figures.
    if (latest == shown_ && accepting == shownAccepting_) {
        return;
    }
    platform::ProcessUsage usage;
    platform::ReadProcessUsage(usage);
    metrics_ = FormatMetrics(*latest, usage);
    state_ = FormatStateJson(*latest, accepting);
    shown_ = std::move(latest);
    shownAccepting_ = accepting;
}

platform::HttpResponse OperatorEndpoint::Answer(const std::string& path) {
    if (path == "/healthz") {
        // Reads only the flag, without formatting anything; it is false until the accept thread
        // sets it, so the answer is 503 before that as well.
        return board_.Accepting() ? Text(200, "text/plain; charset=utf-8", "ok\n")
                                  : Text(503, "text/plain; charset=utf-8", "stopping\n");
    }
    if (path == "/metrics") {
        Refresh();
        return Text(200, "text/plain; version=0.0.4; charset=utf-8", metrics_);
    }
    if (path == "/api/state") {
        Refresh();
        return Text(200, "application/json", state_);
    }
    if (path == "/api/map") {
        // A flag of its own, because an empty map is a valid result and would otherwise be scanned
        // for again at each request. The walls must be loaded before the first request, as the
        // result is kept.
        if (!mapMade_) {
            map_ = FormatWallBits();
            mapMade_ = true;
        }
        if (map_.empty()) {
            return Text(404, "text/plain; charset=utf-8", "no world map\n");
        }
        platform::HttpResponse map = Text(200, "application/octet-stream", map_);
        // The body is bare bits without a header, so the reader needs the dimensions to find the
        // rows.
        map.headers.emplace_back("X-Map-Width", std::to_string(world::kWorldSize));
        map.headers.emplace_back("X-Map-Height", std::to_string(world::kWorldSize));
        return map;
    }
    if (path == "/" || path == "/index.html") {
        platform::HttpResponse page = Text(200, "text/html; charset=utf-8", StatusPageHtml());
        // The page needs nothing from anywhere else, and may fetch only its
        // own state: even text that slipped through as markup could not run
        // or load anything.
        page.headers.emplace_back("Content-Security-Policy",
                                  "default-src 'none'; script-src 'unsafe-inline'; style-src "
                                  "'unsafe-inline'; connect-src 'self'; img-src data:");
        return page;
    }
    return Text(404, "text/plain; charset=utf-8", "not found\n");
}

}  // namespace ops
