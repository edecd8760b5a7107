#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/core/ClientList.h"
#include "server/ops/BanList.h"
#include "server/store/CharacterStore.h"

namespace core {

// The operator's commands, one line each, from the console or the control
// socket: help, who, kick, ban, unban, bans, player, stop (and 0). They act
// on the players only through the client list's operations (a look under
// the list's lock, a client's stop), as the accept thread does, so no
// command ever waits for a player's thread or holds it up. The console's
// and the control socket's commands may run at the same time: a command
// takes the list's lock and the bans' locks one after the other, never one
// inside the other; `who` keeps what it saw under a lock of its own, and the
// character store is read by one command at a time under the store's lock,
// with no other lock held, so a slow store holds up only another look into
// it.
//
// A player is named by its CharacterID, or by the name it owns: a name is
// compared folded (protocol::FoldName) with the names the keyed players on
// line proved, and for a player not on line it is looked up in the store.
// A name with spaces, or one that reads as a number or an address, is
// written in double quotes.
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

    // The store the commands read the stored characters from: a store object
    // of their own (its calls block, and are made from one thread at a
    // time). Without one (--db none) `player` says there is none, and only
    // the names of keyed players on line can be kicked or banned.
    void UseStore(std::unique_ptr<store::CharacterStore> store);

    Answer Run(const std::string& line);

  private:
    // What the operator named after the command: a word, or a name in
    // double quotes, and the text after it.
    struct Target {
        std::string text;  // as typed, without the quotes
        bool quoted = false;
        std::string rest;
    };
    // A name looked up: the key that owns it and the name as it is kept.
    enum class Lookup : uint8_t { Found, Unknown, NoStore, Unreachable };
    struct Owner {
        protocol::PublicKey key{};
        std::string name;  // code page 932
    };

    void Help(Answer& answer);
    void Who(Answer& answer);
    void Kick(const Target& target, Answer& answer);
    void KickByName(const std::string& name, Answer& answer);
    void Ban(const Target& target, Answer& answer);
    void Unban(const Target& target, Answer& answer);
    void Bans(Answer& answer);
    void Player(const Target& target, const std::string& line, Answer& answer);
    // Kicks every player the ban holds (by the key it proved, or by its
    // address in the prefix), a logged line each; a client that knows keys
    // is told the ban's reason.
    void KickBanned(const ops::Ban& ban, Answer& answer);
    // The key that owns the name: a keyed player's on line, else the stored
    // character's. `why` says what went wrong otherwise.
    Lookup OwnerOf(const std::string& name, Owner& owner, std::string& why);
    // The stored character of that folded name, under the store's lock;
    // when the store cannot be read, `trouble` says why in its own words.
    Lookup LoadStored(const std::string& foldedName, store::StoredCharacter& stored,
                      std::string& trouble);

    ClientList& clients_;
    ops::BanList& bans_;
    std::mutex storeLock_;
    std::unique_ptr<store::CharacterStore> store_;
    // Guards seen_.
    std::mutex whoLock_;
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
