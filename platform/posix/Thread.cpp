/*
 * Runs a body on a pthread and lets others wait for its end and ask for its exit code and system
 * id. Start makes a state shared by the Thread object and RunThread. RunThread publishes the id,
 * runs the body and then publishes the exit code, each time under the state's mutex and with a
 * notify for the waiters. The pthread is joined or detached once, by Wait or by the destructor.
 */
#include "platform/Thread.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {

struct Thread::State {
    Body body;
    pthread_t thread{};
    uint32_t handle = 0;
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
    // Set under the mutex by whoever takes on the join or the detach, since a pthread allows only
    // one of them.
    bool joined = false;
    uint32_t exitCode = kStillActive;
    uint32_t systemId = 0;
    bool idKnown = false;
    std::condition_variable idSet;
};

namespace {

// Starts at 1 because Handle gives 0 for a thread that has not started.
std::atomic<uint32_t> nextHandle{1};

void* RunThread(void* argument) {
    // The thread holds its own reference, so the state outlives the Thread
    // object when that goes first.
    auto* owned = static_cast<std::shared_ptr<Thread::State>*>(argument);
    std::shared_ptr<Thread::State> state = std::move(*owned);
    delete owned;
    {
        std::lock_guard lock(state->mutex);
        state->systemId = static_cast<uint32_t>(syscall(SYS_gettid));
        state->idKnown = true;
    }
    state->idSet.notify_all();
    // Runs without the mutex, so Id, ExitCode and WaitFor can use the state meanwhile.
    const uint32_t code = state->body();
    // The body is dropped before the end is announced, so a waiter does not wake while it is still
    // held here.
    state->body = nullptr;
    {
        std::lock_guard lock(state->mutex);
        state->exitCode = code;
        state->finished = true;
    }
    state->ended.notify_all();
    return nullptr;
}

}  // namespace

Thread::~Thread() {
    if (!state_) {
        return;
    }
    std::unique_lock lock(state_->mutex);
    if (state_->joined) {
        return;
    }
    state_->joined = true;
    if (state_->finished) {
        lock.unlock();
        pthread_join(state_->thread, nullptr);
    } else {
        // The mutex is still held, so RunThread cannot mark the end between the check and the
        // detach.
        pthread_detach(state_->thread);
    }
}

bool Thread::Start(Body body) {
    if (state_) {
        return false;
    }
    auto state = std::make_shared<State>();
    state->body = std::move(body);
    state->handle = nextHandle.fetch_add(1);
    auto* argument = new std::shared_ptr<State>(state);
    if (pthread_create(&state->thread, nullptr, RunThread, argument) != 0) {
        delete argument;
        return false;
    }
    state_ = std::move(state);
    return true;
}

bool Thread::Wait() {
    if (!state_) {
        return false;
    }
    std::unique_lock lock(state_->mutex);
    state_->ended.wait(lock, [this] { return state_->finished; });
    if (!state_->joined) {
        state_->joined = true;
        lock.unlock();
        pthread_join(state_->thread, nullptr);
    }
    return true;
}

// Does not join even when the thread has ended; that is left to Wait or the destructor.
bool Thread::WaitFor(uint32_t timeoutMs) {
    if (!state_) {
        return false;
    }
    std::unique_lock lock(state_->mutex);
    return state_->ended.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [this] { return state_->finished; });
}

uint32_t Thread::ExitCode() const {
    if (!state_) {
        return 0;
    }
    std::lock_guard lock(state_->mutex);
    return state_->exitCode;
}

uint32_t Thread::Id() const {
    if (!state_) {
        return 0;
    }
    std::unique_lock lock(state_->mutex);
    state_->idSet.wait(lock, [this] { return state_->idKnown; });
    return state_->systemId;
}

uint32_t Thread::Handle() const {
    return state_ ? state_->handle : 0;
}

void SleepMs(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace platform
