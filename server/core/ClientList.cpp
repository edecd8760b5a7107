#include "server/core/ClientList.h"

#include <utility>

#include "platform/Clock.h"
#include "platform/Console.h"
#include "server/ConsoleText.h"

namespace core {

ClientList::~ClientList() {
    platform::LockHolder hold(lock_);
    for (Entry& entry : entries_) {
        entry.client->Stop();
    }
    for (Entry& entry : entries_) {
        entry.thread->Wait();
    }
    entries_.clear();
}

void ClientList::Add(std::unique_ptr<Client> client, std::unique_ptr<platform::Thread> thread) {
    platform::LockHolder hold(lock_);
    entries_.push_back({std::move(client), std::move(thread)});
}

void ClientList::Reap(const LeavingHandler& leaving, bool waitForThreads) {
    platform::LockHolder hold(lock_);
    for (auto entry = entries_.begin(); entry != entries_.end();) {
        if (waitForThreads) {
            // Every thread has been told to stop, and a late one's socket is
            // shut down, so each ends: it waits on nothing else.
            entry->thread->Wait();
        }
        if (entry->thread->ExitCode() == platform::Thread::kStillActive) {
            ++entry;
            continue;
        }
        platform::ConsoleEvent(console::kDeleteClient, static_cast<void*>(entry->client.get()),
                               entry->thread->Handle());
        if (leaving) {
            leaving(*entry->client);
        }
        entry = entries_.erase(entry);
    }
}

void ClientList::StopAll() {
    // Only this thread changes the list, so it is walked without the lock:
    // the waits below must not hold up anyone who counts it.
    for (Entry& entry : entries_) {
        entry.client->Stop();
    }
    // Told all at once, the threads end side by side; each still gets its
    // full kStopWaitMs from the moment it was told.
    const uint32_t told = platform::NowMs();
    for (Entry& entry : entries_) {
        const uint32_t spent = platform::NowMs() - told;
        const uint32_t left = spent < kStopWaitMs ? kStopWaitMs - spent : 0;
        if (!entry.thread->WaitFor(left)) {
            platform::ConsoleEvent(console::kTerminateThread, entry.thread->Id());
            entry.client->ForceStop();
        }
    }
}

void ClientList::ForEach(const Visitor& visit) {
    platform::LockHolder hold(lock_);
    for (Entry& entry : entries_) {
        visit(*entry.client);
    }
}

int ClientList::Count() {
    platform::LockHolder hold(lock_);
    return static_cast<int>(entries_.size());
}

int ClientList::CountRunning() {
    platform::LockHolder hold(lock_);
    int running = 0;
    for (const Entry& entry : entries_) {
        const bool runs = entry.thread->ExitCode() == platform::Thread::kStillActive;
        running += runs && entry.client->IsStaying() ? 1 : 0;
    }
    return running;
}

}  // namespace core
