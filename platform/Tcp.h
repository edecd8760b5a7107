#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/IpAddress.h"

namespace platform {

// What a readiness poll found.
enum class Readiness { NotReady, Ready, Failed };

// Why the last Receive or Send of a socket failed.
enum class TcpFailure {
    None,
    // The peer reset the connection, or it is gone (a send after its reset).
    Reset,
    // The peer stopped answering: keep-alive probes or data unacknowledged.
    TimedOut,
    // A send waited out its time-out without handing over a byte.
    Stalled,
    Other,
};

// One TCP stream socket (IPv4 or IPv6), owned: closed when the object goes. Sending
// to a peer that has gone away reports an error and never raises a signal.
class TcpSocket {
  public:
    TcpSocket() = default;
    explicit TcpSocket(int descriptor) : descriptor_(descriptor) {}
    ~TcpSocket();
    TcpSocket(TcpSocket&& other) noexcept;
    TcpSocket& operator=(TcpSocket&& other) noexcept;
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    bool IsValid() const { return descriptor_ >= 0; }

    // Waits at most timeoutMs (0: a pure poll) for bytes or an end of stream.
    Readiness PollReadable(uint32_t timeoutMs) const;
    // One read of at most length bytes: the count (0 when the peer closed its
    // side), or a negative value on error.
    long Receive(void* buffer, size_t length);
    // One write: the count accepted, or a negative value on error.
    long Send(const void* bytes, size_t length);
    // What made the last failed Receive or Send fail.
    TcpFailure LastFailure() const { return lastFailure_; }
    void ShutdownBoth();
    void Close();

    // The address and port of the peer; false when it has none (a socket of
    // a pair inside this process) or the socket is closed.
    bool Peer(IpAddress& address, uint16_t& port) const;

    // Makes a peer that stops reading, or vanishes without a word, end the
    // connection instead of holding a thread for ever: a send that cannot
    // hand over a single byte for sendTimeoutMs fails, and keep-alive probes
    // and unacknowledged data make the connection fail after about
    // deadPeerMs of silence from the peer.
    void WatchPeer(uint32_t sendTimeoutMs, uint32_t deadPeerMs);
    // The keep-alive half of WatchPeer: a link that dies without a word (a
    // partition, the peer's host gone) fails the connection after about
    // deadLinkMs, whether data waits to be sent or not: probes from half of
    // that time of silence on, and data left unacknowledged for that long,
    // end it. A link that comes back sooner loses nothing, and carries what
    // waited within a few seconds of its return.
    void DetectDeadLink(uint32_t deadLinkMs);

    // The system's descriptor, for the platform's own waiting primitives and
    // for log lines.
    int Descriptor() const { return descriptor_; }

  private:
    void NoteFailure(int error);

    int descriptor_ = -1;
    TcpFailure lastFailure_ = TcpFailure::None;
};

// A listening TCP socket on every local address, IPv6 and IPv4 alike (one
// dual-stack socket: an IPv4 peer's address comes as ::ffff:a.b.c.d, which
// IpAddress holds as IPv4); IPv4 alone on a system without IPv6, and on
// Windows, where only the client's tests listen. Address reuse is on, so a
// restarted server binds its port at once.
class TcpListener {
  public:
    TcpListener() = default;
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    // The longest queue of connections waiting to be accepted that the
    // system allows (SOMAXCONN); the system caps a larger backlog at its own
    // setting (net.core.somaxconn).
    static int MaxBacklog();

    // Port 0 picks a free port (see Port). Up to `backlog` connections wait
    // for their accept; the system refuses or drops the ones beyond.
    bool Listen(uint16_t port, int backlog);
    bool IsListening() const { return socket_.IsValid(); }
    uint16_t Port() const;
    Readiness PollAcceptable(uint32_t timeoutMs) const { return socket_.PollReadable(timeoutMs); }
    // An invalid socket when nothing could be accepted. When the process is
    // out of descriptors the waiting connection is accepted on a descriptor
    // held in reserve for this and closed at once, so the peer is refused
    // instead of waiting in the queue, and the queue does not stay readable.
    // An accepted socket sends each write at once (no coalescing delay).
    TcpSocket Accept();
    void Close() {
        socket_.Close();
        reserve_.Close();
    }
    int Descriptor() const { return socket_.Descriptor(); }

  private:
    TcpSocket socket_;
    TcpSocket reserve_;
};

enum class ConnectOutcome { Connected, Failed, TimedOut };

// Two stream sockets joined to each other inside this process, for feeding a
// connection object bytes without a network. False when none could be made.
bool ConnectedPair(TcpSocket& first, TcpSocket& second);

// Resolves host (a name, a dotted IPv4 address or an IPv6 address) and
// connects to port, all within timeoutMs: name resolution runs on a worker
// that is left behind, never killed, when it does not answer in time.
ConnectOutcome ConnectTcp(const std::string& host, uint16_t port, uint32_t timeoutMs,
                          TcpSocket& connected);

}  // namespace platform
