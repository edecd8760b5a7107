#include "server/net/GwaSocketInfo.h"

#include <cstring>

#include "platform/Clock.h"
#include "platform/Console.h"
#include "protocol/Framing.h"
#include "server/ConsoleText.h"

namespace net {

GwaSocketInfo::GwaSocketInfo(platform::TcpSocket socket, uint32_t deadPeerMs)
    : socket_(std::move(socket)) {
    socket_.WatchPeer(kSendStallMs, deadPeerMs);
}

GwaSocketInfo::~GwaSocketInfo() {
    Destroy();
}

bool GwaSocketInfo::Receive() {
    if (socket_.PollReadable(0) != platform::Readiness::Ready) {
        return false;
    }
    const long count = socket_.Receive(GwSi_ReadBuffer + GwSi_wEndPoint,
                                       protocol::kReceiveBufferSize - GwSi_wEndPoint);
    // Readable with no bytes is the peer's orderly close, unless there was
    // no room to read into: that connection is over as much as one that failed.
    if (count < 0) {
        EndedByFailure();
        return false;
    }
    if (count == 0 && GwSi_wEndPoint < protocol::kReceiveBufferSize) {
        Ended(ConnectionEnd::Orderly);
        return false;
    }
    GwSi_wEndPoint = static_cast<uint16_t>(GwSi_wEndPoint + count);
    return true;
}

bool GwaSocketInfo::Extract(uint8_t* message, uint8_t& type) {
    protocol::Frame frame =
        protocol::TakeMessage(GwSi_ReadBuffer, GwSi_wStartPoint, GwSi_wEndPoint, message);
    // A refused message is left marked for the next attempt to drop. That
    // attempt is made now: made only with the next bytes, it would drop
    // them too, and a request sent well after the bad one would be lost.
    while (frame.outcome == protocol::FrameOutcome::Refused) {
        frame = protocol::TakeMessage(GwSi_ReadBuffer, GwSi_wStartPoint, GwSi_wEndPoint, message);
    }
    switch (frame.outcome) {
        case protocol::FrameOutcome::Taken:
            platform::ConsolePrint(console::kMessageReceived, frame.type, frame.length);
            type = frame.type;
            traffic_.CountReceived(type);
            return true;
        case protocol::FrameOutcome::Discarded:
            ++drops_;
            platform::ConsolePrint(console::kBufferCleared, GwSi_ReadBuffer[GwSi_wStartPoint]);
            return false;
        case protocol::FrameOutcome::Incomplete:
            protocol::MovePendingToFront(GwSi_ReadBuffer, GwSi_wStartPoint, GwSi_wEndPoint);
            return false;
        case protocol::FrameOutcome::Drained:
        case protocol::FrameOutcome::Refused:  // not left by the loop above
            return false;
    }
    return false;
}

uint32_t GwaSocketInfo::TakeDropCount() {
    const uint32_t count = drops_;
    drops_ = 0;
    return count;
}

void GwaSocketInfo::Send(const uint8_t* bytes, uint16_t length) {
    // Every call is one whole message, its type first.
    traffic_.CountSent(bytes[0]);
    if (!holding_) {
        SendNow(bytes, length);
        return;
    }
    if (outLength_ + length > kOutBufferSize) {
        SendNow(outBuffer_, outLength_);
        outLength_ = 0;
    }
    std::memcpy(outBuffer_ + outLength_, bytes, length);
    outLength_ = static_cast<uint16_t>(outLength_ + length);
}

void GwaSocketInfo::Flush() {
    holding_ = false;
    if (outLength_ > 0) {
        SendNow(outBuffer_, outLength_);
        outLength_ = 0;
    }
}

void GwaSocketInfo::SendNow(const uint8_t* bytes, uint16_t length) {
    uint16_t sent = 0;
    while (sent < length) {
        const uint32_t before = platform::NowMs();
        const long count = socket_.Send(bytes + sent, length - sent);
        // A send that waited out its whole time-out got a few bytes out at
        // most: the peer has stopped reading. Shut down, so that the pass's
        // further sends fail at once instead of each waiting again.
        if (count <= 0 || (count < length - sent && platform::NowMs() - before >= kSendStallMs)) {
            if (count < 0) {
                EndedByFailure();
            } else {
                Ended(ConnectionEnd::Stalled);
            }
            socket_.ShutdownBoth();
            return;
        }
        sent = static_cast<uint16_t>(sent + count);
    }
}

void GwaSocketInfo::Ended(ConnectionEnd why) {
    alive_ = false;
    if (end_ == ConnectionEnd::Open) {
        end_ = why;
    }
}

void GwaSocketInfo::EndedByFailure() {
    switch (socket_.LastFailure()) {
        case platform::TcpFailure::TimedOut:
            Ended(ConnectionEnd::DeadPeer);
            break;
        case platform::TcpFailure::Stalled:
            Ended(ConnectionEnd::Stalled);
            break;
        default:
            Ended(ConnectionEnd::Reset);
            break;
    }
}

platform::TcpSocket GwaSocketInfo::Release() {
    alive_ = false;
    GwSi_wStartPoint = GwSi_wEndPoint = 0;
    outLength_ = 0;
    holding_ = false;
    return std::move(socket_);
}

void GwaSocketInfo::Replace(platform::TcpSocket socket) {
    Destroy();
    socket_ = std::move(socket);
    GwSi_wStartPoint = GwSi_wEndPoint = 0;
    alive_ = true;
    drops_ = 0;
    end_ = ConnectionEnd::Open;
    holding_ = false;
    outLength_ = 0;
}

void GwaSocketInfo::Destroy() {
    // Data already queued still goes out after close; waiting here first
    // would only hold up the caller.
    socket_.ShutdownBoth();
    socket_.Close();
}

}  // namespace net
