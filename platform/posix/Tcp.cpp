/*
 * Carries TCP connections over blocking sockets: it listens, accepts, connects, sends, receives
 * and notices dead peers. A TcpSocket holds one descriptor, with -1 for none, and its calls check
 * for that before touching the system. Callers wait with PollReadable and then call Receive; a
 * failed Receive or Send returns -1 and leaves its cause in lastFailure_. Listen must succeed
 * before Port or Accept is of use. ConnectTcp spends a single deadline on both name lookup and
 * connection, and hands over the socket only once it is connected.
 */
#include "platform/Tcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/NameLookup.h"

#ifndef TCP_RTO_MAX_MS
// Older system headers lack this name. The option is set without checking the result, so a kernel
// that does not know it changes nothing else.
#define TCP_RTO_MAX_MS 44
#endif

namespace platform {
namespace {

constexpr int kRetransmitMaxMs = 5000;

}  // namespace

// Waits up to timeoutMs for something to receive; 0 only looks. NotReady means the time ran out,
// Failed that there is no usable descriptor or poll itself failed.
Readiness TcpSocket::PollReadable(uint32_t timeoutMs) const {
    if (descriptor_ < 0) {
        return Readiness::Failed;
    }
    pollfd entry{descriptor_, POLLIN, 0};
    int result;
    do {
        result = poll(&entry, 1, static_cast<int>(timeoutMs));
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        return Readiness::Failed;
    }
    if (result == 0) {
        return Readiness::NotReady;
    }
    // An error or hang-up is "readable" too: the next Receive reports it.
    return (entry.revents & (POLLIN | POLLERR | POLLHUP)) != 0 ? Readiness::Ready
                                                               : Readiness::Failed;
}

// Returns the bytes received, possibly fewer than length, 0 once the peer has closed its side, or
// -1. On a closed socket the -1 comes without a change to lastFailure_.
long TcpSocket::Receive(void* buffer, size_t length) {
    if (descriptor_ < 0) {
        return -1;
    }
    ssize_t count;
    do {
        count = recv(descriptor_, buffer, length, 0);
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        NoteFailure(errno);
    }
    return static_cast<long>(count);
}

// May take fewer bytes than given, so the caller must go on from the returned count.
long TcpSocket::Send(const void* bytes, size_t length) {
    if (descriptor_ < 0) {
        return -1;
    }
    ssize_t count;
    do {
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE,
        // which by default ends the process. With it the call fails with EPIPE, noted as Reset.
        count = send(descriptor_, bytes, length, MSG_NOSIGNAL);
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        NoteFailure(errno);
    }
    return static_cast<long>(count);
}

void TcpSocket::NoteFailure(int error) {
    switch (error) {
        case ECONNRESET:
        case EPIPE:
            lastFailure_ = TcpFailure::Reset;
            break;
        // Keep-alive probes left unanswered, or data unacknowledged for too long, end the
        // connection with this error; DetectDeadLink sets those times.
        case ETIMEDOUT:
            lastFailure_ = TcpFailure::TimedOut;
            break;
        // On a blocking socket this means that a time limit ran out, such as the send time-out
        // from WatchPeer: the peer is not taking data, but the connection still stands.
        case EAGAIN:
            lastFailure_ = TcpFailure::Stalled;
            break;
        default:
            lastFailure_ = TcpFailure::Other;
            break;
    }
}

// Ends traffic both ways but keeps the descriptor, so a thread blocked in Receive wakes up while
// the number cannot yet be reused. Close is still needed to release it.
void TcpSocket::ShutdownBoth() {
    if (descriptor_ >= 0) {
        shutdown(descriptor_, SHUT_RDWR);
    }
}

void TcpSocket::Close() {
    if (descriptor_ >= 0) {
        close(descriptor_);
        // The system may give the same number to the next file opened, so forgetting it keeps a
        // second Close from closing something else.
        descriptor_ = -1;
    }
}

// Writes address and port only on success. It returns false for a socket of another family, such
// as those from ConnectedPair.
bool TcpSocket::Peer(IpAddress& address, uint16_t& port) const {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (descriptor_ < 0 ||
        getpeername(descriptor_, reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
        return false;
    }
    if (peer.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(peer);
        address = IpAddress::FromV4(ntohl(v4.sin_addr.s_addr));
        port = ntohs(v4.sin_port);
        return true;
    }
    // IPv4 peers of a dual-stack listener come this way too, as mapped addresses, and their
    // sixteen bytes are copied unchanged.
    if (peer.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(peer);
        std::memcpy(address.bytes.data(), v6.sin6_addr.s6_addr, address.bytes.size());
        port = ntohs(v6.sin6_port);
        return true;
    }
    return false;
}

void TcpSocket::WatchPeer(uint32_t sendTimeoutMs, uint32_t deadPeerMs) {
    if (descriptor_ < 0) {
        return;
    }
    // Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 µs. A time of
    // 0 would mean no limit.
    const timeval sendTimeout{static_cast<time_t>(sendTimeoutMs / 1000),
                              static_cast<suseconds_t>(sendTimeoutMs % 1000 * 1000)};
    setsockopt(descriptor_, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
    DetectDeadLink(deadPeerMs);
}

void TcpSocket::DetectDeadLink(uint32_t deadLinkMs) {
    if (descriptor_ < 0) {
        return;
    }
    // Half of the time in silence before the first probe, then six probes
    // over the other half; data left unacknowledged fails in the same time.
    const int on = 1;
    // The keep-alive options take whole seconds and refuse 0, hence the minimum of 1 here and
    // below. For 60000 ms this gives 30 s of silence, then six probes 5 s apart, 60 s in all.
    const int idleSeconds = std::max<int>(1, static_cast<int>(deadLinkMs / 2000));
    const int probes = 6;
    const int intervalSeconds = std::max(1, idleSeconds / probes);
    const unsigned userTimeoutMs = deadLinkMs;
    setsockopt(descriptor_, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(descriptor_, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds);
    setsockopt(descriptor_, IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds, sizeof intervalSeconds);
    setsockopt(descriptor_, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    // Keep-alive covers an idle connection; this limit covers one with sent data still
    // unacknowledged.
    setsockopt(descriptor_, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeoutMs, sizeof userTimeoutMs);
    // Retransmissions at most this far apart, so that a link that comes back
    // carries the held bytes within seconds, not after a back-off of up to
    // two minutes. Systems before Linux 6.15 refuse the option and keep the
    // long back-off.
    const int retransmitMaxMs = kRetransmitMaxMs;
    setsockopt(descriptor_, IPPROTO_TCP, TCP_RTO_MAX_MS, &retransmitMaxMs, sizeof retransmitMaxMs);
}

int TcpListener::MaxBacklog() {
    return SOMAXCONN;
}

namespace {

// A listening socket on every local address: IPv6 and IPv4 on one socket
// (dual stack, IPv4 peers seen as ::ffff:a.b.c.d), or IPv4 alone on a system
// without IPv6.
TcpSocket ListenOnEveryAddress(bool v6, uint16_t port, int backlog) {
    TcpSocket candidate(socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!candidate.IsValid()) {
        return candidate;
    }
    const int on = 1;
    const int off = 0;
    // Lets a restarted server bind its port again while old connections linger in TIME_WAIT.
    setsockopt(candidate.Descriptor(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_storage address{};
    socklen_t length = 0;
    if (v6) {
        // The system's default may be IPv6 only, so dual stack is asked for explicitly, and before
        // bind, after which it can no longer be changed.
        setsockopt(candidate.Descriptor(), IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        auto& any = reinterpret_cast<sockaddr_in6&>(address);
        any.sin6_family = AF_INET6;
        any.sin6_addr = in6addr_any;
        any.sin6_port = htons(port);
        length = sizeof any;
    } else {
        auto& any = reinterpret_cast<sockaddr_in&>(address);
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(INADDR_ANY);
        any.sin_port = htons(port);
        length = sizeof any;
    }
    if (bind(candidate.Descriptor(), reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        listen(candidate.Descriptor(), backlog) != 0) {
        candidate.Close();
    }
    return candidate;
}

}  // namespace

bool TcpListener::Listen(uint16_t port, int backlog) {
    TcpSocket candidate = ListenOnEveryAddress(true, port, backlog);
    // Only a lack of IPv6 leads to the IPv4 attempt. A port already in use gives EADDRINUSE and
    // fails at once.
    if (!candidate.IsValid() && (errno == EAFNOSUPPORT || errno == EADDRNOTAVAIL)) {
        candidate = ListenOnEveryAddress(false, port, backlog);
    }
    if (!candidate.IsValid()) {
        return false;
    }
    // The listener takes the new socket only when it is already listening, so a failed Listen
    // leaves the former one in place.
    socket_ = std::move(candidate);
    return true;
}

// Asks the system for the bound port, which tells the real number after Listen(0), where the
// system picks a free one. Returns 0 on failure.
uint16_t TcpListener::Port() const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(socket_.Descriptor(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    return address.ss_family == AF_INET6
               ? ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port)
               : ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

TcpSocket TcpListener::Accept() {
    // Holds one spare descriptor, to be given up when the process has no others left. It is opened
    // again here if an earlier attempt failed.
    if (!reserve_.IsValid()) {
        reserve_ = TcpSocket(open("/dev/null", O_RDONLY | O_CLOEXEC));
    }
    int descriptor;
    do {
        descriptor = accept4(socket_.Descriptor(), nullptr, nullptr, SOCK_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    // With no descriptor free, the waiting connection would stay queued and the listener would
    // keep polling as readable. Giving up the spare makes room to accept that connection and close
    // it at once; then the spare is taken again. The caller gets a socket holding -1.
    if (descriptor < 0 && (errno == EMFILE || errno == ENFILE) && reserve_.IsValid()) {
        reserve_.Close();
        TcpSocket refused(accept4(socket_.Descriptor(), nullptr, nullptr, SOCK_CLOEXEC));
        refused.Close();
        reserve_ = TcpSocket(open("/dev/null", O_RDONLY | O_CLOEXEC));
    }
    if (descriptor >= 0) {
        // Every message is built whole and sent at once; it should leave at
        // once too, not wait for the peer to acknowledge the one before.
        const int on = 1;
        setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    return TcpSocket(descriptor);
}

// Two local stream sockets joined to each other, without a port or network. On failure both
// arguments stay as they were.
bool ConnectedPair(TcpSocket& first, TcpSocket& second) {
    int descriptors[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, descriptors) != 0) {
        return false;
    }
    first = TcpSocket(descriptors[0]);
    second = TcpSocket(descriptors[1]);
    return true;
}

ConnectOutcome ConnectTcp(const std::string& host, uint16_t port, uint32_t timeoutMs,
                          TcpSocket& connected) {
    // A fixed point in time, so whatever the lookup uses up is taken from the time left to
    // connect.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    sockaddr_storage address{};
    socklen_t addressLength = 0;
    // A written IPv6 address is taken as it is; anything else is an IPv4
    // address or a name looked up for one.
    auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
    if (inet_pton(AF_INET6, host.c_str(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        addressLength = sizeof v6;
    } else {
        uint32_t found = 0;
        const LookupOutcome lookup = LookUpIpv4(host, deadline, &found);
        if (lookup != LookupOutcome::Found) {
            return lookup == LookupOutcome::TimedOut ? ConnectOutcome::TimedOut
                                                     : ConnectOutcome::Failed;
        }
        // Clears the storage, which the IPv6 attempt shares, before it is filled as an IPv4
        // address.
        address = {};
        auto& v4 = reinterpret_cast<sockaddr_in&>(address);
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        // Stored without htonl, so the lookup's result has to be in network byte order already.
        v4.sin_addr.s_addr = found;
        addressLength = sizeof v4;
    }
    // Non-blocking for now, so that connect returns at once and the wait can be limited by poll.
    TcpSocket candidate(socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!candidate.IsValid()) {
        return ConnectOutcome::Failed;
    }
    if (connect(candidate.Descriptor(), reinterpret_cast<const sockaddr*>(&address),
                addressLength) != 0) {
        // EINPROGRESS means the attempt is under way; any other error is final.
        if (errno != EINPROGRESS) {
            return ConnectOutcome::Failed;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd entry{candidate.Descriptor(), POLLOUT, 0};
        int result;
        do {
            // A deadline already passed gives 0, a single look; a negative time would make poll
            // wait without end.
            result = poll(&entry, 1, static_cast<int>(std::max<long>(0, left.count())));
        } while (result < 0 && errno == EINTR);
        if (result == 0) {
            return ConnectOutcome::TimedOut;
        }
        int error = 0;
        socklen_t length = sizeof error;
        // The socket becomes writable when the attempt ends either way, so SO_ERROR has to tell
        // success (0) from failure, such as a refused connection.
        if (result < 0 ||
            getsockopt(candidate.Descriptor(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 ||
            error != 0) {
            return ConnectOutcome::Failed;
        }
    }
    // The game's sockets block; polls with a time-out keep them from stalling.
    const int flags = fcntl(candidate.Descriptor(), F_GETFL);
    fcntl(candidate.Descriptor(), F_SETFL, flags & ~O_NONBLOCK);
    connected = std::move(candidate);
    return ConnectOutcome::Connected;
}

}  // namespace platform
