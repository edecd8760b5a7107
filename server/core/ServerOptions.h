#pragma once

#include <cstdint>
#include <string>

#include "platform/Tcp.h"
#include "protocol/Constants.h"
#include "server/core/AcceptThread.h"
#include "server/net/ClientThread.h"
#include "server/net/GwaSocketInfo.h"
#include "server/world/SyncCharaList.h"

namespace core {

// The server's command line, read in this one place. Every field starts at
// what the server does when its option is not given; an option given twice
// counts the last time.
struct ServerOptions {
    // --db none: no character is kept, as before there was a store.
    static constexpr char kNoStore[] = "none";

    // What the command line asks for: run the server, print the usage or the
    // version, or send one command to a running server (--ctl).
    enum class Action { Run, Help, Version, Control };
    Action action = Action::Run;

    uint16_t port = protocol::kDefaultPort;
    uint16_t maxPlayers = AcceptThread::kDefaultMaxPlayers;
    uint16_t maxPerAddress = AcceptThread::kDefaultMaxPerAddress;
    uint16_t deadPeerSeconds = net::GwaSocketInfo::kDeadPeerMs / 1000;
    uint16_t lingerSeconds = net::ClientThread::kDefaultLingerMs / 1000;
    uint16_t backlog = static_cast<uint16_t>(platform::TcpListener::MaxBacklog());
    // The operator's endpoint (--http): off while the address is empty.
    std::string httpAddress;
    uint16_t httpPort = 0;
    uint16_t floodLimit = net::ClientThread::kRequestsPerSecond;
    uint16_t tickMs = net::ClientThread::kDefaultTickMs;
    uint16_t sightBound = world::kMaxSightBound;
    // Empty for none: standard output, no bans kept, no control socket, and
    // the map from the usual folders.
    std::string logPath;
    std::string logLevel = "all";
    std::string consoleEncoding = "locale";
    std::string dataFolder;
    std::string bansPath;
    std::string controlPath;
    // Where the characters are kept (--db): an SQLite file's path, a
    // postgresql:// URL, or kNoStore; empty for store::DefaultStorePath().
    std::string storeWhere;
    // --ctl PATH COMMAND...: the socket, and the words after it joined by
    // single spaces.
    std::string ctlPath;
    std::string ctlCommand;
};

// Reads the command line into options, up to its end or to the first of
// --help, --version and --ctl (whose action it sets). False for an unknown
// option or a value its option does not take, with the reason the server
// prints after "server: ", such as "--port: needs a port number from 1 to
// 65535".
bool ReadServerOptions(int argc, char** argv, ServerOptions& options, std::string& error);

// The text --help prints (and a wrong command line, on standard error after
// the reason), made from the same table the options are read by.
const std::string& ServerUsage();

}  // namespace core
