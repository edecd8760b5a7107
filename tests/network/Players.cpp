/*
 * Drives one bot, watches it through another, and reads the server's side of the story out of its
 * console text. Walker moves its own cell on each step and lets the server's word overrule it,
 * while Watcher only records what it is told. ReadBoth gives the two short turns, so a sighting is
 * stamped when a turn reads it. StepLatencies then joins the walker's steps with the watcher's
 * sightings, which works because both are stamped by NowMs.
 */
#include "tests/network/Players.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "protocol/Layouts.h"
#include "protocol/Messages.h"

namespace netlab {

double NowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Walker::Walker(bots::Bot& bot)
    : bot_(bot), x_(bot.Record().worldBlockX), y_(bot.Record().worldBlockY) {}

bool Walker::Take(protocol::Direction direction) {
    const protocol::StepRule& rule = protocol::StepOf(direction);
    x_ = static_cast<uint16_t>(x_ + rule.dx);
    y_ = static_cast<uint16_t>(y_ + rule.dy);
    // Stamped before the send, so a latency includes the send itself. The step stays recorded even
    // when Step returns false.
    steps_.push_back({x_, y_, NowMs()});
    return bot_.Step(direction);
}

void Walker::Read(uint32_t ms) {
    const double end = NowMs() + ms;
    bots::Message m;
    for (double left = ms; left > 0; left = end - NowMs()) {
        // The cast drops the fraction, so 1 is added: with 0.4 ms left the wait is 1 ms, not 0. A
        // false Next ends the read even if time is left.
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
        if (bots::IsPositionOf(m, watched_)) {
            const protocol::PositionMessage position = protocol::ReadPosition(m.Data());
            seen_.push_back({position.x, position.y, NowMs()});
        }
    }
}

void ReadBoth(Walker& walker, Watcher& watcher, uint32_t ms) {
    // The end is checked only between rounds, so a call can run a few milliseconds over.
    constexpr uint32_t kTurnMs = 5;
    const double end = NowMs() + ms;
    while (NowMs() < end) {
        walker.Read(kTurnMs);
        watcher.Read(kTurnMs);
    }
}

// Steps 0 to 5 go right and 6 to 11 left: i = 8 gives 8 / 6 = 1, which is odd, so left.
protocol::Direction ToAndFro(int i) {
    return (i / 6) % 2 == 0 ? protocol::Direction::Right : protocol::Direction::Left;
}

namespace {

// Every "ChatacterID:<id> wWorldBlockX:<x> wWorldBlockY:<y>" line, in order.
template <typename F>
void ForEachStepLine(const std::string& output, uint16_t characterId, F f) {
    const std::string head = "ChatacterID:" + std::to_string(characterId) + " wWorldBlockX:";
    for (size_t at = output.find(head); at != std::string::npos;
         at = output.find(head, at + head.size())) {
        if (at != 0 && output[at - 1] != '\n') {
            continue;
        }
        unsigned x = 0;
        unsigned y = 0;
        // Output may end in the middle of a line; without both numbers it is not counted.
        if (std::sscanf(output.c_str() + at + head.size(), "%u wWorldBlockY:%u", &x, &y) == 2) {
            f(static_cast<uint16_t>(x), static_cast<uint16_t>(y));
        }
    }
}

}  // namespace

bool LastServerCell(const std::string& output, uint16_t characterId, uint16_t& x, uint16_t& y) {
    bool found = false;
    // Each match overwrites the one before, so the last line wins; without a match x and y keep
    // their values.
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
    // Steps before next are settled, matched or passed over. With steps to cells A, B, A sent at
    // 100, 360 and 620 ms and A seen at 180 and 700, the first sighting takes step 0 and the
    // second passes over B to step 2: 80 ms each. A sighting that fits no step leaves next alone.
    size_t next = 0;
    const std::vector<Walker::Step>& steps = walker.Steps();
    for (const Watcher::Sighting& seen : watcher.Sightings()) {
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
    // The nearest rank, without interpolation: for 40 values, q = 0.99 gives 38.61, so index 39,
    // the largest.
    const auto index = static_cast<size_t>(std::lround(q * static_cast<double>(values.size() - 1)));
    return values[std::min(index, values.size() - 1)];
}

}  // namespace netlab
