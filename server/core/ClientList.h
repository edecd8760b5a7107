#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/RecursiveLock.h"
#include "platform/Thread.h"
#include "server/core/Client.h"

namespace core {

// The connected clients with their threads, in order of arrival. Only the
// accept thread adds, reaps and stops them; the lock keeps the list whole
// for anyone who counts it meanwhile.
class ClientList {
  public:
    // A client thread gets this long to end after being told to stop.
    static constexpr uint32_t kStopWaitMs = 500;
    // Shown every client whose thread has ended, just before it is deleted:
    // its identifier may be given again, and what it counted is kept.
    using LeavingHandler = std::function<void(Client& client)>;
    using Visitor = std::function<void(Client& client)>;

    ClientList() = default;
    // Stops and deletes the clients still in the list, without log lines.
    virtual ~ClientList();
    ClientList(const ClientList&) = delete;
    ClientList& operator=(const ClientList&) = delete;

    // Appends a client whose thread has been started on `thread`.
    void Add(std::unique_ptr<Client> client, std::unique_ptr<platform::Thread> thread);

    // Deletes every client whose thread has ended, with a "DeleteClient"
    // line each. With waitForThreads (the last reap at the stop) it first
    // waits for each thread to end, so that every client is deleted.
    void Reap(const LeavingHandler& leaving, bool waitForThreads = false);

    // Shows every client in the list to `visit`, in order of arrival, under
    // the list's lock.
    void ForEach(const Visitor& visit);

    // Tells every client thread to stop, then gives them kStopWaitMs to end.
    // A thread still running then is reported with "TerminateThread" and
    // stopped by force (Client::ForceStop). The entries stay for the reap.
    void StopAll();

    int Count();
    // The clients still served: their thread runs and has not been told to
    // end (those who have not left, and are not leaving).
    int CountRunning();

  private:
    struct Entry {
        std::unique_ptr<Client> client;
        std::unique_ptr<platform::Thread> thread;
    };

    platform::RecursiveLock lock_;
    std::vector<Entry> entries_;
};

}  // namespace core
