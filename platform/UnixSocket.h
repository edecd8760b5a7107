#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

// Who is at the other end of a Unix socket, as the system vouches for it.
struct PeerCredentials {
    uint32_t uid = 0;
    uint32_t gid = 0;
    int pid = 0;
};

// The user this process runs as (its effective user).
uint32_t ProcessUserId();

// A Unix stream socket in the file system that takes lines from a few
// connections at once and answers each line through a handler, on a thread
// of its own. Every exchange (a line in, its answer out) must be done within
// the deadline from the moment the connection came or the last answer went
// out; a connection that takes longer is closed. A line longer than the
// limit, a peer the admit check turns away and a connection beyond the limit
// each get their one line of text and are closed.
class UnixLineServer {
  public:
    // Answers one line (its line end taken off) with the text to send back.
    using Handler = std::function<std::string(const std::string& line)>;
    // Whether a peer may talk to the handler at all.
    using Admit = std::function<bool(const PeerCredentials& peer)>;

    struct Settings {
        size_t maxConnections = 4;
        size_t maxLineBytes = 1024;
        uint32_t exchangeMs = 2000;
        // The lines sent before closing a connection that is turned away.
        std::string refused;
        std::string tooMany;
        std::string tooLong;
    };

    UnixLineServer();
    // Stops the thread and removes the socket file.
    ~UnixLineServer();
    UnixLineServer(const UnixLineServer&) = delete;
    UnixLineServer& operator=(const UnixLineServer&) = delete;

    // Makes the socket at `path` with the permission bits `mode`. A socket
    // file that nobody answers on (left by a server that ended abruptly) is
    // replaced; a live one, or a file of another kind, is left alone. False
    // with the reason in `error` when the socket cannot be made.
    bool Listen(const std::string& path, unsigned mode, std::string& error);
    // Starts serving. False when no thread could be started.
    bool Start(const Settings& settings, Admit admit, Handler handler);
    // Ends the thread (an answer being written is cut short), closes every
    // connection and removes the socket file.
    void Stop();

    struct State;  // shared with the serving thread

  private:
    std::shared_ptr<State> state_;
};

// One connection to a Unix stream socket, owned: closed when the object
// goes. For a peer that talks at its own pace (ExchangeLine does a whole
// exchange at once).
class UnixClient {
  public:
    UnixClient() = default;
    ~UnixClient();
    UnixClient(const UnixClient&) = delete;
    UnixClient& operator=(const UnixClient&) = delete;

    bool Connect(const std::string& path);
    // Sends all of the bytes; false when the connection takes them no more.
    bool Send(const std::string& bytes);
    // Reads until the peer closes the connection or timeoutMs have passed;
    // true when it closed, with everything that came in `received`.
    bool ReadUntilClosed(uint32_t timeoutMs, std::string& received);

  private:
    int descriptor_ = -1;
};

// What came of one exchange with a UnixLineServer.
enum class LineExchange {
    Answered,  // the answer came whole, up to and with the end line
    Absent,    // no socket at the path, or nobody serving it
    Failed,    // refused, cut short, or not answered in time
};

// Connects to the socket at `path`, sends the line, and reads what comes
// back until a line equal to `endLine` or the end of the stream, all within
// timeoutMs. `answer` gets what came (without the end line); `error` the
// system's reason when there is no answer at all.
LineExchange ExchangeLine(const std::string& path, const std::string& line,
                          const std::string& endLine, uint32_t timeoutMs, std::string& answer,
                          std::string& error);

}  // namespace platform
