/*
 * Builds a server host and a player host as network namespaces, joined through a third that holds
 * the link, and breaks or restores that link with nftables rules. Create checks for the tools,
 * wires the hosts over one bridge or through vde2 programs that delay the traffic, and proves the
 * path with a real connection. The names kept in server_, player_ and link_ tell Remove what to
 * delete, so a set-up that fails halfway is undone like a finished one. Enter moves the calling
 * thread to a host, while On gives the words that start a program there.
 */
#include "tests/network/TestNetwork.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/Tcp.h"

extern char** environ;

namespace netlab {
namespace {

namespace fs = std::filesystem;

constexpr char kPrefix[] = "gwanet-";
constexpr char kNamespaceFolder[] = "/run/netns";
// How long the link's programs get to make their taps, and the link to
// pass its first connection.
constexpr int kSetUpMs = 10000;

// Goes into the names beside the process id, so several networks of one process don't collide.
std::atomic<int> networksMade{0};

bool WaitFor(int timeoutMs, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tried before the clock, so it gets at least one try, and a slow one can run
    // past the deadline.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The namespaces of runs whose process is gone: a run that crashed or was
// killed could not remove its own.
void RemoveLeftovers() {
    std::error_code error;
    // With the error code, a missing folder gives an empty loop instead of an exception.
    for (const auto& entry : fs::directory_iterator(kNamespaceFolder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kPrefix, 0) != 0) {
            continue;
        }
        // atoi stops at the next dash: "gwanet-1234-0-s" gives 1234. The - 1 leaves out the
        // terminating zero that sizeof counts.
        const int pid = std::atoi(name.c_str() + sizeof kPrefix - 1);
        // Signal 0 only asks whether the process exists. Only ESRCH means it is gone; another
        // error, such as EPERM, comes from a living one, whose namespaces must stay.
        if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) {
            RunQuietly({"ip", "netns", "del", name});
        }
    }
}

}  // namespace

bool RunQuietly(const std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (const std::string& word : words) {
        // The pointers lead into words, which outlives the spawn; the child gets its own copy.
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program ended by a signal counts as failed, like one with a nonzero exit code.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TestNetwork::~TestNetwork() {
    Remove();
}

bool TestNetwork::Create(const Link& link, std::string& why) {
    if (geteuid() != 0) {
        why = "a test network needs root (network namespaces, nftables)";
        return false;
    }
    if (!RunQuietly({"ip", "-V"}) || !RunQuietly({"nft", "-v"})) {
        why = "no ip (iproute2) or nft (nftables) to make a test network with";
        return false;
    }
    if (link.delayMs != 0 &&
        (!RunQuietly({"sh", "-c", "command -v vde_switch && command -v wirefilter"}))) {
        why = "no vde_switch or wirefilter (vde2) to delay a link with";
        return false;
    }
    RemoveLeftovers();
    const std::string base =
        kPrefix + std::to_string(getpid()) + "-" + std::to_string(networksMade.fetch_add(1)) + "-";
    if (!RunQuietly({"ip", "netns", "add", base + "s"})) {
        why = "no network namespace could be made (ip netns add)";
        return false;
    }
    server_ = base + "s";
    // Opened before the first Enter, so it is the caller's own namespace, the way back for Create
    // and Remove. A namespace belongs to a thread, hence thread-self.
    home_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    bool ok = RunQuietly({"ip", "netns", "add", base + "p"});
    // From here a failed step only clears ok, and the later ones are skipped down to the common
    // end. A name is stored only once its namespace exists, so Remove has nothing false to delete.
    player_ = ok ? base + "p" : "";
    ok = ok && RunQuietly({"ip", "netns", "add", base + "l"});
    link_ = ok ? base + "l" : "";
    const auto in = [](const std::string& ns, std::vector<std::string> words) {
        words.insert(words.begin(), {"ip", "-n", ns});
        return RunQuietly(words);
    };
    // Each host's eth0 is one end of a pair whose other end is in the link.
    ok = ok &&
         in(link_, {"link", "add", "s", "type", "veth", "peer", "name", "eth0", "netns", server_});
    ok = ok &&
         in(link_, {"link", "add", "p", "type", "veth", "peer", "name", "eth0", "netns", player_});
    // No routes are added, so the two addresses must lie in the same /24 to reach each other.
    ok = ok && in(server_, {"addr", "add", std::string(kServerAddress) + "/24", "dev", "eth0"});
    ok = ok && in(player_, {"addr", "add", std::string(kPlayerAddress) + "/24", "dev", "eth0"});
    for (const std::string& host : {server_, player_}) {
        ok = ok && in(host, {"link", "set", "eth0", "up"}) && in(host, {"link", "set", "lo", "up"});
    }
    if (link.delayMs == 0) {
        ok = ok && in(link_, {"link", "add", "bs", "type", "bridge"}) &&
             in(link_, {"link", "set", "s", "master", "bs"}) &&
             in(link_, {"link", "set", "p", "master", "bs"});
        for (const char* device : {"s", "p", "bs"}) {
            ok = ok && in(link_, {"link", "set", device, "up"});
        }
    } else {
        // s - bs - tap ta - vde_switch - wirefilter - tap tb - bp - p. Both
        // programs end when their standard input does: with this process.
        vdeFolder_ = (fs::temp_directory_path() / (base + "vde")).string();
        ok = ok && in(link_, {"link", "add", "bs", "type", "bridge"}) &&
             in(link_, {"link", "add", "bp", "type", "bridge"}) &&
             in(link_, {"link", "set", "s", "master", "bs"}) &&
             in(link_, {"link", "set", "p", "master", "bp"});
        // A delay of 75 with a jitter of 25 becomes "75+25U", wirefilter's form for an even spread
        // around the delay.
        std::string delay = std::to_string(link.delayMs);
        if (link.jitterMs != 0) {
            delay += "+" + std::to_string(link.jitterMs) + "U";
        }
        const std::vector<std::vector<std::string>> programs = {
            {"ip", "netns", "exec", link_, "vde_switch", "--hub", "--tap", "ta", "--sock",
             vdeFolder_},
            {"ip", "netns", "exec", link_, "wirefilter", "-v", vdeFolder_ + ":tap://tb", "-d",
             delay},
        };
        const char* taps[] = {"ta", "tb"};
        const char* bridges[] = {"bs", "bp"};
        // The order matters: wirefilter attaches to the switch through vdeFolder_, so it starts
        // only once the switch's tap is there and on its bridge.
        for (size_t i = 0; ok && i < programs.size(); ++i) {
            auto program = std::make_unique<platform::ChildProcess>();
            ok = program->Start("/usr/bin/env", programs[i]);
            linkPrograms_.push_back(std::move(program));
            ok = ok &&
                 WaitFor(kSetUpMs,
                         [&] {
                             return in(link_, {"link", "show", taps[i]});
                         }) &&
                 in(link_, {"link", "set", taps[i], "master", bridges[i]});
        }
        for (const char* device : {"s", "p", "bs", "bp", "ta", "tb"}) {
            ok = ok && in(link_, {"link", "set", device, "up"});
        }
    }
    // The chain has no policy of its own, so it accepts by default: empty, it lets everything
    // through, which is what Heal relies on.
    ok = ok && Nft("add table bridge gwa") &&
         Nft("add chain bridge gwa forward { type filter hook forward priority 0; }");
    // A fresh bridge can take a moment before its first packets pass: the
    // link is ready once a connection from the player reaches the server.
    ok = ok && Enter(Host::Server);
    // A socket stays in the namespace it was made in, so this one goes on listening at the server
    // after the thread has moved to the player. Nothing needs to accept: the kernel completes the
    // handshake for the backlog.
    platform::TcpListener probe;
    ok = ok && probe.Listen(0, 4);
    ok = ok && Enter(Host::Player) && WaitFor(kSetUpMs, [&] {
             platform::TcpSocket socket;
             return platform::ConnectTcp(kServerAddress, probe.Port(), 1000, socket) ==
                    platform::ConnectOutcome::Connected;
         });
    probe.Close();
    // On success and failure alike the thread goes home, or whatever the test opened next would be
    // on the player's host. home_ stays open for Remove.
    if (home_ >= 0) {
        setns(home_, CLONE_NEWNET);
    }
    if (!ok) {
        why = "the test network could not be set up (ip, nft, vde2)";
        Remove();
    }
    return ok;
}

// Only the calling thread moves, and only sockets it makes afterwards belong to the host; those
// already open stay where they were. That lets one test connect bots from both hosts in turn.
bool TestNetwork::Enter(Host host) {
    const std::string path = std::string(kNamespaceFolder) + "/" + NameOf(host);
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    const bool entered = setns(descriptor, CLONE_NEWNET) == 0;
    close(descriptor);
    return entered;
}

// Put before a command's own words. env finds ip on the PATH, so the first word can be a full
// path.
std::vector<std::string> TestNetwork::On(Host host) const {
    return {"/usr/bin/env", "ip", "netns", "exec", NameOf(host)};
}

bool TestNetwork::Nft(const std::string& rule) {
    return !link_.empty() && RunQuietly({"ip", "netns", "exec", link_, "nft", rule});
}

bool TestNetwork::Cut() {
    // The frames vanish without a reset or a link going down, so both ends see nothing but
    // silence. Flushing first clears a loss rule and keeps repeated cuts from piling up.
    return Nft("flush chain bridge gwa forward") && Nft("add rule bridge gwa forward drop");
}

bool TestNetwork::SetLoss(int percent) {
    if (!Nft("flush chain bridge gwa forward")) {
        return false;
    }
    // The generator yields 0 to 99, so with percent = 5 the values 0 to 4 drop the frame. For 0
    // the flushed chain is already right.
    return percent == 0 || Nft("add rule bridge gwa forward numgen random mod 100 < " +
                               std::to_string(percent) + " drop");
}

bool TestNetwork::Heal() {
    return Nft("flush chain bridge gwa forward");
}

void TestNetwork::Remove() {
    if (home_ >= 0) {
        // The thread leaves first, since a namespace lives on while a thread is in it, even with
        // its name deleted. The link's programs go next, as they run inside link_. Every field is
        // emptied on the way, so the destructor's call after a failed Create finds nothing left to
        // do.
        setns(home_, CLONE_NEWNET);
        close(home_);
        home_ = -1;
    }
    linkPrograms_.clear();
    for (std::string* name : {&link_, &player_, &server_}) {
        if (!name->empty()) {
            RunQuietly({"ip", "netns", "del", *name});
            name->clear();
        }
    }
    if (!vdeFolder_.empty()) {
        std::error_code ignored;
        fs::remove_all(vdeFolder_, ignored);
        vdeFolder_.clear();
    }
}

}  // namespace netlab
