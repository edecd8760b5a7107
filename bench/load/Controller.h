#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace load {

// An operator's script on a thread of its own: sends the server's control
// socket one command after another at a steady pace (who, bans, and a ban
// and unban of a documentation address that no bot uses), each a whole
// exchange of its own as `server --ctl` makes it, until stopped.
class Controller {
  public:
    struct Counts {
        uint64_t answered = 0;
        uint64_t failed = 0;
    };

    Controller(std::string socketPath, double perSecond);
    ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // Ends the thread after the exchange under way; what it counted so far.
    Counts Stop();

  private:
    void Run(double perSecond);

    std::string path_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> answered_{0};
    std::atomic<uint64_t> failed_{0};
};

}  // namespace load
