#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "server/core/ClientList.h"
#include "server/ops/BanList.h"

namespace core {

// The operator's commands, one line each, from the console or the control
// socket: help, who, kick, ban, unban, bans, stop (and 0). They act on the
// players only through the client list's operations (a look under the
// list's lock, a client's stop), as the accept thread does, so no command
// ever waits for a player's thread or holds it up. One command runs at a
// time; a command takes the list's lock and the bans' locks, never the other
// way round.
class Commands {
  public:
    // One line of an answer. Logged lines (a kick, a ban, an unban) are also
    // printed on the console as events when the command runs, wherever it
    // came from.
    struct Line {
        std::string text;  // without the line end
        bool logged = false;
    };
    struct Answer {
        std::vector<Line> lines;
        // The first line says what went wrong.
        bool failed = false;
        // The server is to stop.
        bool stop = false;

        // Every line, each with its line end.
        std::string Text() const;
        // The lines not already printed on the console, each with its end.
        std::string UnloggedText() const;
    };

    // Without a ban file the bans hold until the server stops.
    Commands(ClientList& clients, ops::BanList& bans);
    virtual ~Commands() = default;
    Commands(const Commands&) = delete;
    Commands& operator=(const Commands&) = delete;

    Answer Run(const std::string& line);

  private:
    void Help(Answer& answer);
    void Who(Answer& answer);
    void Kick(const std::vector<std::string>& words, Answer& answer);
    void Ban(const std::vector<std::string>& words, const std::string& line, Answer& answer);
    void Unban(const std::vector<std::string>& words, Answer& answer);
    void Bans(Answer& answer);
    // Kicks every player whose address is in the prefix, a logged line each.
    void KickMatching(const ops::AddressPrefix& prefix, Answer& answer);

    std::mutex lock_;
    ClientList& clients_;
    ops::BanList& bans_;
    // What each player had sent at the last `who`, for its requests a
    // second since then: identifier → (accepted at, looked at, requests).
    struct Seen {
        uint32_t acceptedAt;
        uint32_t at;
        uint64_t requests;
    };
    std::map<uint16_t, Seen> seen_;
};

// The console's input cut into lines, each at most kMaxLine bytes (a longer
// one is cut there and marked, so that it is refused whole). Bytes may come
// in any pieces.
class ConsoleLines {
  public:
    static constexpr size_t kMaxLine = 1024;

    // Takes the next bytes typed; gives the lines they completed.
    void Feed(const char* bytes, size_t count, std::vector<std::string>& lines);
    // At the end of the input a last line without its line end ends too.
    void Finish(std::vector<std::string>& lines);
    // Whether a line given was cut for being too long.
    static bool IsOverlong(const std::string& line) { return line.size() > kMaxLine; }

  private:
    std::string line_;
};

}  // namespace core
