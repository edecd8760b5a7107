#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "protocol/Direction.h"
#include "tools/bots/Bot.h"

namespace netlab {

// The real client's pace, a little slower than one step per 250 ms.
constexpr uint32_t kClientStepMs = 260;

// Milliseconds of a steady clock, for latencies.
double NowMs();

// A bot that walks as the real client does: a step moves it at once, and the
// server's word of where it stands (its own RC_POSITION, the answer to a step
// the server could not take) puts it there, which it acknowledges as the
// client does.
class Walker {
  public:
    struct Step {
        uint16_t x;
        uint16_t y;
        double sentMs;
    };

    explicit Walker(bots::Bot& bot);

    bool Take(protocol::Direction direction);
    // Handles what arrives within ms.
    void Read(uint32_t ms);

    uint16_t X() const { return x_; }
    uint16_t Y() const { return y_; }
    int Corrections() const { return corrections_; }
    const std::vector<Step>& Steps() const { return steps_; }

  private:
    bots::Bot& bot_;
    uint16_t x_;
    uint16_t y_;
    int corrections_ = 0;
    std::vector<Step> steps_;
};

// A bot that stands still and notes where it is told one character is, and
// which others it is told of.
class Watcher {
  public:
    struct Sighting {
        uint16_t x;
        uint16_t y;
        double atMs;
    };

    Watcher(bots::Bot& bot, uint16_t watchedId) : bot_(bot), watched_(watchedId) {}

    void Read(uint32_t ms);

    // Where the watched character was last said to be; (0, 0) before that.
    uint16_t X() const { return seen_.empty() ? 0 : seen_.back().x; }
    uint16_t Y() const { return seen_.empty() ? 0 : seen_.back().y; }
    const std::vector<Sighting>& Sightings() const { return seen_; }
    // Whether it was told the watched character left (the position (0, 0)).
    bool SawLeave() const;
    // The other characters it was told of, itself left out.
    const std::set<uint16_t>& Others() const { return others_; }

  private:
    bots::Bot& bot_;
    uint16_t watched_;
    std::vector<Sighting> seen_;
    std::set<uint16_t> others_;
};

// Both read for ms in all, in turns.
void ReadBoth(Walker& walker, Watcher& watcher, uint32_t ms);

// Connects the bot again after its link was lost, as the real client does:
// at once, then on the client's schedule, until the record of a connection
// comes (true), the server refuses it, or the schedule gives up after
// giveUpMs.
bool Rejoin(bots::Bot& bot, const std::string& host, uint16_t port, uint32_t giveUpMs);

// Back and forth along a row of 7 cells, right first, so that a walker
// starting beside a watcher stays in its sight: the direction of step i.
protocol::Direction ToAndFro(int i);

// The cell the server's console said the character stepped to last; false
// when it has not stepped.
bool LastServerCell(const std::string& output, uint16_t characterId, uint16_t& x, uint16_t& y);
// How many steps the server's console says the character took.
int ServerSteps(const std::string& output, uint16_t characterId);

// Step-to-watcher latencies: each cell the watcher was told of is matched
// with the earliest step not matched yet that went to that cell.
std::vector<double> StepLatencies(const Walker& walker, const Watcher& watcher);

// The q-th quantile (0 to 1) of the values; 0 for none.
double Quantile(std::vector<double> values, double q);

}  // namespace netlab
