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
    // Told the identifier of every client deleted, so that it can be given again.
    using DeletedHandler = std::function<void(uint16_t characterId)>;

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
    void Reap(const DeletedHandler& deleted, bool waitForThreads = false);

    // Tells every client thread to stop, then gives them kStopWaitMs to end.
    // A thread still running then is reported with "TerminateThread" and
    // stopped by force (Client::ForceStop). The entries stay for the reap.
    void StopAll();

    int Count();

  private:
    struct Entry {
        std::unique_ptr<Client> client;
        std::unique_ptr<platform::Thread> thread;
    };

    platform::RecursiveLock lock_;
    std::vector<Entry> entries_;
};

}  // namespace core
