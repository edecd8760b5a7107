/*
 * Runs a fixed cycle of control commands from a background thread and counts how they end. The
 * constructor starts the thread, Run makes one exchange per turn, and Stop raises a flag, joins
 * and reads the totals. Only atomics are shared while the thread runs.
 */
#include "bench/load/Controller.h"

#include <chrono>
#include <utility>

#include "platform/UnixSocket.h"

namespace load {
namespace {

constexpr const char* kCommands[] = {"who", "bans", "ban 198.51.100.7 5 bench", "who",
                                     "unban 198.51.100.7"};
constexpr uint32_t kExchangeMs = 3000;

}  // namespace

Controller::Controller(std::string socketPath, double perSecond) : path_(std::move(socketPath)) {
    // Started in the body, not the initializer list: thread_ is declared before the flag and
    // counters that Run uses.
    thread_ = std::thread([this, perSecond] { Run(perSecond); });
}

Controller::~Controller() {
    Stop();
}

Controller::Counts Controller::Stop() {
    stop_.store(true);
    if (thread_.joinable()) {
        thread_.join();
    }
    return {answered_.load(), failed_.load()};
}

void Controller::Run(double perSecond) {
    using Clock = std::chrono::steady_clock;
    const auto gap =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / perSecond));
    auto next = Clock::now();
    for (size_t i = 0; !stop_.load(); ++i) {
        std::string answer;
        std::string error;
        const char* command = kCommands[i % std::size(kCommands)];
        // An exchange that completes still counts as failed when the reply begins with "error: ".
        const bool ok = platform::ExchangeLine(path_, command, ".", kExchangeMs, answer, error) ==
                            platform::LineExchange::Answered &&
                        answer.rfind("error: ", 0) != 0;
        (ok ? answered_ : failed_).fetch_add(1);
        // Counted from the planned time, not from now: at 2 a second, an exchange of 700 ms is
        // followed at once by the next.
        next += gap;
        // Sleeps at most 20 ms at a time so that Stop is noticed soon, even at a slow pace.
        while (!stop_.load() && Clock::now() < next) {
            std::this_thread::sleep_for(
                std::min<Clock::duration>(next - Clock::now(), std::chrono::milliseconds(20)));
        }
    }
}

}  // namespace load
