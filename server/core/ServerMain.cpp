#include "server/core/ServerMain.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/ServiceNotify.h"
#include "platform/StopSignals.h"
#include "platform/Thread.h"
#include "protocol/Constants.h"
#include "server/core/AcceptThread.h"
#include "server/core/Commands.h"
#include "server/core/ConsoleLoop.h"
#include "server/core/ControlClient.h"
#include "server/core/Listener.h"
#include "server/core/WorldMapFile.h"
#include "server/ops/BanList.h"
#include "server/ops/ControlSocket.h"
#include "server/ops/OperatorEndpoint.h"
#include "server/ops/SnapshotBoard.h"

namespace core {
namespace {

constexpr char kUsage[] =
    "Usage: server [--port N] [--max-players N] [--dead-peer-seconds N] [--backlog N]\n"
    "              [--http ADDRESS:PORT] [--flood-limit N] [--tick-ms N]\n"
    "              [--log FILE] [--log-level all|events] [--data DIR]\n"
    "              [--bans FILE] [--control PATH]\n"
    "       server --ctl PATH COMMAND...\n"
    "Runs the game world and listens for players on TCP port N.\n"
    "Type 0 or stop and Enter, or send SIGINT or SIGTERM, to stop it in order.\n"
    "The console takes the operator's commands, one a line (help lists them):\n"
    "who, kick ID, ban ADDRESS[/LENGTH] [MINUTES|never [REASON...]], unban, bans,\n"
    "stop.\n"
    "  --port N               the TCP port to listen on (default " GWA_DEFAULT_PORT_TEXT
    ")\n"
    "  --max-players N        connections beyond N players at once are closed\n"
    "                         at once (default 1000)\n"
    "  --dead-peer-seconds N  a player whose connection stays silent for about\n"
    "                         N seconds (cable pulled, machine gone) is taken\n"
    "                         for gone (default 30)\n"
    "  --backlog N            up to N connections wait to be taken in (default:\n"
    "                         the system's maximum); the system refuses the\n"
    "                         ones beyond\n"
    "  --http ADDRESS:PORT    serves the operator's status page at /, /metrics\n"
    "                         for Prometheus and /healthz there (off by\n"
    "                         default; e.g. --http 127.0.0.1:8070)\n"
    "  --flood-limit N        a connection that keeps up more than N requests a\n"
    "                         second is closed as a flood (default 200; 0: no\n"
    "                         limit, for programs you trust)\n"
    "  --tick-ms N            each player is sent the news around it at most\n"
    "                         once every N ms, so that a crowd wakes each of its\n"
    "                         players once a tick, not once for every step of\n"
    "                         every neighbour (default 20, at most 1000; 0: at\n"
    "                         once, for every change)\n"
    "  --log FILE             the console's lines go to the end of FILE instead\n"
    "                         of standard output; SIGHUP starts it anew (after\n"
    "                         a log rotation moved it away)\n"
    "  --log-level all|events all (the default): a line for every request and\n"
    "                         piece of news; events: only connections accepted,\n"
    "                         refused, failed or closed, clients deleted, deaths,\n"
    "                         revivals, forced stops and the stop\n"
    "  --data DIR             the folder of the world map (worlddata) whose walls\n"
    "                         nobody may step into (default: the first of dat,\n"
    "                         ~/.local/share/gwa/dat, /usr/share/gwa/dat and\n"
    "                         /usr/share/gwa-server that holds one)\n"
    "  --bans FILE            keeps the bans in FILE across restarts: read at\n"
    "                         start, rewritten at every ban and unban\n"
    "  --control PATH         takes the console's commands on a Unix socket at\n"
    "                         PATH too (mode 0660; root and the server's own\n"
    "                         user only)\n"
    "  --ctl PATH COMMAND...  sends one command to the server whose control\n"
    "                         socket is PATH and prints the answer (exit 0; 1\n"
    "                         for an error; 2 when no server is there), e.g.\n"
    "                         server --ctl /run/gwa-server/control who\n"
    "  --version              the version of the game\n"
    "  --help                 this text\n";

// A tick longer than this would make the news late enough for players to
// see it: a second is four steps.
constexpr uint16_t kMaxTickMs = 1000;

// A number from `lowest` (1 unless 0 means something) to 65535, written in
// decimal digits only: a port, a number of players (there are no more
// identifiers than that), seconds, or requests a second.
bool ParseNumber(const char* text, uint16_t& number, long lowest = 1) {
    if (*text == '\0' || std::strspn(text, "0123456789") != std::strlen(text) ||
        std::strlen(text) > 5) {
        return false;
    }
    const long value = std::strtol(text, nullptr, 10);
    if (value < lowest || value > 65535) {
        return false;
    }
    number = static_cast<uint16_t>(value);
    return true;
}

// "ADDRESS:PORT" (the address may be a name, or an IPv6 address in
// brackets); port 0 takes a free one.
bool ParseHttpAddress(const std::string& text, std::string& address, uint16_t& port) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    address = text.substr(0, colon);
    if (address.size() > 2 && address.front() == '[' && address.back() == ']') {
        address = address.substr(1, address.size() - 2);
    }
    const std::string digits = text.substr(colon + 1);
    if (digits == "0") {
        port = 0;
        return true;
    }
    return ParseNumber(digits.c_str(), port);
}

}  // namespace

int ServerMain(int argc, char** argv) {
    uint16_t port = protocol::kDefaultPort;
    uint16_t maxPlayers = AcceptThread::kDefaultMaxPlayers;
    uint16_t deadPeerSeconds = net::GwaSocketInfo::kDeadPeerMs / 1000;
    uint16_t floodLimit = net::ClientThread::kRequestsPerSecond;
    uint16_t tickMs = net::ClientThread::kDefaultTickMs;
    uint16_t backlog = static_cast<uint16_t>(platform::TcpListener::MaxBacklog());
    bool http = false;
    std::string httpAddress;
    uint16_t httpPort = 0;
    std::string logPath;
    std::string dataFolder;
    platform::ConsoleLevel logLevel = platform::ConsoleLevel::All;
    std::string bansPath;
    std::string controlPath;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (option == "--version") {
            std::printf("server %s\n", GWA_VERSION);
            return 0;
        }
        if (option == "--log") {
            if (i + 1 < argc && argv[i + 1][0] != '\0') {
                logPath = argv[++i];
                continue;
            }
            std::fprintf(stderr, "server: --log: needs a file name\n%s", kUsage);
            return 2;
        }
        if (option == "--data") {
            if (i + 1 < argc && argv[i + 1][0] != '\0') {
                dataFolder = argv[++i];
                continue;
            }
            std::fprintf(stderr, "server: --data: needs a folder\n%s", kUsage);
            return 2;
        }
        if (option == "--ctl") {
            if (i + 2 < argc && argv[i + 1][0] != '\0') {
                std::string command = argv[i + 2];
                for (int word = i + 3; word < argc; ++word) {
                    command += std::string(" ") + argv[word];
                }
                return RunControlCommand(argv[i + 1], command);
            }
            std::fprintf(stderr, "server: --ctl: needs a socket path and a command\n%s", kUsage);
            return 2;
        }
        if (option == "--bans" || option == "--control") {
            if (i + 1 < argc && argv[i + 1][0] != '\0') {
                (option == "--bans" ? bansPath : controlPath) = argv[++i];
                continue;
            }
            std::fprintf(stderr, "server: %s: needs a %s\n%s", option.c_str(),
                         option == "--bans" ? "file name" : "socket path", kUsage);
            return 2;
        }
        if (option == "--log-level") {
            const std::string level = i + 1 < argc ? argv[i + 1] : "";
            if (level == "all" || level == "events") {
                logLevel =
                    level == "all" ? platform::ConsoleLevel::All : platform::ConsoleLevel::Events;
                ++i;
                continue;
            }
            std::fprintf(stderr, "server: --log-level: needs all or events\n%s", kUsage);
            return 2;
        }
        if (option == "--http") {
            if (i + 1 < argc && ParseHttpAddress(argv[i + 1], httpAddress, httpPort)) {
                http = true;
                ++i;
                continue;
            }
            std::fprintf(stderr, "server: --http: needs ADDRESS:PORT, e.g. 127.0.0.1:8070\n%s",
                         kUsage);
            return 2;
        }
        uint16_t* const value = option == "--port"                ? &port
                                : option == "--max-players"       ? &maxPlayers
                                : option == "--dead-peer-seconds" ? &deadPeerSeconds
                                : option == "--flood-limit"       ? &floodLimit
                                : option == "--backlog"           ? &backlog
                                : option == "--tick-ms"           ? &tickMs
                                                                  : nullptr;
        const bool zeroAllowed = value == &floodLimit || value == &tickMs;
        const long lowest = zeroAllowed ? 0 : 1;
        if (value && i + 1 < argc && ParseNumber(argv[i + 1], *value, lowest) &&
            (value != &tickMs || tickMs <= kMaxTickMs)) {
            ++i;
            continue;
        }
        std::fprintf(stderr, "server: %s: %s\n%s", option.c_str(),
                     option == "--port"     ? "needs a port number from 1 to 65535"
                     : value == &tickMs     ? "needs a number of milliseconds from 0 to 1000"
                     : value == &floodLimit ? "needs a number from 0 to 65535"
                     : value                ? "needs a number from 1 to 65535"
                                            : "unknown option",
                     kUsage);
        return 2;
    }
    AcceptThread::Settings settings;
    settings.maxPlayers = maxPlayers;
    settings.deadPeerMs = deadPeerSeconds * 1000u;
    settings.requestsPerSecond = floodLimit;
    settings.tickMs = tickMs;

    if (!logPath.empty() && !platform::ConsoleLogToFile(logPath.c_str())) {
        std::fprintf(stderr, "server: cannot open the log file %s\n", logPath.c_str());
        return 1;
    }
    platform::ConsoleSetLevel(logLevel);
    // The players' threads print a line for nearly every message; none of
    // them should wait for the terminal or the disk to take it, not even
    // when they cannot keep up: lines are dropped and counted then.
    platform::ConsoleWriteInBackground();
    // Before any thread starts: from now on a stop signal, whichever thread
    // it lands on, only raises the event the console loop waits for.
    if (!platform::InstallStopSignals()) {
        std::fprintf(stderr, "server: SIGINT and SIGTERM cannot be caught; type 0 to stop\n");
    }
    // Before any player's thread runs: the walls are only read after this.
    LoadWorldMap(dataFolder);
    Listener listener;
    if (!listener.Listen(port, backlog)) {
        std::fprintf(stderr, "server: cannot listen on TCP port %u: it is in use or not allowed\n",
                     port);
        return 1;
    }
    // Only with --http: otherwise no snapshot is taken and no thread or
    // socket is added.
    std::unique_ptr<ops::SnapshotBoard> board;
    std::unique_ptr<ops::OperatorEndpoint> endpoint;
    if (http) {
        board = std::make_unique<ops::SnapshotBoard>();
        endpoint = std::make_unique<ops::OperatorEndpoint>(*board);
        if (!endpoint->Listen(httpAddress, httpPort) || !endpoint->Start()) {
            std::fprintf(stderr, "server: cannot serve HTTP on %s port %u\n", httpAddress.c_str(),
                         httpPort);
            return 1;
        }
        settings.board = board.get();
    }
    // The bans and the operator's commands; the control socket serves them
    // before any player is taken in.
    ops::BanList bans;
    if (!bansPath.empty() &&
        !bans.UseFile(bansPath, platform::WallSeconds(), [](const std::string& line) {
            platform::ConsoleEvent("%s\n", line.c_str());
        })) {
        // Starting without them would let the banned in, and the next ban
        // would write over the file.
        std::fprintf(stderr, "server: cannot read the bans in %s\n", bansPath.c_str());
        return 1;
    }
    settings.bans = &bans;
    Commands commands(listener.Clients(), bans);
    ops::ControlSocket control;
    if (!controlPath.empty()) {
        std::string error;
        const auto run = [&commands](const std::string& line) {
            const Commands::Answer answer = commands.Run(line);
            if (answer.stop) {
                platform::RaiseStop();
            }
            return answer.Text();
        };
        if (!control.Start(controlPath, run, error)) {
            std::fprintf(stderr, "server: cannot make the control socket %s: %s\n",
                         controlPath.c_str(), error.c_str());
            return 1;
        }
    }
    platform::Thread acceptThread;
    if (!AcceptThread::Start(listener, settings, acceptThread)) {
        std::fprintf(stderr, "server: the accept thread cannot be started\n");
        return 1;
    }
    // Named once the accept thread runs, so whoever reads the port from this
    // line finds /healthz answering 200.
    if (endpoint) {
        std::fprintf(stderr, "server: HTTP on %s port %u\n", endpoint->Address().c_str(),
                     endpoint->Port());
    }
    std::fprintf(stderr, "server: listening on TCP port %u\n", port);
    platform::NotifyReady();

    RunConsoleLoop(commands);
    platform::NotifyStopping();
    listener.Stop();
    acceptThread.Wait();
    control.Stop();
    if (endpoint) {
        endpoint->Stop();
    }
    return 0;
}

}  // namespace core
