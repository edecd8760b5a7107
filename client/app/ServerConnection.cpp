/*
 * Opens one TCP connection, from a file, a named address or a ready socket, and turns its byte
 * stream into whole messages. The two constructors that name a server go through
 * ConnectWithTimeout, which parses the address and leaves the outcome in connectResult_. After
 * that Receive appends bytes at endPoint_ and NextMessage takes messages out from startPoint_ on,
 * so the two share the buffer and its two marks. Only Receive sets the flags that say the link is
 * lost; the destructor reads them to decide whether to pause before closing.
 */
#include "client/app/ServerConnection.h"

#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

#include "platform/Thread.h"
#include "protocol/Framing.h"

namespace client {

ServerConnection::ServerConnection(const std::string& connectionFile, uint32_t closingPauseMs)
    : closingPauseMs_(closingPauseMs) {
    std::ifstream file(connectionFile);
    std::string text;
    // A file that cannot be opened leaves text empty, which ParseServerAddress refuses, so the
    // result is ConnectFailed.
    file >> text;
    ConnectWithTimeout(text);
}

ServerConnection::ServerConnection(const Address& address, uint32_t closingPauseMs)
    : closingPauseMs_(closingPauseMs) {
    ConnectWithTimeout(address.text);
}

// This path skips ConnectWithTimeout, so serverTried_ stays empty and DetectDeadLink is not called
// here.
ServerConnection::ServerConnection(platform::TcpSocket connected, uint32_t closingPauseMs)
    : socket_(std::move(connected)), connectResult_(ConnectOk), closingPauseMs_(closingPauseMs) {}

ServerConnection::~ServerConnection() {
    if (!socket_.IsValid()) {
        return;
    }
    socket_.ShutdownBoth();
    // A lost link has nobody left to see the close.
    if (!IsConnectionLost()) {
        platform::SleepMs(closingPauseMs_);
    }
    socket_.Close();
}

bool ServerConnection::ParseServerAddress(const std::string& text, std::string& host,
                                          uint16_t& port) {
    size_t begin = 0;
    while (begin < text.size() && std::isspace(static_cast<unsigned char>(text[begin]))) {
        ++begin;
    }
    size_t end = begin;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) {
        ++end;
    }
    std::string word = text.substr(begin, std::min(end - begin, kMaxHostLength));
    if (word.empty()) {
        return false;
    }
    uint16_t wordPort = protocol::kDefaultPort;
    // The last colon splits the word, so "a:b:80" gives host "a:b" and port 80.
    const size_t colon = word.rfind(':');
    if (colon != std::string::npos) {
        const char* first = word.data() + colon + 1;
        const char* last = word.data() + word.size();
        unsigned value = 0;
        const auto [stop, error] = std::from_chars(first, last, value);
        // The whole tail must be one number: "host:" has no digits, "host:80x" stops early and
        // "host:70000" is out of range, and all three are refused.
        if (first == last || error != std::errc() || stop != last || value == 0 || value > 65535) {
            return false;
        }
        wordPort = static_cast<uint16_t>(value);
        word.resize(colon);
        if (word.empty()) {
            return false;
        }
    }
    // The caller's host and port are written only here, after every check, so a refused text
    // leaves them as they were.
    host = std::move(word);
    port = wordPort;
    return true;
}

void ServerConnection::ConnectWithTimeout(const std::string& addressText) {
    std::string host;
    uint16_t port = protocol::kDefaultPort;
    std::istringstream words(addressText);
    // Recorded before parsing, so that ServerTried can name the word even when it is refused.
    words >> serverTried_;
    if (!ParseServerAddress(addressText, host, port)) {
        connectResult_ = ConnectFailed;
        return;
    }
    // Name resolution and the connection share the one time limit; a
    // resolver that does not answer is left behind, never killed.
    switch (platform::ConnectTcp(host, port, kConnectTimeoutMs, socket_)) {
        case platform::ConnectOutcome::Connected:
            socket_.DetectDeadLink(kDeadLinkMs);
            connectResult_ = ConnectOk;
            break;
        case platform::ConnectOutcome::Failed:
            connectResult_ = ConnectFailed;
            break;
        case platform::ConnectOutcome::TimedOut:
            connectResult_ = ConnectTimedOut;
            break;
    }
}

bool ServerConnection::Receive() {
    if (socket_.PollReadable(0) != platform::Readiness::Ready) {
        return false;
    }
    const uint16_t room = protocol::kReceiveBufferSize - endPoint_;
    const long count = socket_.Receive(readBuffer_ + endPoint_, room);
    if (count < 0) {
        socketOk_ = false;
        return false;
    }
    // A read with room that gives nothing is the end of the stream; a full
    // buffer reads nothing while the server may still be sending.
    if (count == 0 && room > 0) {
        serverClosed_ = true;
    }
    endPoint_ = static_cast<uint16_t>(endPoint_ + count);
    return true;
}

bool ServerConnection::NextMessage(uint8_t* message, uint8_t& type) {
    const protocol::Frame frame =
        protocol::TakeMessage(readBuffer_, startPoint_, endPoint_, message);
    switch (frame.outcome) {
        case protocol::FrameOutcome::Taken:
            type = frame.type;
            return true;
        case protocol::FrameOutcome::Incomplete:
            // Receive only fills the space behind endPoint_, so a started message goes to the
            // front to make room for its remaining bytes.
            Compact();
            return false;
        case protocol::FrameOutcome::Drained:
        case protocol::FrameOutcome::Discarded:
        case protocol::FrameOutcome::Refused:
            return false;
    }
    return false;
}

bool ServerConnection::Send(const uint8_t* bytes, uint16_t length) {
    uint16_t sent = 0;
    while (sent < length) {
        const long count = socket_.Send(bytes + sent, length - sent);
        if (count < 0) {
            break;
        }
        // A send may take part of the bytes: if 4 of 10 go, the next turn starts at byte 4 with 6
        // left.
        sent = static_cast<uint16_t>(sent + count);
    }
    return true;
}

bool ServerConnection::Compact() {
    return protocol::MovePendingToFront(readBuffer_, startPoint_, endPoint_);
}

}  // namespace client
