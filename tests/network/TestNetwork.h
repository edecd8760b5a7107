#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"

namespace netlab {

// Two hosts of the test's own, the server's and a player's, each a network
// namespace with one address, joined by a link in a third namespace: a
// bridge, or, for a link with delay, two bridges with vde2's switch and
// wire filter between them. nftables rules on the link's bridges drop
// packets: all of them (a cut), a share of them (loss), or none. Names carry
// the process identifier, so that runs at the same time keep apart, and
// whatever a run that died left behind is removed by the next one. Needs
// root; Create says why when it cannot make the hosts.
class TestNetwork {
  public:
    // Each way; jitter is spread evenly over delay ± jitter.
    struct Link {
        uint32_t delayMs = 0;
        uint32_t jitterMs = 0;
    };
    enum class Host { Server, Player };

    static constexpr char kServerAddress[] = "10.77.0.1";
    static constexpr char kPlayerAddress[] = "10.77.0.2";

    TestNetwork() = default;
    // Remove.
    ~TestNetwork();
    TestNetwork(const TestNetwork&) = delete;
    TestNetwork& operator=(const TestNetwork&) = delete;

    // False, with the reason in `why`, when the hosts cannot be made (not
    // root, tools missing); nothing is left behind then.
    bool Create(const Link& link, std::string& why);
    // The calling thread joins the host: the sockets it makes and the
    // programs it starts from then on are that host's.
    bool Enter(Host host);
    // A command line run on the host: these words (the first a whole path),
    // then the program's.
    std::vector<std::string> On(Host host) const;

    // Every packet between the hosts dropped, without a word to either end.
    bool Cut();
    // This share of the packets, in per cent, dropped each way (0: none).
    bool SetLoss(int percent);
    // Nothing dropped any more.
    bool Heal();

    // Leaves the hosts (the calling thread returns to where Create found
    // it), stops the link's programs and removes the namespaces.
    void Remove();

  private:
    bool Nft(const std::string& rule);
    std::string NameOf(Host host) const { return host == Host::Server ? server_ : player_; }

    std::string server_;
    std::string player_;
    std::string link_;
    std::string vdeFolder_;
    int home_ = -1;  // the namespace the calling thread came from
    std::vector<std::unique_ptr<platform::ChildProcess>> linkPrograms_;
};

// Runs a command line of words without a shell; true when it exits with 0.
bool RunQuietly(const std::vector<std::string>& words);

}  // namespace netlab
