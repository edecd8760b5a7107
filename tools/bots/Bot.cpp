/*
 * Plays the client's side of a connection over one blocking-style socket. Bytes received gather in
 * pending_, TakePending cuts whole messages from its front, and Next ties the two together; the
 * waits in ReadRecord, Collect, WaitFor and Sync are loops over Next. Requests are built in a
 * local buffer and leave through Send. A connection begins with Open and then ReadRecord, which
 * answers the challenge and stores the record whose id the later requests use. linkLost_ and
 * framingFailed_ tell why reading stopped, and Open resets both.
 */
#include "tools/bots/Bot.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

#include "platform/Thread.h"
#include "protocol/Framing.h"

namespace bots {
namespace {

using Clock = std::chrono::steady_clock;

// A deadline already passed gives 0, since a negative count cast to unsigned would turn -1 ms into
// a wait of 4294967295 ms. Fractions are cut off, so 0.9 ms left also gives 0.
uint32_t MsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<uint32_t>(std::max<long long>(0, left.count()));
}

}  // namespace

bool Bot::Connect(const std::string& host, uint16_t port, uint32_t timeoutMs) {
    // One deadline covers both halves: if Open takes 2000 of 5000 ms, ReadRecord gets the
    // remaining 3000.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    return Open(host, port, timeoutMs) && ReadRecord(MsLeft(deadline));
}

bool Bot::Open(const std::string& host, uint16_t port, uint32_t timeoutMs) {
    socket_.Close();
    // Bytes of the last connection would otherwise be framed as the start of this one. The record
    // and the challenge bytes are not cleared, so Id() keeps its old value until a new record is
    // read.
    pending_.clear();
    framingFailed_ = false;
    challenged_ = false;
    refusalCode_ = 0;
    refusalText_.clear();
    linkLost_ =
        platform::ConnectTcp(host, port, timeoutMs, socket_) != platform::ConnectOutcome::Connected;
    if (!linkLost_ && deadLinkMs_ != 0) {
        socket_.DetectDeadLink(deadLinkMs_);
    }
    return !linkLost_;
}

void Bot::AnswerKeyed(const protocol::KeyPair& key, const std::string& name) {
    protocol::InitKeys();
    answer_ = Answer::Keyed;
    // The key is kept by address and read when the challenge comes, while the name is copied.
    key_ = &key;
    name_ = name;
}

bool Bot::ReadRecord(uint32_t timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    Message message;
    // The time left is worked out anew for each message, so a challenge does not extend the wait
    // for the record.
    while (Next(message, MsLeft(deadline))) {
        switch (message.Type()) {
            case protocol::RC_KEY_CHALLENGE:
                // The challenge is stored before it is answered, because ProveKey signs what
                // challenge_ holds.
                std::memcpy(challenge_.data(), protocol::ReadKeyChallenge(message.Data()).challenge,
                            challenge_.size());
                challenged_ = true;
                if (!AnswerChallenge()) {
                    return false;
                }
                // Leaves the switch but not the loop: the next message should be the record or a
                // refusal.
                break;
            case protocol::RC_REFUSAL: {
                const protocol::RefusalMessage refusal = protocol::ReadRefusal(message.Data());
                refusalCode_ = refusal.code;
                refusalText_.assign(refusal.text, refusal.length);
                return false;
            }
            case protocol::RC_RECV_MYCHARACTER:
                record_ = protocol::ReadRecord(message.Data());
                return true;
            default:
                return false;
        }
    }
    return false;
}

bool Bot::AnswerChallenge() {
    switch (answer_) {
        case Answer::Guest: {
            protocol::KeyProofMessage guest{};
            guest.mode = protocol::kProofGuest;
            return SendProof(guest);
        }
        case Answer::Keyed:
            return ProveKey(*key_, name_);
        case Answer::Nothing:
            break;
    }
    // Sending nothing counts as success, so that ReadRecord goes on waiting for what the server
    // does with a silent client.
    return true;
}

bool Bot::ProveKey(const protocol::KeyPair& key, const std::string& name) {
    return SendProof(protocol::MakeKeyProof(key, challenge_, name));
}

bool Bot::SendProof(const protocol::KeyProofMessage& proof) {
    uint8_t m[protocol::kMaxMessageLength];
    // The writer returns the message's length, so the two pointers span just the bytes written,
    // and the braces build the vector from that range. The other requests below are made the same
    // way.
    return Send({m, m + protocol::WriteKeyProof(m, proof)});
}

bool Bot::Send(const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    // The socket may take part of the bytes at a time: if 10 of 25 go out, the next call starts at
    // offset 10. No bytes at all means success without touching the socket.
    while (sent < bytes.size()) {
        const long count = socket_.Send(bytes.data() + sent, bytes.size() - sent);
        if (count <= 0) {
            linkLost_ = true;
            return false;
        }
        sent += static_cast<size_t>(count);
    }
    return true;
}

bool Bot::SendConfig(uint8_t requestCode) {
    uint8_t m[protocol::kMaxMessageLength];
    return Send({m, m + protocol::WriteSendConfig(m, requestCode)});
}

bool Bot::AttackTo(uint16_t targetId) {
    uint8_t m[protocol::kMaxMessageLength];
    return Send({m, m + protocol::WriteSendAttackTo(m, Id(), targetId)});
}

bool Bot::Chat(const std::string& text) {
    uint8_t m[protocol::kMaxMessageLength];
    return Send({m, m + protocol::WriteSendChat(m, text.data(), text.size())});
}

bool Bot::WatchStatus(uint16_t characterId, uint8_t watch) {
    uint8_t m[protocol::kMaxMessageLength];
    return Send({m, m + protocol::WriteWatchStatus(m, characterId, watch)});
}

bool Bot::AskName(uint16_t characterId) {
    uint8_t m[protocol::kMaxMessageLength];
    return Send({m, m + protocol::WriteAskName(m, characterId)});
}

bool Bot::SendMyName(const std::string& name) {
    uint8_t m[protocol::kMaxMessageLength];
    return Send({m, m + protocol::WriteSendMyName(m, name.data(), name.size())});
}

bool Bot::Step(protocol::Direction direction) {
    uint8_t m[protocol::kMaxMessageLength];
    return Send({m, m + protocol::WriteStep(m, direction)});
}

// Takes one whole message off the front of pending_ and leaves the rest in place. False means
// either that more bytes are needed or that framing has failed; Next tells them apart by
// framingFailed_.
bool Bot::TakePending(Message& out) {
    if (pending_.empty() || framingFailed_) {
        return false;
    }
    if (!protocol::IsMessageType(pending_[0])) {
        // With an unknown type there is no length to skip by, so the stream cannot be picked up
        // again. The flag stays set until the next Open.
        framingFailed_ = true;
        return false;
    }
    // Capped because the length is passed in 16 bits: 65536 bytes held would otherwise wrap to 0
    // and look like an empty buffer.
    const auto available = static_cast<uint16_t>(std::min<size_t>(pending_.size(), UINT16_MAX));
    const uint16_t length = protocol::FramedLength(pending_.data(), available);
    // The message is not complete yet; its bytes stay for the next receive to add to.
    if (length == 0 || length > pending_.size()) {
        return false;
    }
    out.bytes.assign(pending_.begin(), pending_.begin() + length);
    pending_.erase(pending_.begin(), pending_.begin() + length);
    return true;
}

bool Bot::Next(Message& out, uint32_t timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Buffered messages go first, since one receive may have brought several. They are given
        // even with a time-out of 0 or after the link has ended.
        if (TakePending(out)) {
            return true;
        }
        if (framingFailed_) {
            return false;
        }
        const platform::Readiness readiness = socket_.PollReadable(MsLeft(deadline));
        if (readiness != platform::Readiness::Ready) {
            // A time-out also ends the wait here but leaves the link marked as alive.
            linkLost_ = readiness == platform::Readiness::Failed;
            return false;
        }
        uint8_t chunk[4096];
        const long count = socket_.Receive(chunk, sizeof chunk);
        if (count <= 0) {
            linkLost_ = true;
            return false;
        }
        pending_.insert(pending_.end(), chunk, chunk + count);
    }
}

std::vector<Message> Bot::Collect(uint32_t quietMs) {
    std::vector<Message> messages;
    Message message;
    // The quiet time starts again with each whole message, so a server that keeps talking keeps
    // this going without an overall limit.
    while (Next(message, quietMs)) {
        messages.push_back(message);
    }
    return messages;
}

bool Bot::WaitFor(const Wanted& wanted, Message& found, std::vector<Message>* before,
                  uint32_t timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    Message message;
    while (Next(message, MsLeft(deadline))) {
        if (wanted(message)) {
            // Messages behind this one stay in pending_ for the next read.
            found = message;
            return true;
        }
        if (before) {
            before->push_back(message);
        }
    }
    return false;
}

// All rounds and the pauses between them share one deadline: 3 rounds sleep twice, 100 ms in all.
// `before` is added to, not cleared, and the name answers themselves are left out. An unread
// answer to an earlier request for the bot's own name would end a round too soon.
bool Bot::Sync(std::vector<Message>& before, int rounds, uint32_t timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (int round = 0; round < rounds; ++round) {
        if (round > 0) {
            platform::SleepMs(kNewsPauseMs);
        }
        if (!AskName(Id())) {
            return false;
        }
        Message message;
        for (;;) {
            if (!Next(message, MsLeft(deadline))) {
                return false;
            }
            if (IsNameOf(message, Id())) {
                break;
            }
            before.push_back(message);
        }
    }
    return true;
}

void Bot::Close() {
    // A socket closed with bytes unread ends with a reset, not in order: what
    // the server sent since the last read (news come once a tick) is read
    // away first.
    uint8_t scratch[4096];
    int reads = 0;
    // At most 64 reads of 4096 bytes, 262144 in all, so that a server that never stops sending
    // cannot hold the bot here.
    while (reads++ < 64 && socket_.PollReadable(0) == platform::Readiness::Ready) {
        if (socket_.Receive(scratch, sizeof scratch) <= 0) {
            break;
        }
    }
    socket_.Close();
    linkLost_ = true;
}

void Bot::Reset(uint32_t timeoutMs) {
    if (AskName(Id())) {
        // Waits until the answer has arrived but does not read it; closing before that could end
        // the stream in order.
        socket_.PollReadable(timeoutMs);
    }
    socket_.Close();
    linkLost_ = true;
}

protocol::KeyPair BotKey(uint32_t seed, uint32_t number) {
    protocol::InitKeys();
    std::array<uint8_t, protocol::kKeySeedLength> bytes{};
    for (size_t i = 0; i < 4; ++i) {
        // Both numbers go in lowest byte first, whatever the machine's byte order: a seed of
        // 0x01020304 gives 04 03 02 01 in bytes 0 to 3, and the number fills bytes 4 to 7.
        bytes[i] = static_cast<uint8_t>(seed >> (8 * i));
        bytes[4 + i] = static_cast<uint8_t>(number >> (8 * i));
    }
    // Apart from any key a player could make at random.
    std::memcpy(bytes.data() + 8, "gwa bot key", 11);
    return protocol::KeyPairFromSeed(bytes);
}

bool IsNameOf(const Message& message, uint16_t characterId) {
    // The type is checked first, so that ReadName is not given a message of another layout.
    return message.Type() == protocol::RC_SEND_CHARACTERNAME &&
           protocol::ReadName(message.Data()).characterId == characterId;
}

bool IsPositionOf(const Message& message, uint16_t characterId) {
    return message.Type() == protocol::RC_POSITION &&
           protocol::ReadPosition(message.Data()).characterId == characterId;
}

std::string NameOf(Bot& asker, uint16_t id) {
    Message answer;
    // Messages that come before the answer are dropped, as no list is passed for them.
    if (!asker.AskName(id) ||
        !asker.WaitFor([&](const Message& m) { return IsNameOf(m, id); }, answer)) {
        return "";
    }
    const protocol::TextMessage name = protocol::ReadName(answer.Data());
    return std::string(name.text, name.length);
}

bool SettleInSight(Bot& mover, Bot& watcher) {
    // The arrival's configuration codes go out in the pass of its position,
    // before the watcher's next request is read.
    Message arrival;
    std::vector<Message> ignored;
    // The order matters: the watcher's round trip starts once the arrival has been read, and a
    // step that fails skips those after it.
    return watcher.WaitFor([&](const Message& m) { return IsPositionOf(m, mover.Id()); },
                           arrival) &&
           watcher.Sync(ignored) && mover.Sync(ignored);
}

}  // namespace bots
