// A player walking at the real client's pace over bad links, on a test
// network of namespaces (root): the server and a watcher on one host, the
// player on the other. For each link: the steps taken, the steps answered
// with the player's own position, step-to-watcher latency, and whether the
// server, the player and the watcher agree in the end.
//
//   bad_link_bench [--steps N]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/network/Players.h"
#include "tests/network/TestNetwork.h"
#include "tests/support/ServerProcess.h"
#include "tools/bots/Bot.h"

namespace {

using netlab::TestNetwork;
using Host = TestNetwork::Host;

constexpr uint32_t kClientStepMs = 260;

// One row of the table. The cut is a half-open range of step indices, so its length in time is
// (cutTo - cutFrom) * stepMs: steps 12 to 24 at 260 ms give 3120 ms.
struct Case {
    const char* name;
    TestNetwork::Link link;
    int lossPercent;
    // Steps [cutFrom, cutTo) are sent while the link drops everything.
    int cutFrom;
    int cutTo;
    uint32_t stepMs;
};

struct Result {
    int sent = 0;
    int taken = 0;
    int answered = 0;
    double p50 = 0;
    double p99 = 0;
    bool agreed = false;
    double agreedAfterMs = 0;
};

// Returns false, with the reason in why, only when the setup fails. Ends that never agree still
// count as a finished run, with result.agreed left false.
bool Run(const Case& c, int steps, Result& result, std::string& why) {
    TestNetwork network;
    if (!network.Create(c.link, why)) {
        return false;
    }
    e2e::ServerProcess server;
    e2e::Launch launch;
    launch.host = network.On(Host::Server);
    launch.options = {"--dead-peer-seconds", "120"};
    bots::Bot watcher;
    bots::Bot mover;
    // The order matters: Enter chooses the host for what connects next, so the watcher joins from
    // the server's host and the mover from the player's. The short circuit stops at the first
    // failure.
    if (!server.Start(launch) || !network.Enter(Host::Server) ||
        !watcher.Connect(TestNetwork::kServerAddress, server.Port()) ||
        !network.Enter(Host::Player) ||
        !mover.Connect(TestNetwork::kServerAddress, server.Port()) ||
        !bots::SettleInSight(mover, watcher)) {
        why = "the server or its players did not start";
        return false;
    }
    netlab::Walker walker(mover);
    netlab::Watcher view(watcher, mover.Id());
    // Loss starts only once both players are connected and settled, so it cannot spoil the setup.
    network.SetLoss(c.lossPercent);
    for (int i = 0; i < steps; ++i) {
        // The link changes before the step is taken, so step cutFrom is the first one sent into
        // the cut and step cutTo the first one after it.
        if (i == c.cutFrom) {
            network.Cut();
        }
        if (i == c.cutTo) {
            network.SetLoss(c.lossPercent);
        }
        walker.Take(netlab::ToAndFro(i));
        netlab::ReadBoth(walker, view, c.stepMs);
    }
    // Restores the link when the run ends inside a cut. With --steps 20 and a cut from 12 to 24,
    // the loop never reaches step 24.
    network.SetLoss(c.lossPercent);
    const double last = netlab::NowMs();
    // Keeps reading for up to 30 s so that late packets can arrive. Agreement needs the same cell
    // in the server's output, the walker and the watcher's view.
    while (netlab::NowMs() - last < 30000) {
        netlab::ReadBoth(walker, view, 50);
        uint16_t x = 0;
        uint16_t y = 0;
        if (netlab::LastServerCell(server.Output(), mover.Id(), x, y) && x == walker.X() &&
            y == walker.Y() && view.X() == x && view.Y() == y) {
            result.agreed = true;
            break;
        }
    }
    result.agreedAfterMs = netlab::NowMs() - last;
    result.sent = steps;
    // Counted after the wait, so steps that arrive late are included.
    result.taken = netlab::ServerSteps(server.Output(), mover.Id());
    result.answered = walker.Corrections();
    const std::vector<double> latencies = netlab::StepLatencies(walker, view);
    result.p50 = netlab::Quantile(latencies, 0.5);
    result.p99 = netlab::Quantile(latencies, 0.99);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int steps = 100;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--steps") == 0) {
            steps = std::atoi(argv[i + 1]);
        }
    }
    // The loop stops at steps - 1, so this index is never reached and the link is never cut.
    const int never = steps + 1;
    const Case cases[] = {
        {"75 +- 25 ms each way", {75, 25}, 0, never, never, kClientStepMs},
        {"2 % loss", {}, 2, never, never, kClientStepMs},
        {"10 % loss", {}, 10, never, never, kClientStepMs},
        {"75 +- 25 ms, 2 % loss", {75, 25}, 2, never, never, kClientStepMs},
        {"75 +- 25 ms, a 3 s stall", {75, 25}, 0, 12, 24, kClientStepMs},
        {"a 10 s partition, stepping", {}, 0, 12, 12 + 10000 / kClientStepMs, kClientStepMs},
    };
    std::printf("%-28s %6s %6s %8s %8s %8s %s\n", "link", "sent", "taken", "answered", "p50 ms",
                "p99 ms", "agreed");
    for (const Case& c : cases) {
        Result result;
        std::string why;
        // A failed setup ends the whole bench with exit code 1, while a "NO" row does not affect
        // the exit code.
        if (!Run(c, steps, result, why)) {
            std::printf("%-28s %s\n", c.name, why.c_str());
            return 1;
        }
        const std::string agreed =
            result.agreed ? "yes, " + std::to_string(static_cast<int>(result.agreedAfterMs)) +
                                " ms after the last step"
                          : "NO";
        std::printf("%-28s %6d %6d %8d %8.0f %8.0f %s\n", c.name, result.sent, result.taken,
                    result.answered, result.p50, result.p99, agreed.c_str());
        // Shows each row at once even when the output is piped, as a case of 100 steps takes about
        // 26 s.
        std::fflush(stdout);
    }
    return 0;
}
