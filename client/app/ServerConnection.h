#pragma once

#include <cstdint>
#include <string>

#include "platform/Tcp.h"
#include "protocol/Constants.h"

namespace client {

// The client's one connection to the server. The constructor reads the host
// from the file "connection" (or is given it) and connects within
// kConnectTimeoutMs; afterwards each frame polls once without waiting,
// receives at most once into a linear buffer of protocol::kReceiveBufferSize
// bytes, and takes out complete messages one at a time with the same framing
// step the server runs.
class ServerConnection {
  public:
    enum ConnectResultCode : uint32_t {
        ConnectOk = 0,
        ConnectFailed = 1,
        ConnectTimedOut = 3,
    };

    static constexpr uint32_t kConnectTimeoutMs = 5000;
    // A link that dies without a word (the network cut, the server's host
    // gone) ends the connection after about this long, even while the
    // player stands still and nothing is sent: the player is told instead
    // of walking on alone. A stall of a few seconds loses nothing.
    static constexpr uint32_t kDeadLinkMs = 10000;
    // Time the server gets to see the shut-down connection before it closes
    // (none for a connection already lost).
    static constexpr uint32_t kClosingPauseMs = 1000;
    // The host name is the file's first word, cut to this many characters.
    static constexpr size_t kMaxHostLength = 255;

    // The file's first whitespace-delimited word names the server, either
    // "host" or "host:port". Tests pass their own file and a short pause.
    explicit ServerConnection(const std::string& connectionFile = "connection",
                              uint32_t closingPauseMs = kClosingPauseMs);
    // The server named directly, "host" or "host:port", in place of a file.
    struct Address {
        std::string text;
    };
    explicit ServerConnection(const Address& address, uint32_t closingPauseMs = kClosingPauseMs);
    // Takes over a socket that is already connected, for tests that feed the
    // connection bytes of their own; ConnectResult is then ConnectOk.
    ServerConnection(platform::TcpSocket connected, uint32_t closingPauseMs);
    virtual ~ServerConnection();
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    uint32_t ConnectResult() const { return connectResult_; }
    // The server it tried, as named ("host" or "host:port"; the file's
    // first word); empty when nothing named one.
    const std::string& ServerTried() const { return serverTried_; }
    bool IsSocketOk() const { return socketOk_; }
    // True once a read has failed or has found the end of the stream (the
    // server closed its side): nothing more will ever arrive. The bytes
    // already received can still be taken out.
    bool IsConnectionLost() const { return !socketOk_ || serverClosed_; }

    // One poll without waiting and at most one read into the room left at
    // the end of the buffer. True when a read happened (possibly of 0 bytes,
    // after the server closed its side, or with no room left); a read error
    // clears IsSocketOk.
    bool Receive();

    // Copies the next complete message, type byte included, into message
    // (protocol::kMaxMessageLength bytes) and gives its type. False when none
    // is complete; an incomplete one is moved to the front of the buffer, and
    // bad framing empties it.
    bool NextMessage(uint8_t* message, uint8_t& type);

    // Sends the whole message, or gives up its rest at the first socket
    // error. Always true: a lost connection is not the caller's concern.
    bool Send(const uint8_t* bytes, uint16_t length);

    // Moves the pending bytes to the front of the buffer; false when they
    // already are there.
    bool Compact();

    uint16_t StartPoint() const { return startPoint_; }
    uint16_t EndPoint() const { return endPoint_; }
    const uint8_t* ReadBuffer() const { return readBuffer_; }

    // The server named by the first word of text: the host (at most
    // kMaxHostLength characters) and the port, protocol::kDefaultPort unless
    // the word ends in ":port". False when there is no word or the port is
    // not a number from 1 to 65535.
    static bool ParseServerAddress(const std::string& text, std::string& host, uint16_t& port);

  private:
    void ConnectWithTimeout(const std::string& addressText);

    platform::TcpSocket socket_;
    uint8_t readBuffer_[protocol::kReceiveBufferSize] = {};
    uint16_t startPoint_ = 0;
    uint16_t endPoint_ = 0;
    uint32_t connectResult_ = ConnectFailed;
    bool socketOk_ = true;
    bool serverClosed_ = false;
    uint32_t closingPauseMs_;
    std::string serverTried_;
};

}  // namespace client
