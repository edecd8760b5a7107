/*
 * Decides when to reconnect, as a state machine driven by the caller's clock. A loss moves Linked
 * to Waiting, Poll moves on to Connecting when an attempt is due, and OnConnected and OnRecord
 * lead back to Linked through AwaitingRecord. A failed attempt returns to Waiting by ScheduleNext,
 * and GaveUp is never left.
 */
#include "client/app/ReconnectSchedule.h"

#include <iterator>

namespace client {

void ReconnectSchedule::OnLinkLost(uint32_t nowMs, bool refused) {
    if (refused || state_ == State::GaveUp) {
        state_ = State::GaveUp;
        return;
    }
    // lostAtMs_ and failures_ stay, so links that die early neither extend the time limit nor
    // restart the delays.
    if (state_ == State::AwaitingRecord) {
        ScheduleNext(nowMs);
        return;
    }
    if (state_ != State::Linked) {
        return;
    }
    state_ = State::Waiting;
    lostAtMs_ = nowMs;
    nextAttemptMs_ = nowMs;
    failures_ = 0;
}

ReconnectSchedule::Action ReconnectSchedule::Poll(uint32_t nowMs) {
    switch (state_) {
        case State::Linked:
        case State::Connecting:
        case State::AwaitingRecord:
            return Action::Wait;
        case State::GaveUp:
            return Action::GiveUp;
        case State::Waiting:
            break;
    }
    // Unsigned subtraction holds across the clock's wrap: lost at 4294967000 and now at 704 gives
    // 1000 ms.
    if (nowMs - lostAtMs_ >= giveUpMs_) {
        state_ = State::GaveUp;
        return Action::GiveUp;
    }
    // The millisecond clock wraps: the difference is negative while the
    // attempt's time lies ahead.
    if (static_cast<int32_t>(nowMs - nextAttemptMs_) < 0) {
        return Action::Wait;
    }
    state_ = State::Connecting;
    return Action::Connect;
}

void ReconnectSchedule::OnConnectFailed(uint32_t nowMs) {
    if (state_ == State::Connecting) {
        ScheduleNext(nowMs);
    }
}

void ReconnectSchedule::OnConnected() {
    if (state_ == State::Connecting) {
        state_ = State::AwaitingRecord;
    }
}

void ReconnectSchedule::OnRecord() {
    if (state_ == State::AwaitingRecord) {
        state_ = State::Linked;
    }
}

void ReconnectSchedule::ScheduleNext(uint32_t nowMs) {
    const uint32_t last = std::size(kFirstDelaysMs) - 1;
    // With failures_ at 0, 1, 2 and 3 the delays are 500, 1000, 2000 and 2000 ms.
    nextAttemptMs_ = nowMs + kFirstDelaysMs[failures_ < last ? failures_ : last];
    ++failures_;
    state_ = State::Waiting;
}

}  // namespace client
