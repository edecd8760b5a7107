#pragma once

#include <cstdint>

#include "platform/Tcp.h"
#include "protocol/Messages.h"
#include "server/net/TrafficCounts.h"

namespace net {

// How a connection ended, as far as the connection saw it.
enum class ConnectionEnd {
    Open,      // not ended (or ended by the server's stop)
    Orderly,   // the peer closed its side
    Reset,     // the peer reset the connection
    Stalled,   // the peer stopped reading: a send got nothing out for kSendStallMs
    DeadPeer,  // the peer fell silent: keep-alive probes or data unacknowledged
    Flooding,  // the peer sent far more requests than any player could
};

// One player's connection: owns the socket, receives into a fixed buffer
// without blocking, cuts the bytes into messages, and sends whole messages.
// It knows nothing of what a message says: the server's messages are written
// by MessageWriter, and the requests read by the client thread.
// Used by the player's own client thread, and by the accept thread in two
// ways that need no lock: it may Shutdown the socket to wake that thread (a
// system call on a descriptor that stays open until the object goes), and it
// reads the traffic counts (atomic, see TrafficCounts). Created and
// destroyed by the accept thread before the client thread starts and after
// it has ended.
class GwaSocketInfo {
  public:
    // A player whose program stops reading is given up once a send has not
    // got a single byte out for this long; one that vanished without a word
    // (keep-alive probes unanswered, data unacknowledged) after about kDeadPeerMs.
    static constexpr uint32_t kSendStallMs = 10000;
    static constexpr uint32_t kDeadPeerMs = 30000;

    // deadPeerMs: how long a peer may stay silent before it is taken for gone.
    explicit GwaSocketInfo(platform::TcpSocket socket, uint32_t deadPeerMs = kDeadPeerMs);
    virtual ~GwaSocketInfo();
    GwaSocketInfo(const GwaSocketInfo&) = delete;
    GwaSocketInfo& operator=(const GwaSocketInfo&) = delete;

    // One poll without waiting and at most one read into the room left.
    // False when nothing was readable, and when the connection has ended:
    // a read error, or the peer's orderly close (readable, yet no bytes).
    bool Receive();
    bool IsAlive() const { return alive_; }
    // Why the connection ended; Open while it is alive.
    ConnectionEnd End() const { return end_; }
    // Counted as messages are taken out (Extract) and sent (Send).
    const TrafficCounts& Traffic() const { return traffic_; }

    // Takes out the next complete message, type byte included, into message
    // (kMaxMessageLength bytes) and gives its type. False when none is
    // complete; bad framing empties the buffer.
    bool Extract(uint8_t* message, uint8_t& type);
    // How many times bad framing has emptied the buffer since the last call.
    uint32_t TakeDropCount();
    // The peer sent more than any player could: the connection has ended.
    void EndForFlooding() { Ended(ConnectionEnd::Flooding); }

    // Sends the whole message. A failed send drops the rest of the message
    // and marks the connection as ended (the peer is gone).
    void Send(const uint8_t* bytes, uint16_t length);

    // From HoldSends to Flush, Send only appends whole messages to an output
    // buffer (sending it first when full); Flush sends what is held in one
    // write, in order. A pass's news to a player thus costs one system call
    // and one segment instead of one per message.
    void HoldSends() { holding_ = true; }
    void Flush();

    // Shuts the connection down in both directions and closes it. Blocked
    // calls on the socket return at once.
    void Destroy();

    // Gives the socket up, unclosed, for another connection's thread to go
    // on with (a takeover); what was received and not taken is dropped, and
    // this connection counts as ended.
    platform::TcpSocket Release();
    // Closes this connection and goes on with `socket` (another connection's,
    // set up as this one was) from a fresh start; the traffic counts go on.
    void Replace(platform::TcpSocket socket);

    // Shuts both directions down without closing, so that a thread blocked on
    // the socket wakes up; the socket stays owned until Destroy.
    void Shutdown() { socket_.ShutdownBoth(); }

    // For waiting on the socket together with other events.
    const platform::TcpSocket& Socket() const { return socket_; }

    // Read and end positions, for tests and diagnostics.
    uint16_t StartPoint() const { return GwSi_wStartPoint; }
    uint16_t EndPoint() const { return GwSi_wEndPoint; }
    const uint8_t* ReadBuffer() const { return GwSi_ReadBuffer; }

  private:
    static constexpr uint16_t kOutBufferSize = 4096;

    void SendNow(const uint8_t* bytes, uint16_t length);
    // Marks the connection as ended, for the first reason found.
    void Ended(ConnectionEnd why);
    void EndedByFailure();

    platform::TcpSocket socket_;
    uint8_t GwSi_ReadBuffer[protocol::kReceiveBufferSize];
    uint16_t GwSi_wStartPoint = 0;
    uint16_t GwSi_wEndPoint = 0;
    bool alive_ = true;
    uint32_t drops_ = 0;
    ConnectionEnd end_ = ConnectionEnd::Open;
    TrafficCounts traffic_;
    bool holding_ = false;
    uint16_t outLength_ = 0;
    uint8_t outBuffer_[kOutBufferSize];
};

}  // namespace net
