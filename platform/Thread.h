#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

// A thread that runs one function and keeps its exit code. The thread's
// bookkeeping is shared between the object and the running thread, so either
// may go first: destroying a Thread whose function still runs leaves the
// thread running on its own (detached) until it returns.
class Thread {
  public:
    // The exit code reported while the function still runs.
    static constexpr uint32_t kStillActive = 259;

    using Body = std::function<uint32_t()>;

    Thread() = default;
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts body on a new thread. False when the system refuses a thread;
    // then nothing runs and the object stays unstarted.
    bool Start(Body body);

    bool IsStarted() const { return state_ != nullptr; }

    // Waits until the function has returned. False if never started.
    bool Wait();
    // Waits at most timeoutMs; true when the function has returned by then.
    bool WaitFor(uint32_t timeoutMs);

    // The function's return value, or kStillActive while it runs.
    uint32_t ExitCode() const;

    // The system's identifier of the thread (what a debugger shows), 0 before
    // it has started.
    uint32_t Id() const;

    // A small number naming this thread in log lines: distinct for every
    // thread started by the process, counted from 1.
    uint32_t Handle() const;

  public:
    struct State;  // shared with the running thread

  private:
    std::shared_ptr<State> state_;
};

void SleepMs(uint32_t ms);

}  // namespace platform
