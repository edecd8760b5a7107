#pragma once

#include <cstdint>

namespace client {

// When the client connects again after losing the link it played on, and
// when it gives up: the decisions alone, on a clock the caller reads, so
// that no socket is needed to test them. A link lost without the player
// asking (the dead-link limit, a reset, the server's close) is tried again
// at once, then after 0.5, 1 and 2 s, then every 2 s, each delay counted
// from the end of the attempt before, until a connection's record arrives
// or 2 minutes have passed since the loss. A server that turned the player
// away on purpose (a refusal) is not tried again.
class ReconnectSchedule {
  public:
    static constexpr uint32_t kGiveUpMs = 120000;
    // The pauses after the first failed attempts; every later one is the
    // last of them.
    static constexpr uint32_t kFirstDelaysMs[] = {500, 1000, 2000};

    enum class Action {
        Wait,     // nothing to do this frame
        Connect,  // start an attempt now
        GiveUp,   // tell the player the connection is lost, and end
    };

    // Tests give up sooner.
    explicit ReconnectSchedule(uint32_t giveUpMs = kGiveUpMs) : giveUpMs_(giveUpMs) {}

    // Playing on a link; not reconnecting.
    bool IsLinked() const { return state_ == State::Linked; }
    // Whether a lost link is news: the link played on, or the one an
    // attempt made that has not brought the record yet.
    bool WatchesLink() const { return state_ == State::Linked || state_ == State::AwaitingRecord; }
    // A connection is made and its record is awaited.
    bool AwaitsRecord() const { return state_ == State::AwaitingRecord; }

    // The link is lost; `refused`: the server turned the player away. A
    // link an attempt made that dies before its record counts as a failed
    // attempt.
    void OnLinkLost(uint32_t nowMs, bool refused);
    // What to do now; Connect starts the attempt it asks for.
    Action Poll(uint32_t nowMs);
    // The attempt started by the last Connect ended without a connection.
    void OnConnectFailed(uint32_t nowMs);
    // It made a connection; the game waits for its record.
    void OnConnected();
    // The record came: playing again on the new link.
    void OnRecord();

  private:
    enum class State { Linked, Waiting, Connecting, AwaitingRecord, GaveUp };

    void ScheduleNext(uint32_t nowMs);

    uint32_t giveUpMs_;
    State state_ = State::Linked;
    uint32_t lostAtMs_ = 0;
    uint32_t nextAttemptMs_ = 0;
    // Attempts that have failed since the loss.
    uint32_t failures_ = 0;
};

}  // namespace client
