#pragma once

#include <functional>
#include <memory>

#include "platform/Thread.h"

namespace client {

class ServerConnection;

// One connection made on a worker thread, so that the frames go on while it
// is made (up to ServerConnection::kConnectTimeoutMs). The worker and this
// object share what it makes: a game that ends while an attempt runs leaves
// the worker to finish and drop its connection on its own.
class ConnectAttempt {
  public:
    using Make = std::function<std::unique_ptr<ServerConnection>()>;

    enum class Outcome { Running, Connected, Failed };

    // Starts `make` on the worker; false when none runs (no thread, or one
    // still running).
    bool Start(Make make);
    bool IsStarted() const { return thread_ != nullptr; }
    // Running while the worker works; once it has ended, Connected with the
    // connection handed over, or Failed; either ends the attempt.
    Outcome Poll(std::unique_ptr<ServerConnection>& connection);

  private:
    std::unique_ptr<platform::Thread> thread_;
    std::shared_ptr<std::unique_ptr<ServerConnection>> made_;
};

}  // namespace client
