#pragma once

#include <string>

namespace reliability {

// Caps the number of threads a running process may have, through a control
// group of the test's own under the pids controller: once the cap is
// reached, starting a thread fails there as it does on a machine out of
// threads. Needs a writable pids hierarchy (root); Confine says why when
// there is none. The process is moved back and the group removed on
// destruction.
class TaskLimit {
  public:
    TaskLimit() = default;
    ~TaskLimit();
    TaskLimit(const TaskLimit&) = delete;
    TaskLimit& operator=(const TaskLimit&) = delete;

    // Moves every thread of `pid` into the group, with no cap yet.
    bool Confine(int pid, std::string& why);
    // The threads in the group now.
    int Current() const;
    // At most `tasks` threads; a negative count lifts the cap.
    bool SetMax(int tasks);

  private:
    std::string group_;
    int pid_ = -1;
};

}  // namespace reliability
