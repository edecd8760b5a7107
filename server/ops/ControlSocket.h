#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/UnixSocket.h"

namespace ops {

// The operator's control socket: a Unix stream socket that takes the
// console's commands, one line each, and answers each with the command's
// text followed by the line kEndLine. Only root and the server's own user
// are served; the socket is made with mode 0660 so that the file system
// keeps everyone else out first.
class ControlSocket {
  public:
    static constexpr unsigned kMode = 0660;
    static constexpr size_t kMaxConnections = 4;
    static constexpr size_t kMaxLineBytes = 1024;
    static constexpr uint32_t kExchangeMs = 2000;
    // Ends every answer; no answer line is ever this.
    static constexpr char kEndLine[] = ".";
    // Begins the first line of an answer that reports a failure.
    static constexpr char kErrorPrefix[] = "error: ";

    // Runs one command line and gives its answer, line ends included.
    using Run = std::function<std::string(const std::string& line)>;

    ControlSocket() = default;
    virtual ~ControlSocket() = default;
    ControlSocket(const ControlSocket&) = delete;
    ControlSocket& operator=(const ControlSocket&) = delete;

    // Makes the socket at path and starts serving it. False with the reason
    // in `error` when it cannot.
    bool Start(const std::string& path, Run run, std::string& error);
    // Stops serving and removes the socket.
    void Stop() { server_.Stop(); }

    // Whether the peer may use the socket: root or the server's own user.
    static bool Admits(const platform::PeerCredentials& peer, uint32_t ownUser);

  private:
    platform::UnixLineServer server_;
};

}  // namespace ops
