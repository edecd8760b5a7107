/*
 * Drives a walking bot and a watching bot and turns what they saw, together with the server's
 * console text, into figures a test can compare. Walker and Watcher each drain their own bot in
 * short timed reads, stamping steps and sightings with the same steady clock so that StepLatencies
 * can subtract one from the other. The server's view is parsed separately from its printed step
 * lines. Rejoin runs the client's own reconnect schedule against a bot whose link is gone.
 */
#include "tests/network/Players.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "client/app/ReconnectSchedule.h"
#include "client/app/ServerConnection.h"
#include "platform/Clock.h"
#include "platform/Thread.h"
#include "protocol/Layouts.h"
#include "protocol/Messages.h"

namespace netlab {

double NowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The cell is copied from the record once, so the bot must have its record by now, and it must
// outlive the walker.
Walker::Walker(bots::Bot& bot)
    : bot_(bot), x_(bot.Record().worldBlockX), y_(bot.Record().worldBlockY) {}

bool Walker::Take(protocol::Direction direction) {
    const protocol::StepRule& rule = protocol::StepOf(direction);
    x_ = static_cast<uint16_t>(x_ + rule.dx);
    y_ = static_cast<uint16_t>(y_ + rule.dy);
    // Stamped before sending, so a latency includes the send itself; the step stays listed even if
    // the send fails or the server later corrects it.
    steps_.push_back({x_, y_, NowMs()});
    return bot_.Step(direction);
}

void Walker::Read(uint32_t ms) {
    const double end = NowMs() + ms;
    bots::Message m;
    for (double left = ms; left > 0; left = end - NowMs()) {
        // The cast drops the fraction, so 0.4 ms left would become a wait of 0; adding 1 makes it
        // 1 ms, at the cost of a slight overrun.
        if (!bot_.Next(m, static_cast<uint32_t>(left) + 1)) {
            return;
        }
        if (m.Type() == protocol::RC_POSITION) {
            const protocol::PositionMessage position = protocol::ReadPosition(m.Data());
            if (position.characterId == bot_.Id()) {
                x_ = position.x;
                y_ = position.y;
                ++corrections_;
                bot_.SendConfig(protocol::kRequestPlaceTaken);
            }
        }
    }
}

void Watcher::Read(uint32_t ms) {
    const double end = NowMs() + ms;
    bots::Message m;
    for (double left = ms; left > 0; left = end - NowMs()) {
        if (!bot_.Next(m, static_cast<uint32_t>(left) + 1)) {
            return;
        }
        if (m.Type() != protocol::RC_POSITION) {
            continue;
        }
        const protocol::PositionMessage position = protocol::ReadPosition(m.Data());
        if (position.characterId == watched_) {
            seen_.push_back({position.x, position.y, NowMs()});
        } else if (position.characterId != bot_.Id()) {
            others_.insert(position.characterId);
        }
    }
}

bool Watcher::SawLeave() const {
    // Looks at every sighting, not just the last, so a leave still counts after the character is
    // seen again.
    return std::any_of(seen_.begin(), seen_.end(),
                       [](const Sighting& s) { return s.x == 0 && s.y == 0; });
}

void ReadBoth(Walker& walker, Watcher& watcher, uint32_t ms) {
    constexpr uint32_t kTurnMs = 5;
    const double end = NowMs() + ms;
    while (NowMs() < end) {
        // Turns are short because a sighting is stamped when read: time spent on the walker is
        // added to the watcher's latencies.
        walker.Read(kTurnMs);
        watcher.Read(kTurnMs);
    }
}

bool Rejoin(bots::Bot& bot, const std::string& host, uint16_t port, uint32_t giveUpMs) {
    using Action = client::ReconnectSchedule::Action;
    constexpr uint32_t kFrameMs = 10;
    client::ReconnectSchedule schedule(giveUpMs);
    schedule.OnLinkLost(platform::NowMs(), false);
    // Each turn waits a frame or makes one attempt: bounded by the time
    // the schedule gives up after.
    for (uint32_t turn = 0; turn <= giveUpMs / kFrameMs; ++turn) {
        switch (schedule.Poll(platform::NowMs())) {
            case Action::GiveUp:
                return false;
            case Action::Wait:
                platform::SleepMs(kFrameMs);
                break;
            case Action::Connect:
                if (!bot.Open(host, port, client::ServerConnection::kConnectTimeoutMs)) {
                    schedule.OnConnectFailed(platform::NowMs());
                    // Leaves only the switch; the next turn polls the schedule again.
                    break;
                }
                schedule.OnConnected();
                // The client waits for the record while the link lives.
                if (bot.ReadRecord(client::ServerConnection::kDeadLinkMs)) {
                    schedule.OnRecord();
                    return true;
                }
                // A refusal is final, while a missing record without one counts as another lost
                // link and goes back to the schedule.
                if (bot.RefusalCode() != 0) {
                    return false;
                }
                schedule.OnLinkLost(platform::NowMs(), false);
                break;
        }
    }
    return false;
}

protocol::Direction ToAndFro(int i) {
    // Steps 0 to 5 go right to offset 6, steps 6 to 11 go left back to 0, and step 12 goes right
    // again.
    return (i / 6) % 2 == 0 ? protocol::Direction::Right : protocol::Direction::Left;
}

namespace {

// Every "ChatacterID:<id> wWorldBlockX:<x> wWorldBlockY:<y>" line, in order.
template <typename F>
void ForEachStepLine(const std::string& output, uint16_t characterId, F f) {
    // The text after the id keeps character 1 from matching the lines of character 12.
    const std::string head = "ChatacterID:" + std::to_string(characterId) + " wWorldBlockX:";
    for (size_t at = output.find(head); at != std::string::npos;
         at = output.find(head, at + head.size())) {
        if (at != 0 && output[at - 1] != '\n') {
            continue;
        }
        unsigned x = 0;
        unsigned y = 0;
        // Both numbers must parse, so a line that ends before its y is skipped.
        if (std::sscanf(output.c_str() + at + head.size(), "%u wWorldBlockY:%u", &x, &y) == 2) {
            f(static_cast<uint16_t>(x), static_cast<uint16_t>(y));
        }
    }
}

}  // namespace

bool LastServerCell(const std::string& output, uint16_t characterId, uint16_t& x, uint16_t& y) {
    bool found = false;
    ForEachStepLine(output, characterId, [&](uint16_t cx, uint16_t cy) {
        x = cx;
        y = cy;
        found = true;
    });
    return found;
}

int ServerSteps(const std::string& output, uint16_t characterId) {
    int count = 0;
    ForEachStepLine(output, characterId, [&](uint16_t, uint16_t) { ++count; });
    return count;
}

std::vector<double> StepLatencies(const Walker& walker, const Watcher& watcher) {
    std::vector<double> latencies;
    size_t next = 0;
    const std::vector<Walker::Step>& steps = walker.Steps();
    for (const Watcher::Sighting& seen : watcher.Sightings()) {
        // Starting after the last match keeps revisited cells apart: with steps to A at 0, B at
        // 260 and A at 520, sightings at 80, 340 and 600 give 80 each, not 600 for the last. Steps
        // passed over by a match are never matched later.
        for (size_t i = next; i < steps.size() && steps[i].sentMs <= seen.atMs; ++i) {
            if (steps[i].x == seen.x && steps[i].y == seen.y) {
                latencies.push_back(seen.atMs - steps[i].sentMs);
                next = i + 1;
                break;
            }
        }
    }
    return latencies;
}

double Quantile(std::vector<double> values, double q) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    // Takes the nearest rank without interpolating: for 40 values and q 0.99, 38.61 rounds to
    // index 39, the largest.
    const auto index = static_cast<size_t>(std::lround(q * static_cast<double>(values.size() - 1)));
    return values[std::min(index, values.size() - 1)];
}

}  // namespace netlab
