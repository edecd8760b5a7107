#include "server/core/ServerMain.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/ProcessUsage.h"
#include "platform/ServiceNotify.h"
#include "platform/StopSignals.h"
#include "platform/Thread.h"
#include "protocol/KeyProof.h"
#include "server/core/AcceptThread.h"
#include "server/core/Commands.h"
#include "server/core/ConsoleLoop.h"
#include "server/core/ControlClient.h"
#include "server/core/Listener.h"
#include "server/core/ServerOptions.h"
#include "server/core/WorldMapFile.h"
#include "server/net/Login.h"
#include "server/ops/BanList.h"
#include "server/ops/ControlSocket.h"
#include "server/ops/OperatorEndpoint.h"
#include "server/ops/SnapshotBoard.h"
#include "server/store/CharacterStore.h"
#include "server/store/Keeper.h"
#include "server/world/SyncCharaList.h"

namespace core {
namespace {

// The console's lines: where they go, which of them, and that no thread
// waits for them. False, said on standard error, when the log file cannot
// be opened.
bool OpenConsole(const ServerOptions& options) {
    if (!options.logPath.empty() && !platform::ConsoleLogToFile(options.logPath.c_str())) {
        std::fprintf(stderr, "server: cannot open the log file %s\n", options.logPath.c_str());
        return false;
    }
    platform::ConsoleSetLevel(options.logLevel == "events" ? platform::ConsoleLevel::Events
                                                           : platform::ConsoleLevel::All);
    if (!platform::ConsoleSetEncoding(options.consoleEncoding == "cp932"
                                          ? platform::ConsoleEncoding::Cp932
                                          : platform::ConsoleEncoding::Locale)) {
        std::fprintf(stderr,
                     "server: the locale's encoding cannot be written; the console stays in code "
                     "page 932\n");
    }
    // The players' threads print a line for nearly every message; none of
    // them should wait for the terminal or the disk to take it, not even
    // when they cannot keep up: lines are dropped and counted then.
    platform::ConsoleWriteInBackground();
    return true;
}

// The running server's parts, declared in the order they start and so
// destroyed in the order they may go: the accept thread's handle first, the
// listener with its clients last.
class Server {
  public:
    explicit Server(const ServerOptions& options) : options_(options) {}

    // Opens the character store, listens, serves the operator's parts and
    // starts the accept thread. False, said on standard error, when one of
    // them cannot be had: the store, the port, the HTTP endpoint, the ban
    // file, the control socket or the thread.
    bool Start();
    // The console loop, until a stop: typed, sent to the control socket or
    // signalled.
    void Run() { RunConsoleLoop(commands_); }
    // Stops the accept thread (which stops every player's thread first, each
    // noting its character's last values), then the saving thread, which
    // writes them, and the operator's parts.
    void Stop();

  private:
    // Without --db none: a store for the arrivals, one for the saving
    // thread, which is started, and one for the operator's commands.
    bool OpenStore();
    // Raises the open files' limit as far as the system lets, and says so
    // on standard error when that is still too few for --max-players.
    void WarnOfFewOpenFiles() const;
    bool ServeHttp();
    bool ReadBans();
    bool OpenControlSocket();

    const ServerOptions& options_;
    AcceptThread::Settings settings_;
    // Outlive the listener's clients, whose threads read and note through
    // them.
    std::unique_ptr<net::LockedStore> arrivals_;
    std::unique_ptr<store::Keeper> keeper_;
    net::PlayingNames playing_;
    Listener listener_;
    // Only with --http: otherwise no snapshot is taken and no thread or
    // socket is added.
    std::unique_ptr<ops::SnapshotBoard> board_;
    std::unique_ptr<ops::OperatorEndpoint> endpoint_;
    ops::BanList bans_;
    Commands commands_{listener_.Clients(), bans_};
    ops::ControlSocket control_;
    platform::Thread acceptThread_;
};

bool Server::Start() {
    settings_.maxPlayers = options_.maxPlayers;
    settings_.maxPerAddress = options_.maxPerAddress;
    settings_.deadPeerMs = options_.deadPeerSeconds * 1000u;
    settings_.requestsPerSecond = options_.floodLimit;
    settings_.tickMs = options_.tickMs;
    settings_.keeping.nameWaitMs = settings_.deadPeerMs;
    settings_.keeping.lingerMs = options_.lingerSeconds * 1000u;
    WarnOfFewOpenFiles();
    // Before any player enters the world.
    world::SetSightBound(options_.sightBound);
    // Before any player's thread runs: the walls are only read after this.
    // A file that is there but is no map stops the start.
    if (!LoadWorldMap(options_.dataFolder) || !OpenStore()) {
        return false;
    }
    if (!listener_.Listen(options_.port, options_.backlog)) {
        std::fprintf(stderr, "server: cannot listen on TCP port %u: it is in use or not allowed\n",
                     options_.port);
        return false;
    }
    // The bans and the operator's commands; the control socket serves them
    // before any player is taken in.
    if (!ServeHttp() || !ReadBans() || !OpenControlSocket()) {
        return false;
    }
    if (!AcceptThread::Start(listener_, settings_, acceptThread_)) {
        std::fprintf(stderr, "server: the accept thread cannot be started\n");
        return false;
    }
    // Named once the accept thread runs, so whoever reads the port from this
    // line finds /healthz answering 200.
    if (endpoint_) {
        std::fprintf(stderr, "server: HTTP on %s port %u\n", endpoint_->Address().c_str(),
                     endpoint_->Port());
    }
    std::fprintf(stderr, "server: listening on TCP port %u\n", options_.port);
    platform::NotifyReady();
    return true;
}

void Server::WarnOfFewOpenFiles() const {
    // Each player holds its socket and its thread's wake-up signal; the
    // store's files, the listener, the operator's sockets and the console
    // take a few more.
    constexpr long kPerPlayer = 2;
    constexpr long kBesidesPlayers = 64;
    const long limit = platform::RaiseOpenFileLimit();
    if (limit < 0 || limit >= options_.maxPlayers * kPerPlayer + kBesidesPlayers) {
        return;
    }
    const long players = std::max(0L, (limit - kBesidesPlayers) / kPerPlayer);
    std::fprintf(stderr,
                 "server: this process may open %ld files, enough for about %ld players of "
                 "--max-players %u; newcomers beyond them are refused (raise the limit: "
                 "ulimit -n, or LimitNOFILE= in a systemd unit)\n",
                 limit, players, options_.maxPlayers);
}

bool Server::OpenStore() {
    const std::string where =
        options_.storeWhere.empty() ? store::DefaultStorePath() : options_.storeWhere;
    if (where == ServerOptions::kNoStore) {
        return true;
    }
    // The URL of a database may hold a password: only a file is named.
    const bool isFile = where.find("://") == std::string::npos;
    const std::string named = isFile ? where : "the PostgreSQL database of --db";
    std::string error;
    std::unique_ptr<store::CharacterStore> arrivals = store::OpenStore(where, error);
    std::unique_ptr<store::CharacterStore> saving =
        arrivals ? store::OpenStore(where, error) : nullptr;
    std::unique_ptr<store::CharacterStore> looking =
        saving ? store::OpenStore(where, error) : nullptr;
    if (!looking) {
        std::fprintf(stderr, "server: cannot open the character store %s: %s\n", named.c_str(),
                     error.c_str());
        return false;
    }
    arrivals_ = std::make_unique<net::LockedStore>(std::move(arrivals));
    keeper_ = std::make_unique<store::Keeper>(std::move(saving));
    if (!keeper_->Start()) {
        std::fprintf(stderr, "server: the saving thread cannot be started\n");
        return false;
    }
    settings_.keeping.store = arrivals_.get();
    settings_.keeping.playing = &playing_;
    settings_.storeCounts = [keeper = keeper_.get()] { return keeper->Counts(); };
    commands_.UseStore(std::move(looking));
    settings_.keeping.note = [arrivals = arrivals_.get(),
                              keeper = keeper_.get()](const store::StoredCharacter& character) {
        arrivals->Remember(character, platform::NowMs());
        keeper->Note(character);
    };
    std::fprintf(stderr, "server: characters kept in %s\n", named.c_str());
    return true;
}

bool Server::ServeHttp() {
    if (options_.httpAddress.empty()) {
        return true;
    }
    board_ = std::make_unique<ops::SnapshotBoard>();
    endpoint_ = std::make_unique<ops::OperatorEndpoint>(*board_);
    if (!endpoint_->Listen(options_.httpAddress, options_.httpPort) || !endpoint_->Start()) {
        std::fprintf(stderr, "server: cannot serve HTTP on %s port %u\n",
                     options_.httpAddress.c_str(), options_.httpPort);
        return false;
    }
    settings_.board = board_.get();
    return true;
}

bool Server::ReadBans() {
    if (!options_.bansPath.empty() &&
        !bans_.UseFile(options_.bansPath, platform::WallSeconds(),
                       [](const std::string& line) { platform::ConsoleEventAsIs(line + "\n"); })) {
        // Starting without them would let the banned in, and the next ban
        // would write over the file.
        std::fprintf(stderr, "server: cannot read the bans in %s\n", options_.bansPath.c_str());
        return false;
    }
    settings_.bans = &bans_;
    // A banned name is a banned key: its proof is answered with the reason.
    settings_.keeping.banned = [bans = &bans_](const protocol::PublicKey& key,
                                               std::string& reason) {
        ops::Ban ban;
        if (!bans->FindKey(key, platform::WallSeconds(), ban)) {
            return false;
        }
        reason = net::BannedText(ban.reason);
        return true;
    };
    return true;
}

bool Server::OpenControlSocket() {
    if (options_.controlPath.empty()) {
        return true;
    }
    const auto run = [this](const std::string& line) {
        const Commands::Answer answer = commands_.Run(line);
        if (answer.stop) {
            platform::RaiseStop();
        }
        return answer.Text();
    };
    std::string error;
    if (!control_.Start(options_.controlPath, run, error)) {
        std::fprintf(stderr, "server: cannot make the control socket %s: %s\n",
                     options_.controlPath.c_str(), error.c_str());
        return false;
    }
    return true;
}

void Server::Stop() {
    platform::NotifyStopping();
    listener_.Stop();
    acceptThread_.Wait();
    if (keeper_) {
        keeper_->Stop();
    }
    control_.Stop();
    if (endpoint_) {
        endpoint_->Stop();
    }
}

int RunServer(const ServerOptions& options) {
    if (!OpenConsole(options)) {
        return 1;
    }
    // Before any thread starts: from now on a stop signal, whichever thread
    // it lands on, only raises the event the console loop waits for.
    if (!platform::InstallStopSignals()) {
        std::fprintf(stderr, "server: SIGINT and SIGTERM cannot be caught; type 0 to stop\n");
    }
    // Every connection's challenge is drawn from libsodium's random source.
    if (!protocol::InitKeys()) {
        std::fprintf(stderr, "server: the key library cannot start here\n");
        return 1;
    }
    Server server(options);
    if (!server.Start()) {
        return 1;
    }
    server.Run();
    server.Stop();
    return 0;
}

}  // namespace

int ServerMain(int argc, char** argv) {
    ServerOptions options;
    std::string error;
    if (!ReadServerOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "server: %s\n%s", error.c_str(), ServerUsage().c_str());
        return 2;
    }
    switch (options.action) {
        case ServerOptions::Action::Help:
            std::fputs(ServerUsage().c_str(), stdout);
            return 0;
        case ServerOptions::Action::Version:
            std::printf("server %s\n", GWA_VERSION);
            return 0;
        case ServerOptions::Action::Control:
            return RunControlCommand(options.ctlPath, options.ctlCommand);
        case ServerOptions::Action::Run:
            break;
    }
    return RunServer(options);
}

}  // namespace core
