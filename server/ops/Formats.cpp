/*
 * Turns one snapshot of the server into two texts, the metrics exposition and the JSON of the
 * status page. Both are built by appending to a single string from front to back, mostly through a
 * printf-style helper that sizes each piece before writing it. Metrics go out as families, a
 * header followed by its samples; JSON text is decoded from UTF-8 into code points and escaped one
 * by one. Nothing here keeps state between calls, so the output depends only on the arguments.
 */
#include "server/ops/Formats.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "platform/TextCodec.h"
#include "protocol/Messages.h"

namespace ops {
namespace {

using protocol::Route;

// Indexed by the value of Refusal, so the order must follow that enum: Refusal::Banned is 4 and
// gives "banned". Too few names would still compile and leave null pointers at the end, which then
// reach a %s.
constexpr const char* kRefusalNames[kRefusalCount] = {"full",     "no_thread", "no_descriptor",
                                                      "flooding", "banned",    "per_address"};
// Indexed by the value of Closure in the same way: Closure::DeadPeer is 3 and gives "dead_peer".
constexpr const char* kClosureNames[kClosureCount] = {"orderly",  "reset",  "stalled", "dead_peer",
                                                      "flooding", "kicked", "silent"};

// The attribute makes the compiler check the arguments, from the third on, against the format in
// the second.
void Append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& out, const char* format, ...) {
    // Measured first, so that no piece is ever cut, however long the names
    // or numbers in it.
    va_list arguments;
    va_start(arguments, format);
    // The measuring pass uses up its argument list, so the writing pass needs a copy taken before
    // it.
    va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    // A negative length is a formatting error and zero is an empty piece; either way the string
    // stays as it was.
    if (length > 0) {
        const size_t at = out.size();
        // vsnprintf also writes a terminating zero, so the string grows by one byte more than the
        // text and is trimmed afterwards. For "%d" with 42, length is 2: three bytes are added,
        // then the last is taken off again.
        out.resize(at + static_cast<size_t>(length) + 1);
        std::vsnprintf(&out[at], static_cast<size_t>(length) + 1, format, again);
        out.resize(at + static_cast<size_t>(length));
    }
    va_end(again);
}

// The code point of the UTF-8 sequence at text[i] (as iconv writes it, so
// well formed), and i moved past it.
uint32_t NextCodePoint(const std::string& text, size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i++]);
    // The lead byte tells how many bytes follow and how many of its own bits count. For E3 81 82,
    // two follow and the lead gives 3; adding six bits from each gives 0xC1, then 0x3042.
    int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    uint32_t point = more == 3   ? lead & 0x07u
                     : more == 2 ? lead & 0x0Fu
                     : more == 1 ? lead & 0x1Fu
                                 : lead;
    // The size check keeps a sequence cut off at the end of the text from reading past it.
    for (; more > 0 && i < text.size(); --more) {
        point = (point << 6) | (static_cast<unsigned char>(text[i++]) & 0x3Fu);
    }
    return point;
}

void AppendUnicodeEscape(std::string& out, uint32_t unit) {
    static const char kHex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += kHex[(unit >> shift) & 0xF];
    }
}

// Must come before the samples of the same name. The help text goes in unescaped, so it may hold
// no line break or backslash.
void Family(std::string& out, const char* name, const char* type, const char* help) {
    Append(out, "# HELP %s %s\n# TYPE %s %s\n", name, help, name, type);
}

void Sample(std::string& out, const char* name, uint64_t value) {
    Append(out, "%s %" PRIu64 "\n", name, value);
}

// The label's value is written between the quotes as it is, so it must hold no quote, backslash or
// line break; the callers pass fixed names.
void Labelled(std::string& out, const char* name, const char* label, const char* value,
              uint64_t count) {
    Append(out, "%s{%s=\"%s\"} %" PRIu64 "\n", name, label, value, count);
}

// A counter by message type: every type that travels this way, and any
// other type only once it was seen (a client may send anything).
void ByType(std::string& out, const char* name, const char* help,
            const std::array<uint64_t, net::TrafficCounts::kTypeCount>& counts, Route route) {
    Family(out, name, "counter", help);
    for (const protocol::MessageSpec& spec : protocol::kMessageTable) {
        // The counters start at kFirstMessageType, so a type's index is its distance from that
        // one.
        const uint64_t count = counts[spec.type - protocol::kFirstMessageType];
        if (spec.route == route || count > 0) {
            Labelled(out, name, "type", spec.name, count);
        }
    }
}

// The saving thread's counts; the characters stored only once counted.
void FormatStoreMetrics(std::string& out, const store::KeeperCounts& k) {
    Family(out, "gwa_store_saves_total", "counter", "Characters written to the store.");
    Sample(out, "gwa_store_saves_total", k.saves);
    Family(out, "gwa_store_save_batches_total", "counter",
           "Save transactions that succeeded, each writing every character that changed.");
    Sample(out, "gwa_store_save_batches_total", k.batches);
    Family(out, "gwa_store_save_seconds_total", "counter",
           "Time spent in the save transactions that succeeded.");
    // Microseconds become seconds, and six decimals keep each of them: 1500000 is written as
    // 1.500000.
    Append(out, "gwa_store_save_seconds_total %.6f\n", static_cast<double>(k.saveMicros) / 1e6);
    Family(out, "gwa_store_save_batch_seconds_max", "gauge",
           "The longest save transaction since the start.");
    Append(out, "gwa_store_save_batch_seconds_max %.6f\n",
           static_cast<double>(k.maxBatchMicros) / 1e6);
    Family(out, "gwa_store_errors_total", "counter",
           "Save transactions that failed (their characters are saved again at the next try).");
    Sample(out, "gwa_store_errors_total", k.errors);
    // A negative value means no count has been made yet. It has to be tested before the cast,
    // which would turn -1 into an enormous unsigned number.
    if (k.stored >= 0) {
        Family(out, "gwa_store_characters", "gauge", "Characters in the store, at the last count.");
        Sample(out, "gwa_store_characters", static_cast<uint64_t>(k.stored));
    }
}

}  // namespace

std::string FormatMetrics(const Snapshot& snapshot, const platform::ProcessUsage& usage) {
    const Counts& c = snapshot.counts;
    std::string out;
    out.reserve(8192);
    Family(out, "gwa_players", "gauge", "Players connected now.");
    Sample(out, "gwa_players", snapshot.players.size());
    Family(out, "gwa_connections_accepted_total", "counter",
           "Connections taken in as players since the start.");
    Sample(out, "gwa_connections_accepted_total", c.accepted);
    Family(out, "gwa_connections_refused_total", "counter",
           "Connections closed at once instead of getting a player, by reason.");
    // Reasons with a zero count are written too, so each series exists before its first event.
    for (int i = 0; i < kRefusalCount; ++i) {
        Labelled(out, "gwa_connections_refused_total", "reason", kRefusalNames[i], c.refused[i]);
    }
    Family(out, "gwa_connections_closed_total", "counter",
           "Player connections that ended, by reason.");
    for (int i = 0; i < kClosureCount; ++i) {
        Labelled(out, "gwa_connections_closed_total", "reason", kClosureNames[i], c.closed[i]);
    }
    ByType(out, "gwa_requests_received_total", "Messages received from players, by type.",
           c.received, Route::ClientToServer);
    ByType(out, "gwa_messages_sent_total", "Messages sent to players, by type.", c.sent,
           Route::ServerToClient);
    Family(out, "gwa_deaths_total", "counter", "Characters that died.");
    Sample(out, "gwa_deaths_total", c.deaths);
    Family(out, "gwa_revivals_total", "counter", "Characters that came back to life.");
    Sample(out, "gwa_revivals_total", c.revivals);
    Family(out, "gwa_console_lines_written_total", "counter",
           "Lines written to the server's console.");
    Sample(out, "gwa_console_lines_written_total", c.consoleWritten);
    Family(out, "gwa_console_lines_dropped_total", "counter",
           "Console lines dropped because the output could not keep up.");
    Sample(out, "gwa_console_lines_dropped_total", c.consoleDropped);
    // Without a store the counts are only defaults, and zeros would look like a store that never
    // saves.
    if (snapshot.hasStore) {
        FormatStoreMetrics(out, snapshot.store);
    }
    Family(out, "gwa_threads", "gauge", "Threads of the server process.");
    Sample(out, "gwa_threads", static_cast<uint64_t>(usage.threads));
    Family(out, "gwa_open_descriptors", "gauge", "Open file descriptors of the server process.");
    Sample(out, "gwa_open_descriptors", static_cast<uint64_t>(usage.descriptors));
    Family(out, "gwa_resident_memory_bytes", "gauge", "Resident memory of the server process.");
    Sample(out, "gwa_resident_memory_bytes", usage.residentBytes);
    Family(out, "gwa_cpu_seconds_total", "counter",
           "Processor time of the server process, user and system.");
    Append(out, "gwa_cpu_seconds_total %.2f\n", usage.cpuSeconds);
    Family(out, "gwa_uptime_seconds", "gauge", "Seconds since the server started.");
    // Dividing by a floating-point 1000.0 keeps the fraction: 90500 ms is written as 90.500.
    Append(out, "gwa_uptime_seconds %.3f\n", snapshot.uptimeMs / 1000.0);
    return out;
}

void AppendJsonString(std::string& out, const std::string& text) {
    out += '"';
    // The loop has no step of its own because NextCodePoint moves i past the bytes it reads.
    for (size_t i = 0; i < text.size();) {
        const uint32_t point = NextCodePoint(text, i);
        const bool plain = point >= 0x20 && point < 0x7f && point != '"' && point != '\\' &&
                           point != '<' && point != '>' && point != '&' && point != '\'';
        if (plain) {
            out += static_cast<char>(point);
        } else if (point > 0xFFFF) {
            // Beyond the basic plane: a surrogate pair, as JSON writes it.
            AppendUnicodeEscape(out, 0xD800 + ((point - 0x10000) >> 10));
            // The low half of the pair carries the last ten bits. U+1F600 less 0x10000 is 0xF600,
            // which gives D83D for the high half and DE00 here.
            AppendUnicodeEscape(out, 0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            AppendUnicodeEscape(out, point);
        }
    }
    out += '"';
}

void AppendJsonName(std::string& out, const std::string& cp932) {
    AppendJsonString(out, platform::Cp932ToUtf8(cp932.data(), cp932.size()));
}

std::string FormatStateJson(const Snapshot& snapshot, bool accepting) {
    const Counts& c = snapshot.counts;
    std::string out;
    // An estimate that spares reallocations, not a limit; the string still grows when names or
    // numbers run longer.
    out.reserve(256 + snapshot.players.size() * 160 + snapshot.history.size() * 16);
    Append(out, "{\"uptimeSeconds\":%.3f,\"accepting\":%s,\"sequence\":%" PRIu64,
           snapshot.uptimeMs / 1000.0, accepting ? "true" : "false", snapshot.sequence);
    Append(out,
           ",\"counts\":{\"accepted\":%" PRIu64 ",\"requests\":%" PRIu64 ",\"deaths\":%" PRIu64
           ",\"revivals\":%" PRIu64 "}",
           c.accepted, c.ReceivedInAll(), c.deaths, c.revivals);
    out += ",\"players\":[";
    bool first = true;
    for (const PlayerRow& p : snapshot.players) {
        // The comma goes before each player but the first, since JSON allows none after the last.
        out += first ? "{" : ",{";
        first = false;
        // The object is left open after "name": so that the name passes through the escaping
        // instead of a plain %s.
        Append(out, "\"id\":%u,\"name\":", p.id);
        AppendJsonName(out, p.name);
        Append(out,
               ",\"x\":%u,\"y\":%u,\"hp\":%u,\"str\":%u,\"alive\":%s,\"hidden\":%s,"
               "\"attackMode\":%s,\"target\":%u,\"connectedSeconds\":%.1f}",
               p.x, p.y, p.hp, p.str, p.alive ? "true" : "false", p.hidden ? "true" : "false",
               p.attackMode ? "true" : "false", p.target, p.connectedMs / 1000.0);
    }
    // The history is written as two parallel arrays: the same index in both is the same point,
    // oldest first. Both loops must therefore cover the same points in the same order.
    out += "],\"history\":{\"secondsApart\":1,\"players\":[";
    for (size_t i = 0; i < snapshot.history.size(); ++i) {
        // A nonzero index brings the comma, so counts of 2, 3 and 3 give 2,3,3 and an empty
        // history gives [].
        Append(out, i ? ",%d" : "%d", snapshot.history[i].players);
    }
    out += "],\"requestsPerSecond\":[";
    for (size_t i = 0; i < snapshot.history.size(); ++i) {
        Append(out, i ? ",%.1f" : "%.1f", snapshot.history[i].requestsPerSecond);
    }
    out += "]}}";
    return out;
}

}  // namespace ops
