// The operator's texts, made from a snapshot in process: the metrics read
// back with a parser of the test's own, the JSON with hostile names, and the
// answer for every path.

#include <gtest/gtest.h>

#include <string>

#include "protocol/Messages.h"
#include "server/ops/Formats.h"
#include "server/ops/OperatorEndpoint.h"
#include "server/ops/SnapshotBoard.h"
#include "tests/server/ops/MetricsParser.h"

namespace ops_test {
namespace {

// Builds one snapshot with known counts and checks each text made from it: the metrics, the state
// JSON and the endpoint's answers by path. Filled() supplies the snapshot, and Index() turns a
// message type into its slot in the per-type counters. The metrics tests read the text back
// through ParseMetrics, so a format fault fails before values are compared. The endpoint test goes
// through a SnapshotBoard, where the snapshot is published and the accepting flag is set
// separately. No server process or socket is started.
size_t Index(uint8_t type) {
    // The type must not lie below kFirstMessageType: the difference would be negative and wrap to
    // a huge index once converted to size_t.
    return type - protocol::kFirstMessageType;
}

ops::Snapshot Filled() {
    ops::Snapshot s;
    s.sequence = 7;
    s.uptimeMs = 61500;
    ops::PlayerRow row;
    row.id = 3;
    row.name = "Pirel";
    row.x = 16;
    row.y = 15;
    // Both rows are copies, so the second needs an id of its own; name and position stay shared
    // until a test changes them.
    s.players = {row, row};
    s.players[1].id = 4;
    s.counts.accepted = 9;
    // The nonzero counts in these two arrays differ from each other, so a value written under the
    // wrong label shows up as a mismatch.
    s.counts.refused[static_cast<int>(ops::Refusal::NoThread)] = 2;
    s.counts.closed[static_cast<int>(ops::Closure::DeadPeer)] = 5;
    s.counts.received[Index(protocol::RC_MOVE_LEFT)] = 11;
    s.counts.received[Index(protocol::RC_POSITION)] = 1;  // a client sent a server's message
    s.counts.sent[Index(protocol::RC_POSITION)] = 40;
    s.counts.deaths = 1;
    s.counts.revivals = 1;
    s.counts.consoleWritten = 123;
    return s;
}

TEST(MetricsText, ReadsBackWithEveryCountUnderItsPrometheusName) {
    platform::ProcessUsage usage;
    usage.threads = 6;
    usage.descriptors = 12;
    // 4 << 20 is 4194304 bytes; the metric is expected in bytes too, unscaled.
    usage.residentBytes = 4 << 20;
    usage.cpuSeconds = 1.25;
    const std::string text = ops::FormatMetrics(Filled(), usage);
    Metrics m;
    std::string error;
    ASSERT_TRUE(ParseMetrics(text, m, error)) << error << "\n" << text;

    const struct {
        const char* key;
        double value;
    } expected[] = {
        {"gwa_players", 2},
        {"gwa_connections_accepted_total", 9},
        {"gwa_connections_refused_total{reason=\"full\"}", 0},
        {"gwa_connections_refused_total{reason=\"no_thread\"}", 2},
        {"gwa_connections_refused_total{reason=\"flooding\"}", 0},
        {"gwa_connections_closed_total{reason=\"dead_peer\"}", 5},
        {"gwa_connections_closed_total{reason=\"flooding\"}", 0},
        {"gwa_requests_received_total{type=\"RC_MOVE_LEFT\"}", 11},
        {"gwa_requests_received_total{type=\"RC_SEND_CHATDATA\"}", 0},
        {"gwa_requests_received_total{type=\"RC_POSITION\"}", 1},
        {"gwa_messages_sent_total{type=\"RC_POSITION\"}", 40},
        {"gwa_messages_sent_total{type=\"RC_EFFECT_COMMAND\"}", 0},
        {"gwa_deaths_total", 1},
        {"gwa_revivals_total", 1},
        {"gwa_console_lines_written_total", 123},
        {"gwa_console_lines_dropped_total", 0},
        {"gwa_threads", 6},
        {"gwa_open_descriptors", 12},
        {"gwa_resident_memory_bytes", 4 << 20},
        {"gwa_cpu_seconds_total", 1.25},
        {"gwa_uptime_seconds", 61.5},
    };
    // Values are compared exactly, without a tolerance: 61500 ms must read back as 61.5, which a
    // double holds exactly, as it does 1.25.
    for (const auto& e : expected) {
        EXPECT_EQ(m.Get(e.key), e.value) << e.key;
    }
    // Requests are what players send: the server's own types are listed
    // there only once a client sent one, and never the reverse.
    EXPECT_FALSE(m.Has("gwa_requests_received_total{type=\"RC_CONFIG\"}"));
    EXPECT_FALSE(m.Has("gwa_messages_sent_total{type=\"RC_MOVE_UP\"}"));
    EXPECT_FALSE(m.Has("gwa_messages_sent_total{type=\"RC_UNUSED_14\"}"));
    // operator[] gives an empty string for a family that was never declared, so a missing TYPE
    // fails here as well.
    EXPECT_EQ(m.types["gwa_players"], "gauge");
    EXPECT_EQ(m.types["gwa_messages_sent_total"], "counter");
}

// The store's counts are there with a store, each with its type, and
// absent without one (--db none); a count of the characters that failed is
// left out rather than shown as a number it is not.
TEST(MetricsText, CountsTheStoreOnlyWhenThereIsOne) {
    const platform::ProcessUsage usage;
    Metrics none;
    std::string error;
    // Filled() does not touch hasStore, so this text stands for a server without a store.
    ASSERT_TRUE(ParseMetrics(ops::FormatMetrics(Filled(), usage), none, error)) << error;
    ops::Snapshot s = Filled();
    s.hasStore = true;
    s.store.saves = 1200;
    s.store.batches = 30;
    // Microseconds here, seconds in the text: 1500000 becomes 1.5 and the 42000 below becomes
    // 0.042. The comparison is exact, so the text needs enough digits to give back the same
    // double.
    s.store.saveMicros = 1500000;
    s.store.maxBatchMicros = 42000;
    s.store.errors = 2;
    s.store.stored = 10000;
    const std::string text = ops::FormatMetrics(s, usage);
    Metrics m;
    ASSERT_TRUE(ParseMetrics(text, m, error)) << error << "\n" << text;
    const struct {
        const char* key;
        double value;
        const char* type;
    } expected[] = {
        {"gwa_store_saves_total", 1200, "counter"},
        {"gwa_store_save_batches_total", 30, "counter"},
        {"gwa_store_save_seconds_total", 1.5, "counter"},
        {"gwa_store_save_batch_seconds_max", 0.042, "gauge"},
        {"gwa_store_errors_total", 2, "counter"},
        {"gwa_store_characters", 10000, "gauge"},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(m.Get(e.key), e.value) << e.key;
        EXPECT_EQ(m.types[e.key], e.type) << e.key;
        EXPECT_FALSE(none.Has(e.key)) << e.key;
    }
    // A negative count stands for "not known"; only this one sample goes, and the other store
    // counts stay.
    s.store.stored = -1;
    Metrics uncounted;
    ASSERT_TRUE(ParseMetrics(ops::FormatMetrics(s, usage), uncounted, error)) << error;
    EXPECT_FALSE(uncounted.Has("gwa_store_characters"));
    EXPECT_EQ(uncounted.Get("gwa_store_saves_total"), 1200);
}

TEST(StateJson, WritesNamesSoThatNoneReadsAsMarkupOrBreaksTheString) {
    ops::Snapshot s = Filled();
    s.players[0].name = "<img src=x onerror=alert(1)>\"\\&'";
    // Shift-JIS "プレル", a half-width "ｱ", a control byte, and a lead byte
    // without its second byte.
    s.players[1].name = "\x83\x76\x83\x8c\x83\x8b\xb1\x01\x83";
    const std::string json = ops::FormatStateJson(s, true);
    EXPECT_NE(
        json.find(R"("name":"\u003cimg src=x onerror=alert(1)\u003e\u0022\u005c\u0026\u0027")"),
        std::string::npos)
        << json;
    // Byte pairs 83 76, 83 8c and 83 8b give the three katakana, b1 alone gives U+FF71, 01 is
    // escaped, and the final 83 with no partner becomes a question mark.
    EXPECT_NE(json.find(R"("name":"\u30d7\u30ec\u30eb\uff71\u0001?")"), std::string::npos) << json;
    // Where char is signed, a byte from 0x80 up is negative and fails the first test; where it is
    // unsigned, it fails the second. The cast makes the message show 0 to 255.
    for (const char ch : json) {
        EXPECT_TRUE(ch >= 0x20 && ch < 0x7f && ch != '<' && ch != '>' && ch != '&')
            << "byte " << static_cast<int>(static_cast<unsigned char>(ch));
    }
    EXPECT_NE(json.find(R"("id":3,"name")"), std::string::npos);
    EXPECT_NE(json.find(R"("x":16,"y":15)"), std::string::npos);
    EXPECT_NE(json.find(R"("accepting":true)"), std::string::npos);
}

TEST(OperatorEndpoint, AnswersEachPathAndHealthFollowsTheAcceptThread) {
    ops::SnapshotBoard board;
    // The endpoint is built before anything is published and still answers with later changes, so
    // it reads the board at each call. The board is declared first and so outlives it.
    ops::OperatorEndpoint endpoint(board);
    board.Publish(std::make_shared<const ops::Snapshot>(Filled()));

    const struct {
        const char* path;
        int status;
        const char* contentType;
        const char* contains;
    } cases[] = {
        {"/", 200, "text/html; charset=utf-8", "<canvas id=\"world\""},
        {"/metrics", 200, "text/plain; version=0.0.4; charset=utf-8", "gwa_players 2\n"},
        {"/api/state", 200, "application/json", "\"accepting\":false"},
        {"/healthz", 503, "text/plain; charset=utf-8", "stopping"},
        {"/metrics/", 404, "text/plain; charset=utf-8", "not found"},
        {"/../etc/passwd", 404, "text/plain; charset=utf-8", "not found"},
    };
    // Paths match exactly: "/metrics/" with its trailing slash is not "/metrics". The accepting
    // flag has not been set yet, hence 503 from /healthz.
    for (const auto& c : cases) {
        const platform::HttpResponse r = endpoint.Answer(c.path);
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_EQ(r.contentType, c.contentType) << c.path;
        EXPECT_NE(r.body.find(c.contains), std::string::npos) << c.path;
    }

    // Nothing is published again; the flag alone changes both answers.
    board.SetAccepting(true);
    EXPECT_EQ(endpoint.Answer("/healthz").status, 200);
    EXPECT_NE(endpoint.Answer("/api/state").body.find("\"accepting\":true"), std::string::npos);
    // The page loads nothing from elsewhere, and is told so.
    const platform::HttpResponse page = endpoint.Answer("/");
    // One matching header is enough, and its value may hold further directives beside default-src.
    bool policy = false;
    for (const auto& [name, value] : page.headers) {
        policy = policy || (name == "Content-Security-Policy" &&
                            value.find("default-src 'none'") != std::string::npos);
    }
    EXPECT_TRUE(policy);
    // This searches the whole body as plain text, so even a comment or a link containing "http:"
    // in the page fails the test.
    for (const char* outside : {"http:", "https:", "//cdn", "@import", "src=\"http"}) {
        EXPECT_EQ(page.body.find(outside), std::string::npos) << outside;
    }
}

}  // namespace
}  // namespace ops_test
