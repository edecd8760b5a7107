#include "server/core/ServerOptions.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace core {
namespace {

// How an option reads the words after its flag.
enum class Kind {
    Number,   // a whole number from `lowest` to `highest`, into `number`
    Text,     // any text but the empty one, into `text`
    Choice,   // one of the words of `value` ("all|events"), into `text`
    Address,  // ADDRESS:PORT, the address into `text` and the port into `number`
    Command,  // PATH COMMAND...: the path into `text`, the rest of the line after it
    Help,     // nothing; ends the reading
    Version,  // nothing; ends the reading
};

// One option: its flag, how it is read and checked, and its text in --help.
struct Row {
    const char* flag;
    // The value as the usage names it; "" for a flag alone.
    const char* value;
    Kind kind;
    uint16_t ServerOptions::*number;
    long lowest;
    long highest;
    std::string ServerOptions::*text;
    // What a refusal says the flag needs ("--backlog: needs a number from 1
    // to 65535"); a number's range is added to it.
    const char* needs;
    // Its lines in --help, apart by line ends.
    const char* help;
};

constexpr Row NumberRow(const char* flag, uint16_t ServerOptions::*field, long lowest, long highest,
                        const char* needs, const char* help) {
    return {flag, "N", Kind::Number, field, lowest, highest, nullptr, needs, help};
}

constexpr Row TextRow(const char* flag, const char* value, std::string ServerOptions::*field,
                      const char* needs, const char* help) {
    return {flag, value, Kind::Text, nullptr, 0, 0, field, needs, help};
}

constexpr Row kRows[] = {
    NumberRow("--port", &ServerOptions::port, 1, 65535, "a port number",
              "the TCP port to listen on (default " GWA_DEFAULT_PORT_TEXT ")"),
    NumberRow("--max-players", &ServerOptions::maxPlayers, 1, 65535, "a number",
              "connections beyond N players at once are closed\n"
              "at once (default 1000)"),
    NumberRow("--max-per-address", &ServerOptions::maxPerAddress, 0, 65535, "a number",
              "connections beyond N at once from one address (an\n"
              "IPv6 one by its /64) are closed at once (default 8,\n"
              "a household; 0: no limit)"),
    NumberRow("--dead-peer-seconds", &ServerOptions::deadPeerSeconds, 1, 65535, "a number",
              "a player whose connection stays silent for about\n"
              "N seconds (cable pulled, machine gone) is taken\n"
              "for gone (default 30)"),
    NumberRow("--linger-seconds", &ServerOptions::lingerSeconds, 0, 65535, "a number",
              "a keyed player whose link died stays in the world\n"
              "N seconds for its reconnect to take over (default\n"
              "60; 0: it leaves at once)"),
    NumberRow("--backlog", &ServerOptions::backlog, 1, 65535, "a number",
              "up to N connections wait to be taken in (default:\n"
              "the system's maximum); the system refuses the\n"
              "ones beyond"),
    {"--http", "ADDRESS:PORT", Kind::Address, &ServerOptions::httpPort, 1, 65535,
     &ServerOptions::httpAddress, "ADDRESS:PORT, e.g. 127.0.0.1:8070",
     "serves the operator's status page at /, /metrics\n"
     "for Prometheus and /healthz there (off by\n"
     "default; e.g. --http 127.0.0.1:8070)"},
    NumberRow("--flood-limit", &ServerOptions::floodLimit, 0, 65535, "a number",
              "a connection that keeps up more than N requests a\n"
              "second is closed as a flood (default 200; 0: no\n"
              "limit, for programs you trust)"),
    // A tick longer than a second would make the news late enough for
    // players to see it: a second is four steps.
    NumberRow("--tick-ms", &ServerOptions::tickMs, 0, 1000, "a number of milliseconds",
              "each player is sent the news around it at most\n"
              "once every N ms, so that a crowd wakes each of its\n"
              "players once a tick, not once for every step of\n"
              "every neighbour (default 20, at most 1000; 0: at\n"
              "once, for every change)"),
    // The default is the most a look takes in: everyone in sight, in any
    // crowd the default --max-players makes.
    NumberRow("--sight-bound", &ServerOptions::sightBound, 1, world::kMaxSightBound, "a number",
              "each player is told of at most N others in sight\n"
              "(default 1023, the most): one on every occupied\n"
              "cell first, nearest first; the rest of a bigger\n"
              "crowd as room is made"),
    TextRow("--log", "FILE", &ServerOptions::logPath, "a file name",
            "the console's lines go to the end of FILE instead\n"
            "of standard output; SIGHUP starts it anew (after\n"
            "a log rotation moved it away)"),
    {"--log-level", "all|events", Kind::Choice, nullptr, 0, 0, &ServerOptions::logLevel,
     "all or events",
     "all (the default): a line for every request and\n"
     "piece of news; events: only connections accepted,\n"
     "refused, failed or closed, clients deleted, deaths,\n"
     "revivals, forced stops and the stop"},
    {"--console-encoding", "locale|cp932", Kind::Choice, nullptr, 0, 0,
     &ServerOptions::consoleEncoding, "locale or cp932",
     "locale (the default): the console and the log are\n"
     "written in the encoding of the locale (UTF-8 where\n"
     "it names none), the players' names and chat and the\n"
     "Japanese words converted; cp932: in code page 932,\n"
     "the bytes the server always wrote"},
    TextRow("--data", "DIR", &ServerOptions::dataFolder, "a folder",
            "the folder of the world map (worlddata) whose walls\n"
            "nobody may step into (default: the first of dat,\n"
            "~/.local/share/gwa/dat, /usr/share/gwa/dat and\n"
            "/usr/share/gwa-server that holds one)"),
    TextRow("--bans", "FILE", &ServerOptions::bansPath, "a file name",
            "keeps the bans in FILE across restarts: read at\n"
            "start, rewritten at every ban and unban"),
    TextRow("--db", "PATH|URL|none", &ServerOptions::storeWhere, "a file, a URL or none",
            "keeps the players' characters in the SQLite file\n"
            "PATH, or in the PostgreSQL database of a\n"
            "postgresql://... URL (default: world.db in\n"
            "$STATE_DIRECTORY, else in $XDG_STATE_HOME/gwa,\n"
            "else in ~/.local/state/gwa); none keeps nobody"),
    TextRow("--control", "PATH", &ServerOptions::controlPath, "a socket path",
            "takes the console's commands on a Unix socket at\n"
            "PATH too (mode 0660; root and the server's own\n"
            "user only)"),
    {"--ctl", "PATH COMMAND...", Kind::Command, nullptr, 0, 0, &ServerOptions::ctlPath,
     "a socket path and a command",
     "sends one command to the server whose control\n"
     "socket is PATH and prints the answer (exit 0; 1\n"
     "for an error; 2 when no server is there), e.g.\n"
     "server --ctl /run/gwa-server/control who"},
    {"--version", "", Kind::Version, nullptr, 0, 0, nullptr, "", "the version of the game"},
    {"--help", "", Kind::Help, nullptr, 0, 0, nullptr, "", "this text"},
};

constexpr char kAbout[] =
    "Runs the game world and listens for players on TCP port N.\n"
    "Type 0 or stop and Enter, or send SIGINT or SIGTERM, to stop it in order.\n"
    "Without --log, SIGHUP stops it in order too.\n"
    "The console takes the operator's commands, one a line (help lists them):\n"
    "who, kick ID|NAME, ban ADDRESS[/LENGTH]|NAME [MINUTES|never [REASON...]],\n"
    "unban, bans, player NAME, stop.\n";

// The usage's lines are at most this wide; its option texts start in this
// column.
constexpr size_t kUsageWidth = 80;
constexpr size_t kHelpColumn = 25;

const Row* FindRow(const std::string& flag) {
    // -h is the one short flag, as most programs take it.
    const std::string name = flag == "-h" ? "--help" : flag;
    for (const Row& row : kRows) {
        if (name == row.flag) {
            return &row;
        }
    }
    return nullptr;
}

// A number written in decimal digits only (no sign, at most five of them)
// within the row's range.
bool ReadNumber(const Row& row, const char* text, uint16_t& number) {
    if (*text == '\0' || std::strspn(text, "0123456789") != std::strlen(text) ||
        std::strlen(text) > 5) {
        return false;
    }
    const long value = std::strtol(text, nullptr, 10);
    if (value < row.lowest || value > row.highest) {
        return false;
    }
    number = static_cast<uint16_t>(value);
    return true;
}

// "ADDRESS:PORT" (the address may be a name, or an IPv6 address in
// brackets), the port within the row's range or 0, which takes a free one.
bool ReadAddress(const Row& row, const std::string& text, std::string& address, uint16_t& port) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    const std::string digits = text.substr(colon + 1);
    if (digits == "0") {
        port = 0;
    } else if (!ReadNumber(row, digits.c_str(), port)) {
        return false;
    }
    address = text.substr(0, colon);
    if (address.size() > 2 && address.front() == '[' && address.back() == ']') {
        address = address.substr(1, address.size() - 2);
    }
    return true;
}

// One of the words of the row's value, such as all or events of "all|events".
bool IsChoice(const Row& row, const std::string& word) {
    const std::string bars = std::string("|") + row.value + "|";
    return !word.empty() && word.find('|') == std::string::npos &&
           bars.find("|" + word + "|") != std::string::npos;
}

std::string Refusal(const Row& row) {
    std::string needs = std::string(row.flag) + ": needs " + row.needs;
    if (row.kind == Kind::Number) {
        needs += " from " + std::to_string(row.lowest) + " to " + std::to_string(row.highest);
    }
    return needs;
}

// Reads the value of row's flag at argv[i] (i + 1 is the first word after
// it) and moves i past what it took; false when the words there do not do.
bool ReadRow(const Row& row, int argc, char** argv, int& i, ServerOptions& options) {
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    switch (row.kind) {
        case Kind::Number:
            if (!value || !ReadNumber(row, value, options.*row.number)) {
                return false;
            }
            break;
        case Kind::Text:
            if (!value || *value == '\0') {
                return false;
            }
            options.*row.text = value;
            break;
        case Kind::Choice:
            if (!value || !IsChoice(row, value)) {
                return false;
            }
            options.*row.text = value;
            break;
        case Kind::Address:
            if (!value || !ReadAddress(row, value, options.*row.text, options.*row.number)) {
                return false;
            }
            break;
        case Kind::Command:
            // The path and at least one word of the command.
            if (i + 2 >= argc || *value == '\0') {
                return false;
            }
            options.*row.text = value;
            options.ctlCommand = argv[i + 2];
            for (int word = i + 3; word < argc; ++word) {
                options.ctlCommand += std::string(" ") + argv[word];
            }
            options.action = ServerOptions::Action::Control;
            return true;
        case Kind::Help:
            options.action = ServerOptions::Action::Help;
            return true;
        case Kind::Version:
            options.action = ServerOptions::Action::Version;
            return true;
    }
    ++i;
    return true;
}

// "[--port N]" in the synopsis, "--port N" in the list below it.
std::string FlagAndValue(const Row& row) {
    return *row.value == '\0' ? row.flag : std::string(row.flag) + " " + row.value;
}

std::string MakeUsage() {
    // The settings, wrapped within the width; the options that do something
    // else than run the server, each a line of its own but for --help and
    // --version, which every program takes.
    std::string usage = "Usage: server";
    size_t lineStart = 0;
    for (const Row& row : kRows) {
        if (row.kind == Kind::Command || row.kind == Kind::Help || row.kind == Kind::Version) {
            continue;
        }
        const std::string entry = " [" + FlagAndValue(row) + "]";
        if (usage.size() - lineStart + entry.size() > kUsageWidth) {
            usage += "\n";
            lineStart = usage.size();
            usage += std::string(std::strlen("Usage: server"), ' ');
        }
        usage += entry;
    }
    usage += "\n";
    for (const Row& row : kRows) {
        if (row.kind == Kind::Command) {
            usage += "       server " + FlagAndValue(row) + "\n";
        }
    }
    usage += kAbout;
    for (const Row& row : kRows) {
        std::string line = "  " + FlagAndValue(row);
        // A flag too long for its column has its text start on the next line.
        line += line.size() < kHelpColumn ? std::string(kHelpColumn - line.size(), ' ')
                                          : "\n" + std::string(kHelpColumn, ' ');
        for (const char* text = row.help; *text != '\0'; ++text) {
            line += *text;
            if (*text == '\n') {
                line += std::string(kHelpColumn, ' ');
            }
        }
        usage += line + "\n";
    }
    return usage;
}

}  // namespace

bool ReadServerOptions(int argc, char** argv, ServerOptions& options, std::string& error) {
    for (int i = 1; i < argc && options.action == ServerOptions::Action::Run; ++i) {
        const Row* row = FindRow(argv[i]);
        if (!row) {
            error = std::string(argv[i]) + ": unknown option";
            return false;
        }
        if (!ReadRow(*row, argc, argv, i, options)) {
            error = Refusal(*row);
            return false;
        }
    }
    return true;
}

const std::string& ServerUsage() {
    static const std::string usage = MakeUsage();
    return usage;
}

}  // namespace core
