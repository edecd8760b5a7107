#include "platform/Tcp.h"

// winsock2.h must come before windows.h, and the others after both.
#include <winsock2.h>

#include <windows.h>

#include <mstcpip.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/NameLookup.h"

namespace platform {
namespace {

// The retransmission limit of a connection in seconds (ws2ipdef.h of the
// Windows SDK; mingw-w64 does not name it).
constexpr int kTcpMaxRetransmitTime = 5;

// Winsock is started once, before the first socket, and left running to the
// process's end.
bool WinsockReady() {
    static const bool ready = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

// A socket handle as the descriptor the interface keeps. Winsock's handles
// are kernel handles, which fit in 32 bits on 64-bit Windows too.
int ToDescriptor(SOCKET handle) {
    return handle == INVALID_SOCKET ? -1 : static_cast<int>(handle);
}

SOCKET ToSocket(int descriptor) {
    return descriptor < 0 ? INVALID_SOCKET : static_cast<SOCKET>(descriptor);
}

int NewStreamSocket() {
    if (!WinsockReady()) {
        return -1;
    }
    // Not inherited by child processes.
    return ToDescriptor(
        WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
}

void SendAtOnce(int descriptor) {
    const BOOL on = TRUE;
    setsockopt(ToSocket(descriptor), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on),
               sizeof on);
}

}  // namespace

// select, not WSAPoll: WSAPoll misses a connection reset by the peer on
// some systems (Wine among them), where select reports it as readable.
Readiness TcpSocket::PollReadable(uint32_t timeoutMs) const {
    if (descriptor_ < 0) {
        return Readiness::Failed;
    }
    const SOCKET handle = ToSocket(descriptor_);
    fd_set readable;
    fd_set failed;
    FD_ZERO(&readable);
    FD_ZERO(&failed);
    FD_SET(handle, &readable);
    FD_SET(handle, &failed);
    timeval wait{static_cast<long>(timeoutMs / 1000), static_cast<long>(timeoutMs % 1000 * 1000)};
    const int result = select(0, &readable, nullptr, &failed, &wait);
    if (result == SOCKET_ERROR) {
        return Readiness::Failed;
    }
    if (result == 0) {
        return Readiness::NotReady;
    }
    // An error or hang-up is "readable" too: the next Receive reports it.
    return Readiness::Ready;
}

long TcpSocket::Receive(void* buffer, size_t length) {
    if (descriptor_ < 0) {
        return -1;
    }
    const int count = recv(ToSocket(descriptor_), static_cast<char*>(buffer),
                           static_cast<int>(std::min<size_t>(length, 1 << 30)), 0);
    if (count == SOCKET_ERROR) {
        NoteFailure(WSAGetLastError());
        return -1;
    }
    return count;
}

long TcpSocket::Send(const void* bytes, size_t length) {
    if (descriptor_ < 0) {
        return -1;
    }
    const int count = send(ToSocket(descriptor_), static_cast<const char*>(bytes),
                           static_cast<int>(std::min<size_t>(length, 1 << 30)), 0);
    if (count == SOCKET_ERROR) {
        NoteFailure(WSAGetLastError());
        return -1;
    }
    return count;
}

void TcpSocket::NoteFailure(int error) {
    switch (error) {
        case WSAECONNRESET:
        case WSAECONNABORTED:
        case WSAESHUTDOWN:
        case WSAENOTCONN:
            lastFailure_ = TcpFailure::Reset;
            break;
        case WSAETIMEDOUT:
            // Both a send's own time-out and a connection dropped by the
            // retransmission limit or keep-alive end this way; the send
            // time-out is the one that hands over nothing.
            lastFailure_ = TcpFailure::TimedOut;
            break;
        case WSAEWOULDBLOCK:
            lastFailure_ = TcpFailure::Stalled;
            break;
        default:
            lastFailure_ = TcpFailure::Other;
            break;
    }
}

void TcpSocket::ShutdownBoth() {
    if (descriptor_ >= 0) {
        shutdown(ToSocket(descriptor_), SD_BOTH);
    }
}

void TcpSocket::Close() {
    if (descriptor_ >= 0) {
        closesocket(ToSocket(descriptor_));
        descriptor_ = -1;
    }
}

bool TcpSocket::Peer(IpAddress& address, uint16_t& port) const {
    sockaddr_storage peer{};
    int length = sizeof peer;
    if (descriptor_ < 0 ||
        getpeername(ToSocket(descriptor_), reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
        return false;
    }
    if (peer.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(peer);
        address = IpAddress::FromV4(ntohl(v4.sin_addr.s_addr));
        port = ntohs(v4.sin_port);
        return true;
    }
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
    const SOCKET handle = ToSocket(descriptor_);
    const DWORD sendTimeout = sendTimeoutMs;
    setsockopt(handle, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&sendTimeout),
               sizeof sendTimeout);
    DetectDeadLink(deadPeerMs);
}

void TcpSocket::DetectDeadLink(uint32_t deadPeerMs) {
    if (descriptor_ < 0) {
        return;
    }
    const SOCKET handle = ToSocket(descriptor_);
    // Half of the time in silence before the first probe, then probes over
    // the other half (Windows sends ten); data left unacknowledged fails
    // after the same time through the retransmission limit.
    tcp_keepalive keepAlive{};
    keepAlive.onoff = 1;
    keepAlive.keepalivetime = std::max<ULONG>(1000, deadPeerMs / 2);
    keepAlive.keepaliveinterval = std::max<ULONG>(100, deadPeerMs / 2 / 10);
    DWORD returned = 0;
    WSAIoctl(handle, SIO_KEEPALIVE_VALS, &keepAlive, sizeof keepAlive, nullptr, 0, &returned,
             nullptr, nullptr);
    const DWORD retransmitSeconds = std::max<DWORD>(1, deadPeerMs / 1000);
    setsockopt(handle, IPPROTO_TCP, kTcpMaxRetransmitTime,
               reinterpret_cast<const char*>(&retransmitSeconds), sizeof retransmitSeconds);
}

int TcpListener::MaxBacklog() {
    return SOMAXCONN;
}

bool TcpListener::Listen(uint16_t port, int backlog) {
    TcpSocket candidate(NewStreamSocket());
    if (!candidate.IsValid()) {
        return false;
    }
    // Windows lets SO_REUSEADDR take a port that another program listens on;
    // a restarted listener gets its port back without it.
    const BOOL on = TRUE;
    setsockopt(ToSocket(candidate.Descriptor()), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
               reinterpret_cast<const char*>(&on), sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    if (bind(ToSocket(candidate.Descriptor()), reinterpret_cast<const sockaddr*>(&address),
             sizeof address) != 0 ||
        listen(ToSocket(candidate.Descriptor()), backlog) != 0) {
        return false;
    }
    socket_ = std::move(candidate);
    return true;
}

uint16_t TcpListener::Port() const {
    sockaddr_in address{};
    int length = sizeof address;
    if (getsockname(ToSocket(socket_.Descriptor()), reinterpret_cast<sockaddr*>(&address),
                    &length) != 0) {
        return 0;
    }
    return ntohs(address.sin_port);
}

// Windows has no limit of descriptors to run out of, so no reserve is kept.
TcpSocket TcpListener::Accept() {
    const SOCKET accepted = accept(ToSocket(socket_.Descriptor()), nullptr, nullptr);
    const int descriptor = ToDescriptor(accepted);
    if (descriptor >= 0) {
        // A Winsock socket is a kernel handle under a number type.
        SetHandleInformation(
            reinterpret_cast<HANDLE>(accepted),  // NOLINT(performance-no-int-to-ptr)
            HANDLE_FLAG_INHERIT, 0);
        // Every message is built whole and sent at once; it should leave at
        // once too, not wait for the peer to acknowledge the one before.
        SendAtOnce(descriptor);
    }
    return TcpSocket(descriptor);
}

// Windows has no socket pairs: a listener on loopback joins the two ends.
bool ConnectedPair(TcpSocket& first, TcpSocket& second) {
    TcpListener listener;
    if (!listener.Listen(0, 1)) {
        return false;
    }
    TcpSocket connecting;
    if (ConnectTcp("127.0.0.1", listener.Port(), 5000, connecting) != ConnectOutcome::Connected) {
        return false;
    }
    if (listener.PollAcceptable(5000) != Readiness::Ready) {
        return false;
    }
    TcpSocket accepted = listener.Accept();
    if (!accepted.IsValid()) {
        return false;
    }
    first = std::move(connecting);
    second = std::move(accepted);
    return true;
}

ConnectOutcome ConnectTcp(const std::string& host, uint16_t port, uint32_t timeoutMs,
                          TcpSocket& connected) {
    if (!WinsockReady()) {
        return ConnectOutcome::Failed;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    uint32_t found = 0;
    const LookupOutcome lookup = LookUpIpv4(host, deadline, &found);
    if (lookup != LookupOutcome::Found) {
        return lookup == LookupOutcome::TimedOut ? ConnectOutcome::TimedOut
                                                 : ConnectOutcome::Failed;
    }
    address.sin_addr.s_addr = found;
    TcpSocket candidate(NewStreamSocket());
    if (!candidate.IsValid()) {
        return ConnectOutcome::Failed;
    }
    const SOCKET handle = ToSocket(candidate.Descriptor());
    u_long nonBlocking = 1;
    ioctlsocket(handle, FIONBIO, &nonBlocking);
    if (connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (WSAGetLastError() != WSAEWOULDBLOCK) {
            return ConnectOutcome::Failed;
        }
        // select, not WSAPoll: WSAPoll does not report a refused connection
        // on older Windows.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const long leftMs = std::max<long>(0, static_cast<long>(left.count()));
        timeval wait{leftMs / 1000, leftMs % 1000 * 1000};
        fd_set writable;
        fd_set failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(handle, &writable);
        FD_SET(handle, &failed);
        const int result = select(0, nullptr, &writable, &failed, &wait);
        if (result == 0) {
            return ConnectOutcome::TimedOut;
        }
        if (result < 0 || FD_ISSET(handle, &failed) || !FD_ISSET(handle, &writable)) {
            return ConnectOutcome::Failed;
        }
        int error = 0;
        int length = sizeof error;
        if (getsockopt(handle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) !=
                0 ||
            error != 0) {
            return ConnectOutcome::Failed;
        }
    }
    // The game's sockets block; polls with a time-out keep them from stalling.
    nonBlocking = 0;
    ioctlsocket(handle, FIONBIO, &nonBlocking);
    connected = std::move(candidate);
    return ConnectOutcome::Connected;
}

}  // namespace platform
