#include "platform/Thread.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

struct Thread::State {
    Body body;
    HANDLE thread = nullptr;
    uint32_t handle = 0;
    uint32_t systemId = 0;
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
    uint32_t exitCode = kStillActive;
};

namespace {

std::atomic<uint32_t> nextHandle{1};

DWORD WINAPI RunThread(LPVOID argument) {
    // The thread holds its own reference, so the state outlives the Thread
    // object when that goes first.
    auto* owned = static_cast<std::shared_ptr<Thread::State>*>(argument);
    std::shared_ptr<Thread::State> state = std::move(*owned);
    delete owned;
    const uint32_t code = state->body();
    state->body = nullptr;
    {
        std::lock_guard lock(state->mutex);
        state->exitCode = code;
        state->finished = true;
    }
    state->ended.notify_all();
    return code;
}

}  // namespace

// The system's handle is closed when the object goes; a thread still running
// then goes on by itself, as a detached one would.
Thread::~Thread() {
    if (state_ && state_->thread != nullptr) {
        CloseHandle(state_->thread);
        state_->thread = nullptr;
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
    DWORD id = 0;
    // Made suspended, so that the identifier and handle are in place before
    // the body can look at them.
    HANDLE thread = CreateThread(nullptr, 0, RunThread, argument, CREATE_SUSPENDED, &id);
    if (thread == nullptr) {
        delete argument;
        return false;
    }
    state->thread = thread;
    state->systemId = id;
    state_ = std::move(state);
    ResumeThread(thread);
    return true;
}

bool Thread::Wait() {
    if (!state_) {
        return false;
    }
    std::unique_lock lock(state_->mutex);
    state_->ended.wait(lock, [this] { return state_->finished; });
    lock.unlock();
    // The body has returned; what is left of the thread ends at once.
    WaitForSingleObject(state_->thread, INFINITE);
    return true;
}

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
    return state_ ? state_->systemId : 0;
}

uint32_t Thread::Handle() const {
    return state_ ? state_->handle : 0;
}

void SleepMs(uint32_t ms) {
    Sleep(ms);
}

}  // namespace platform
