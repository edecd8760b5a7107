/*
 * Turns one typed console line into an action on the running server and an answer to print.
 * ConsoleLines gathers raw input bytes into lines; Commands::Run splits a line into a command and
 * its target, calls the matching handler, and the handler adds lines to the Answer or marks it
 * failed. Handlers reach the players through ClientList::ForEach, which runs its visitor under the
 * list's lock, so the kicks gather identifiers there and write to the console afterwards. The
 * character store and the figures kept between two who commands have locks of their own. Stopping
 * is only flagged in the Answer, for the caller to carry out.
 */
#include "server/core/Commands.h"

#include <cctype>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/TextCodec.h"
#include "protocol/PlayerName.h"
#include "server/ConsoleText.h"
#include "server/net/Login.h"

namespace core {
namespace {

// The longest ban in minutes: ten years.
constexpr long kMaxBanMinutes = 10L * 366 * 24 * 60;

// Help splits this text at its line ends, so a row added here becomes an answer line without
// further code. The last row carries no line end.
constexpr char kHelp[] =
    "help                              this list\n"
    "who                               the players on line: identifier, name, address and\n"
    "                                  port, position, hit points and their maximum, alive,\n"
    "                                  attack mode, connected for, requests a second since\n"
    "                                  the last who, and the key that owns the name (or\n"
    "                                  guest)\n"
    "kick ID|NAME                      closes the player's connection\n"
    "ban ADDRESS[/LENGTH]|NAME [MINUTES|never [REASON...]]\n"
    "                                  refuses connections from the addresses (IPv4 or IPv6),\n"
    "                                  or the key that owns the name, and kicks the players\n"
    "                                  there; MINUTES a whole number, never (or nothing)\n"
    "                                  until unbanned; REASON at most 200 bytes\n"
    "unban ADDRESS[/LENGTH]|NAME       lifts that ban\n"
    "bans                              the bans in force, with their time left and reason\n"
    "player NAME                       the stored character of that name\n"
    "stop (or 0)                       stops the server in order\n"
    "A NAME is a keyed player's (see who); in double quotes when it has spaces or reads\n"
    "as a number or an address.";

// The format attribute makes the compiler check the arguments against the format, counted from 1:
// the format is the first parameter, the values start at the second.
std::string Printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printed(const char* format, ...) {
    // The result is cut at 511 bytes, since vsnprintf keeps one for the terminator. Text of
    // unbounded length, such as a ban's reason, is therefore joined on outside Printed.
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

// Splits at white space and knows nothing of quotes: kick "Big Bob" gives three words here. That
// is why a target is read by TakeTarget instead.
std::vector<std::string> WordsOf(const std::string& line) {
    std::istringstream stream(line);
    std::vector<std::string> words;
    for (std::string word; stream >> word;) {
        words.push_back(word);
    }
    return words;
}

bool IsDigits(const std::string& word) {
    if (word.empty()) {
        return false;
    }
    for (const char c : word) {
        // The cast is needed because isdigit is undefined for a negative value, which a plain char
        // holds for bytes above 127 where char is signed.
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// A whole number as the console always took it: an optional sign and digits.
bool IsNumber(const std::string& word) {
    // A sign alone is no number: "+" leaves an empty string, which IsDigits refuses. An empty word
    // has no sign to skip and is refused the same way.
    const size_t sign = (!word.empty() && (word[0] == '+' || word[0] == '-')) ? 1 : 0;
    return IsDigits(word.substr(sign));
}

// IsNumber has already limited the word to one leading sign and digits, so finding nothing besides
// signs and zeros means zero: "0", "-0" and "000" pass, "10" does not.
bool IsZero(const std::string& word) {
    return IsNumber(word) && word.find_first_not_of("+-0") == std::string::npos;
}

// "H:MM:SS", with the days in front when there are any.
std::string Duration(int64_t seconds) {
    // A negative time would put a minus sign in several fields at once, so it is shown as 0:00:00.
    if (seconds < 0) {
        seconds = 0;
    }
    const int64_t days = seconds / 86400;
    // The hours are taken modulo 24 because the days are shown apart: 93784 seconds give 1 day and
    // 2:03:04, shown as "1d 2:03:04".
    const std::string clock = Printed("%" PRId64 ":%02" PRId64 ":%02" PRId64, seconds / 3600 % 24,
                                      seconds / 60 % 60, seconds % 60);
    return days > 0 ? Printed("%" PRId64 "d ", days) + clock : clock;
}

// The text after the first `skip` words of the line, as typed.
std::string RestOf(const std::string& line, size_t skip) {
    // Each round steps over the blanks before a word and then over the word itself. A line that
    // ends with or before the last skipped word gives an empty text. Blanks inside the rest are
    // kept: skipping one word of "60 too  loud " gives "too  loud".
    size_t at = 0;
    for (size_t i = 0; i < skip; ++i) {
        at = line.find_first_not_of(" \t", at);
        at = line.find_first_of(" \t", at);
        if (at == std::string::npos) {
            return "";
        }
    }
    at = line.find_first_not_of(" \t", at);
    if (at == std::string::npos) {
        return "";
    }
    std::string rest = line.substr(at);
    // The rest starts with a character that is no blank, so the search finds one and only the
    // trailing blanks are erased.
    rest.erase(rest.find_last_not_of(" \t") + 1);
    return rest;
}

// The operator's text shown in an answer: escaped, and cut short.
std::string ShownTyped(const std::string& text) {
    // The 40 bytes are counted in the typed text, before escaping, so the shown text may come out
    // longer.
    return platform::EscapeText(text.data(), std::min<size_t>(text.size(), 40));
}

// The word after the command, or the name in double quotes there.
bool TakeTarget(const std::string& line, std::string& text, bool& quoted, std::string& rest) {
    // Returns false only for bad quoting: no closing quote, or something other than a blank right
    // after it. A command without a target returns true with an empty text, and the handler
    // decides whether that is an error.
    size_t at = line.find_first_not_of(" \t");
    // The inner search finds the end of the command, the outer one the start of the target. When
    // either finds nothing, npos carries through and the target stays empty.
    at = line.find_first_not_of(" \t", line.find_first_of(" \t", at));
    text.clear();
    rest.clear();
    quoted = false;
    if (at == std::string::npos) {
        return true;
    }
    size_t end = line.find_first_of(" \t", at);
    if (line[at] == '"') {
        quoted = true;
        // The next double quote closes the name; there is no way to escape one inside it. kick
        // "Big Bob" gives the text Big Bob with quoted set, while "Bob"x is refused below.
        end = line.find('"', at + 1);
        if (end == std::string::npos) {
            return false;
        }
        text = line.substr(at + 1, end - at - 1);
        ++end;
        if (end < line.size() && line[end] != ' ' && line[end] != '\t') {
            return false;
        }
    } else {
        // Without a blank after the word, end is npos, and as a length npos takes everything up to
        // the end of the line.
        text = line.substr(at, end == std::string::npos ? end : end - at);
    }
    if (end != std::string::npos && end < line.size()) {
        rest = RestOf(line.substr(end), 0);
    }
    return true;
}

// What the operator means to be an address, mistyped or not (300.0.0.1,
// 2001:db8::/129): hex digits and at least one dot or colon.
bool LooksLikeAddress(const std::string& word) {
    // A dot or colon is required so that a plain number or a name such as "cafe" stays a name. A
    // name like "bad.cafe" does pass as an address, so the operator has to quote it.
    return word.find_first_of(".:") != std::string::npos &&
           word.find_first_not_of("0123456789abcdefABCDEF.:/") == std::string::npos;
}

// A name the operator typed, in the game's code page 932: the operator's
// text is UTF-8 (as the terminal and the answers are); bytes that are not
// are taken as code page 932 already, typed on a console that writes it.
std::string GameName(const std::string& typed) {
    // Comparing the escaped text with the typed one is the test for UTF-8: if EscapeText had to
    // change anything, the bytes are kept as they are.
    return platform::EscapeText(typed) == typed ? platform::Utf8ToCp932(typed.data(), typed.size())
                                                : typed;
}

// A player's name as the console writes it, without padding.
std::string NameText(const std::string& name) {
    return platform::ConsoleEncode(platform::EscapeControlBytes(name.data(), name.size()));
}

std::string AddressAndPort(Client& client) {
    platform::IpAddress address;
    uint16_t port = 0;
    if (!client.Peer(address, port)) {
        return "-";
    }
    const std::string text = platform::FormatIpAddress(address);
    // An IPv6 address contains colons itself, so brackets set it apart from the port.
    return address.IsV4() ? text + ":" + std::to_string(port)
                          : "[" + text + "]:" + std::to_string(port);
}

// The name as the console writes it, padded to the width of the longest: a
// code page 932 name takes as many columns as it has bytes.
std::string NameColumn(const char* name, size_t length) {
    // The padding is worked out from the escaped code page 932 bytes, before ConsoleEncode,
    // because the encoded text may have a different number of bytes for the same columns. An
    // escaped name longer than the width gets no padding and is not cut.
    const std::string escaped = platform::EscapeControlBytes(name, length);
    const size_t width = world::Character::kNameLength - 1;
    return platform::ConsoleEncode(escaped) +
           std::string(escaped.size() < width ? width - escaped.size() : 0, ' ');
}

uint64_t RequestsOf(const Client& client) {
    uint64_t requests = 0;
    // The counter is an int and is narrowed only for the call, so the loop would still end if the
    // last message type were 255, where a uint8_t would wrap to 0.
    for (int type = protocol::kFirstMessageType; type <= protocol::kLastMessageType; ++type) {
        requests += client.Connection().Traffic().Received(static_cast<uint8_t>(type));
    }
    return requests;
}

}  // namespace

// Every line is made of escaped parts already; escaped once more on the way
// out, no byte of what a player or a file gave can reach the operator's
// terminal raw even through a line that forgot.
std::string Commands::Answer::Text() const {
    std::string text;
    for (const Line& line : lines) {
        text += platform::EscapeText(line.text) + "\n";
    }
    return text;
}

// Leaves out the lines marked logged. The handlers have already written those to the console with
// ConsoleEvent or ConsoleEventAsIs, so an operator reading the console would see them twice. A new
// line marked logged needs its console event too.
std::string Commands::Answer::UnloggedText() const {
    std::string text;
    for (const Line& line : lines) {
        if (!line.logged) {
            text += platform::EscapeText(line.text) + "\n";
        }
    }
    return text;
}

// Both are kept by reference, so the client list and the ban list must outlive this object.
Commands::Commands(ClientList& clients, ops::BanList& bans) : clients_(clients), bans_(bans) {}

void Commands::UseStore(std::unique_ptr<store::CharacterStore> store) {
    // LoadStored holds the same lock for the whole of a lookup, so the store cannot be replaced,
    // and the old one destroyed, while a lookup uses it.
    std::lock_guard hold(storeLock_);
    store_ = std::move(store);
}

Commands::Answer Commands::Run(const std::string& line) {
    Answer answer;
    const auto fail = [&answer](const std::string& text) {
        answer.failed = true;
        answer.lines.push_back({std::string("error: ") + text, false});
    };
    // Checked before anything is parsed: ConsoleLines::Feed drops the bytes beyond the limit, so
    // running such a line would carry out a command cut short.
    if (ConsoleLines::IsOverlong(line)) {
        fail("line longer than " + std::to_string(ConsoleLines::kMaxLine) + " bytes");
        return answer;
    }
    const std::vector<std::string> words = WordsOf(line);
    // A blank line is no error and gets an empty answer. The return also keeps words[0] below from
    // reading an empty vector.
    if (words.empty()) {
        return answer;
    }
    const std::string& command = words[0];
    Target target;
    // The target is read for any command, but a quoting error counts only for those that take one,
    // so a stray quote after who or bans does no harm.
    const bool read = TakeTarget(line, target.text, target.quoted, target.rest);
    const bool takesTarget =
        command == "kick" || command == "ban" || command == "unban" || command == "player";
    if (takesTarget && !read) {
        fail("a NAME in double quotes ends with a double quote, followed by a space or nothing");
        return answer;
    }
    // Only the first word has to be a number, but then the whole line is searched for a zero: "7
    // 0" stops the server, "7" does nothing and gives no error.
    if (IsNumber(command)) {
        // As the console always took numbers: a 0 stops, others are ignored.
        for (const std::string& word : words) {
            if (IsZero(word)) {
                answer.stop = true;
            }
        }
    } else if (command == "stop") {
        answer.stop = true;
    } else if (command == "help") {
        Help(answer);
    } else if (command == "who") {
        Who(answer);
    } else if (command == "kick") {
        Kick(target, answer);
    } else if (command == "ban") {
        Ban(target, answer);
    } else if (command == "unban") {
        Unban(target, answer);
    } else if (command == "bans") {
        Bans(answer);
    } else if (command == "player") {
        Player(target, line, answer);
    } else {
        fail("unknown command \"" + ShownTyped(command) + "\"; type help for the commands");
    }
    // Both ways of asking for a stop meet here, so the answer and the console line are the same
    // for "0" and "stop".
    if (answer.stop) {
        answer.lines.push_back({"stopping", true});
        platform::ConsoleEvent("stopping: asked by the operator\n");
    }
    return answer;
}

void Commands::Help(Answer& answer) {
    std::istringstream lines(kHelp);
    for (std::string text; std::getline(lines, text);) {
        answer.lines.push_back({text, false});
    }
}

void Commands::Who(Answer& answer) {
    answer.lines.push_back({Printed("%5s %s %-47s %-9s %-7s %-5s %-6s %10s %6s %s", "ID",
                                    NameColumn("NAME", 4).c_str(), "ADDRESS", "POSITION", "HP/MAX",
                                    "ALIVE", "ATTACK", "CONNECTED", "REQ/S", "KEY"),
                            false});
    // Guards seen_, so two who commands running at once cannot mix their figures. It is taken
    // before the client list's lock, which ForEach takes; code running under the list's lock must
    // not ask for this one, or the two could wait on each other.
    std::lock_guard hold(whoLock_);
    const uint32_t now = platform::NowMs();
    // Built anew at each who and swapped in at the end, so players who have left drop out of the
    // memory.
    std::map<uint16_t, Seen> seen;
    int players = 0;
    clients_.ForEach([&](Client& client) {
        world::Character::Summary c;
        client.GetAvatar().GetCharacter().GetSummary(c);
        const uint64_t requests = RequestsOf(client);
        // Since the last who, or since the player came.
        Seen since{client.AcceptedAt(), client.AcceptedAt(), 0};
        // An identifier can be given again after a player leaves. The time of acceptance tells the
        // new holder from the old one, whose request count would otherwise be subtracted from a
        // fresh counter.
        const auto last = seen_.find(c.id);
        if (last != seen_.end() && last->second.acceptedAt == client.AcceptedAt()) {
            since = last->second;
        }
        const uint32_t spent = now - since.at;
        // The times are in milliseconds: 50 requests more over 4000 ms give 12.5 a second. When no
        // time has passed, the rate is shown as 0.0 instead of dividing by zero.
        const double rate =
            spent > 0 ? static_cast<double>(requests - since.requests) * 1000.0 / spent : 0.0;
        seen[c.id] = {client.AcceptedAt(), now, requests};
        const std::string position = std::to_string(c.x) + "," + std::to_string(c.y);
        // The greatest hit points are the strength.
        const std::string hp = std::to_string(c.hp) + "/" + std::to_string(c.str);
        // A name a key owns, beside the guests' names anyone may take.
        const PlayerIdentity identity = client.Identity();
        const std::string key =
            identity.keyed ? ops::KeyHex(identity.key, ops::kShortKeyBytes) : "guest";
        // The widths must match those of the heading pushed at the start. strnlen keeps the name
        // within its array even when no terminator is found in it.
        answer.lines.push_back(
            {Printed("%5u %s %-47s %-9s %-7s %-5s %-6s %10s %6.1f %s", static_cast<unsigned>(c.id),
                     NameColumn(c.name, strnlen(c.name, sizeof c.name)).c_str(),
                     AddressAndPort(client).c_str(), position.c_str(), hp.c_str(),
                     c.alive ? "yes" : "no", c.attackMode ? "on" : "off",
                     Duration((now - client.AcceptedAt()) / 1000).c_str(), rate, key.c_str()),
             false});
        ++players;
    });
    seen_ = std::move(seen);
    answer.lines.push_back(
        {players == 1 ? "1 player" : std::to_string(players) + " players", false});
}

void Commands::Kick(const Target& target, Answer& answer) {
    if (target.text.empty() || !target.rest.empty()) {
        answer.failed = true;
        answer.lines.push_back(
            {"error: kick needs one CharacterID (see who) or NAME (in double quotes if it has "
             "spaces)",
             false});
        return;
    }
    // Quotes force a reading as a name, so a player named 123 is kicked with kick "123", while
    // kick 123 means the identifier.
    if (target.quoted || !IsDigits(target.text)) {
        KickByName(target.text, answer);
        return;
    }
    // The length is tested first, so atol only sees numbers that fit. Leading zeros count towards
    // the five digits: 00042 means 42, 000042 is refused.
    if (target.text.size() > 5 || std::atol(target.text.c_str()) < 1 ||
        std::atol(target.text.c_str()) > 65535) {
        answer.failed = true;
        answer.lines.push_back({"error: kick needs one CharacterID (see who)", false});
        return;
    }
    const auto id = static_cast<uint16_t>(std::atol(target.text.c_str()));
    // Two flags, because the errors differ: found without kicked means the player is there but its
    // thread was already ending.
    bool found = false;
    bool kicked = false;
    clients_.ForEach([&](Client& client) {
        if (client.GetID() == id) {
            found = true;
            // Kick stands on the left so that it is called for each match; the other way round, a
            // first success would skip it.
            kicked = client.Kick() || kicked;
        }
    });
    if (!kicked) {
        answer.failed = true;
        answer.lines.push_back(
            {found
                 ? Printed("error: CharacterID:%u is already leaving", static_cast<unsigned>(id))
                 : Printed("error: no player CharacterID:%u (see who)", static_cast<unsigned>(id)),
             false});
        return;
    }
    // Written after ForEach has returned, so the list's lock is not held during console output.
    platform::ConsoleEvent(console::kKicked, static_cast<int>(id));
    answer.lines.push_back({Printed(console::kKicked, static_cast<int>(id)), true});
    answer.lines.back().text.pop_back();  // the format's line end
}

void Commands::KickByName(const std::string& name, Answer& answer) {
    // The typed name goes through the same code page and folding as PlayerIdentity::foldedName, or
    // the comparison below could not match.
    const std::string folded = protocol::FoldName(GameName(name));
    bool found = false;
    std::vector<uint16_t> kicked;
    clients_.ForEach([&](Client& client) {
        const PlayerIdentity identity = client.Identity();
        // Only keyed players are matched: a guest has no name of its own in its identity. All
        // connections that prove the same name are kicked, and one that is already leaving only
        // sets found.
        if (identity.keyed && identity.foldedName == folded) {
            found = true;
            if (client.Kick()) {
                kicked.push_back(client.GetID());
            }
        }
    });
    if (kicked.empty()) {
        answer.failed = true;
        answer.lines.push_back(
            {found ? "error: the player named \"" + ShownTyped(name) + "\" is already leaving"
                   : "error: no keyed player named \"" + ShownTyped(name) +
                         "\" on line (see who; a guest is kicked by its CharacterID)",
             false});
        return;
    }
    for (const uint16_t id : kicked) {
        platform::ConsoleEvent(console::kKicked, static_cast<int>(id));
        answer.lines.push_back({Printed(console::kKicked, static_cast<int>(id)), true});
        answer.lines.back().text.pop_back();
    }
}

// Kicks the connected players a new ban covers, with the reason as their farewell. Finding nobody
// is no error, since a ban may be made for someone who is away.
void Commands::KickBanned(const ops::Ban& ban, Answer& answer) {
    const std::string reason = net::BannedText(ban.reason);
    std::vector<uint16_t> kicked;
    clients_.ForEach([&](Client& client) {
        platform::IpAddress address;
        uint16_t port = 0;
        // A ban by key holds for keyed players with that key, whatever their address. A ban by
        // address needs a known peer address, so a connection without one is left alone.
        const bool held = ban.byKey ? client.Identity().keyed && client.Identity().key == ban.key
                                    : client.Peer(address, port) && ban.prefix.Contains(address);
        if (held && client.Kick(protocol::kRefusedBanned, reason)) {
            kicked.push_back(client.GetID());
        }
    });
    for (const uint16_t id : kicked) {
        platform::ConsoleEvent(console::kKicked, static_cast<int>(id));
        answer.lines.push_back({Printed(console::kKicked, static_cast<int>(id)), true});
        answer.lines.back().text.pop_back();
    }
}

// Looks up one folded name in the store. The trouble text is filled only when the store is
// unreachable, ready to be joined to an error: a blank and the store's message in brackets, or
// nothing when it gave none.
Commands::Lookup Commands::LoadStored(const std::string& foldedName, store::StoredCharacter& stored,
                                      std::string& trouble) {
    std::lock_guard hold(storeLock_);
    if (!store_) {
        return Lookup::NoStore;
    }
    switch (store_->Load(foldedName, stored)) {
        case store::LoadResult::Found:
            return Lookup::Found;
        case store::LoadResult::Missing:
            return Lookup::Unknown;
        case store::LoadResult::Unreachable:
            break;
    }
    // Read while storeLock_ is still held, so the message belongs to this lookup and not to one
    // made by another thread since.
    const std::string error = store_->LastError();
    trouble = error.empty() ? "" : " (" + error + ")";
    return Lookup::Unreachable;
}

// Finds the key behind a name, first among the players on line and then in the store. In that
// order a connected player can be banned even with no store or an unreachable one. The reason in
// why is set only when the result is not Found.
Commands::Lookup Commands::OwnerOf(const std::string& name, Owner& owner, std::string& why) {
    const std::string folded = protocol::FoldName(GameName(name));
    bool onLine = false;
    clients_.ForEach([&](Client& client) {
        const PlayerIdentity identity = client.Identity();
        // The first match is kept; the flag makes the visitor pass over the rest, as ForEach
        // cannot be ended early.
        if (!onLine && identity.keyed && identity.foldedName == folded) {
            onLine = true;
            owner.key = identity.key;
            owner.name = identity.name;
        }
    });
    if (onLine) {
        return Lookup::Found;
    }
    // The store is asked only after the walk has ended, so a slow read does not keep the client
    // list locked.
    store::StoredCharacter stored;
    std::string trouble;
    const Lookup found = LoadStored(folded, stored, trouble);
    const std::string shown = "\"" + ShownTyped(name) + "\"";
    switch (found) {
        case Lookup::Found:
            owner.key = stored.owner;
            owner.name = stored.name;
            break;
        case Lookup::Unknown:
            why = "no character named " + shown + " is stored, nor is a keyed player on line";
            break;
        case Lookup::NoStore:
            why = "no keyed player named " + shown +
                  " on line, and no character store (--db none) to look the name up in";
            break;
        case Lookup::Unreachable:
            why = "no keyed player named " + shown +
                  " on line, and the character store cannot be read now" + trouble +
                  "; try again later";
            break;
    }
    return found;
}

// Checks the target, the time and the reason before changing anything, so a mistyped command
// leaves neither a ban nor a kick behind. Only then is the ban added and the players it covers
// kicked.
void Commands::Ban(const Target& target, Answer& answer) {
    const auto fail = [&answer](const std::string& text) {
        answer.failed = true;
        answer.lines.push_back({"error: " + text, false});
    };
    ops::Ban ban;
    const bool address = !target.quoted && ops::AddressPrefix::Parse(target.text, ban.prefix);
    if (target.text.empty() || (!address && !target.quoted && LooksLikeAddress(target.text))) {
        fail(
            "ban needs ADDRESS[/LENGTH] or NAME, then [MINUTES|never [REASON...]], e.g. ban "
            "192.0.2.0/24 60 spam");
        return;
    }
    const std::vector<std::string> words = WordsOf(target.rest);
    const int64_t now = platform::WallSeconds();
    // The word after the address or name is the time, always: a reason
    // comes after it, so that a time mistyped (-5, 1.5, 10m) is refused
    // instead of becoming the first word of the reason of a ban for ever.
    const std::string minutesRule =
        "MINUTES must be a whole number from 1 to " + std::to_string(kMaxBanMinutes) + ", or never";
    if (!words.empty() && words[0] != "never") {
        if (!IsDigits(words[0])) {
            fail(minutesRule + ", not \"" + ShownTyped(words[0]) + "\"; the reason comes after it");
            return;
        }
        // More than 8 digits become 0, which the range test refuses, so atol never meets a number
        // too large for it. The limit, 5270400, has 7 digits.
        const long minutes = words[0].size() > 8 ? 0 : std::atol(words[0].c_str());
        if (minutes < 1 || minutes > kMaxBanMinutes) {
            fail(minutesRule);
            return;
        }
        // The end is kept in seconds of wall time: 60 minutes end 3600 seconds from now.
        ban.expiresAt = now + static_cast<int64_t>(minutes) * 60;
    }
    // Skips the time word and keeps the rest as typed: "60 too  loud" gives "too  loud". With
    // nothing after the target the reason is empty.
    if (!ops::BanList::ReasonOf(RestOf(target.rest, 1), ban.reason)) {
        fail("REASON is longer than " + std::to_string(ops::Ban::kMaxReasonBytes) + " bytes");
        return;
    }
    if (!address) {
        // A name is its owner's key: banned under every name it may ask for.
        Owner owner;
        std::string why;
        if (OwnerOf(target.text, owner, why) != Lookup::Found) {
            fail(why);
            return;
        }
        ban.byKey = true;
        ban.key = owner.key;
        // The owner's name is in code page 932, while the ban keeps it in UTF-8.
        ops::BanList::NameOf(platform::Cp932ToUtf8(owner.name.data(), owner.name.size()), ban.name);
    }
    const auto report = [](const std::string& text) { platform::ConsoleEventAsIs(text + "\n"); };
    std::string unsaved;
    // A failed save does not end the command: the ban holds in memory, so the players are still
    // kicked below and the answer carries both the error and the "banned" line.
    if (!bans_.Add(ban, now, report, &unsaved)) {
        // First, so that the answer counts as failed: the operator must know
        // that a restart lets them back in.
        fail("the ban is not saved (" + unsaved + "): it holds until the server stops");
    }
    // words[0] is read only for a ban with an end, and such an end was set above from that same
    // word.
    const std::string text =
        "banned " + ban.Shown() +
        (ban.expiresAt == ops::Ban::kNever
             ? std::string(" until unbanned")
             : " for " + words[0] + " minutes (until " + ops::FormatUtc(ban.expiresAt) + ")") +
        (ban.reason.empty() ? "" : ": " + ban.reason);
    platform::ConsoleEventAsIs(text + "\n");
    answer.lines.push_back({text, true});
    // Comes after the ban was added, so that a kicked player who connects again at once finds the
    // ban already in the list.
    KickBanned(ban, answer);
}

void Commands::Unban(const Target& target, Answer& answer) {
    const auto fail = [&answer](const std::string& text) {
        answer.failed = true;
        answer.lines.push_back({"error: " + text, false});
    };
    ops::Ban lifted;
    const bool address = !target.quoted && ops::AddressPrefix::Parse(target.text, lifted.prefix);
    // Anything after the target is an error here, unlike for ban, so a name with spaces has to be
    // quoted.
    if (target.text.empty() || !target.rest.empty() ||
        (!address && !target.quoted && LooksLikeAddress(target.text))) {
        fail("unban needs ADDRESS[/LENGTH] or NAME as bans shows it");
        return;
    }
    if (!address) {
        // The name the ban was made by first, as bans shows it; then the
        // name's owner now.
        lifted.byKey = true;
        bool found = false;
        // Folded without GameName, because the names in the ban list are UTF-8, as Ban stored
        // them.
        const std::string folded = protocol::FoldName(target.text);
        for (const ops::Ban& ban : bans_.InForce(platform::WallSeconds())) {
            if (ban.byKey && !found && protocol::FoldName(ban.name) == folded) {
                lifted = ban;
                found = true;
            }
        }
        Owner owner;
        std::string why;
        // The second way covers a key banned under a name other than the one typed: the owner's
        // key is what RemoveKey goes by. The lookup is skipped when the ban list already gave a
        // match, so such an unban needs no store.
        if (!found && OwnerOf(target.text, owner, why) == Lookup::Found) {
            lifted.key = owner.key;
            ops::BanList::NameOf(platform::Cp932ToUtf8(owner.name.data(), owner.name.size()),
                                 lifted.name);
        } else if (!found) {
            fail("no ban on \"" + ShownTyped(target.text) + "\" (see bans): " + why);
            return;
        }
    }
    const auto report = [](const std::string& text) { platform::ConsoleEventAsIs(text + "\n"); };
    std::string unsaved;
    const int64_t now = platform::WallSeconds();
    const bool removed = lifted.byKey ? bans_.RemoveKey(lifted.key, now, report, &unsaved)
                                      : bans_.Remove(lifted.prefix, now, report, &unsaved);
    // Being removed and being saved are separate results. Nothing removed ends the command;
    // removed but not saved marks the answer failed and still reports the unban, which holds until
    // the server stops.
    if (!removed) {
        fail("no ban on " +
             (lifted.byKey ? "\"" + ShownTyped(target.text) + "\"" : lifted.prefix.Text()) +
             " (see bans)");
        return;
    }
    if (!unsaved.empty()) {
        fail("the unban is not saved (" + unsaved + "): the ban comes back at the next start");
    }
    const std::string text = "unbanned " + lifted.Shown();
    platform::ConsoleEventAsIs(text + "\n");
    answer.lines.push_back({text, true});
}

void Commands::Bans(Answer& answer) {
    const int64_t now = platform::WallSeconds();
    // The same moment picks the bans and measures their time left, so a ban cannot run out between
    // the two.
    const std::vector<ops::Ban> bans = bans_.InForce(now);
    for (const ops::Ban& ban : bans) {
        const std::string left = ban.expiresAt == ops::Ban::kNever
                                     ? std::string("until unbanned")
                                     : Duration(ban.expiresAt - now) + " left (until " +
                                           ops::FormatUtc(ban.expiresAt) + ")";
        // The reason is added outside Printed, so the limit on a printed text does not cut it.
        answer.lines.push_back({Printed("%-43s %s", ban.Shown().c_str(), left.c_str()) +
                                    (ban.reason.empty() ? "" : "  " + ban.reason),
                                false});
    }
    answer.lines.push_back(
        {bans.size() == 1 ? "1 ban" : std::to_string(bans.size()) + " bans", false});
}

void Commands::Player(const Target& target, const std::string& line, Answer& answer) {
    const auto fail = [&answer](const std::string& text) {
        answer.failed = true;
        answer.lines.push_back({"error: " + text, false});
    };
    // Nothing follows the name, so it may have spaces without quotes.
    const std::string name = target.quoted ? target.text : RestOf(line, 1);
    // An unquoted name was taken from the whole line, rest included, so only a quoted one can have
    // something left over.
    if (name.empty() || (target.quoted && !target.rest.empty())) {
        fail("player needs one NAME");
        return;
    }
    store::StoredCharacter c;
    const std::string folded = protocol::FoldName(GameName(name));
    std::string trouble;
    switch (LoadStored(folded, c, trouble)) {
        case Lookup::Found:
            break;
        case Lookup::Unknown:
            fail("no character named \"" + ShownTyped(name) + "\" is stored");
            return;
        case Lookup::NoStore:
            fail("no character store (--db none): no character is kept");
            return;
        case Lookup::Unreachable:
            fail("the character store cannot be read now" + trouble + "; try again later");
            return;
    }
    // On line now: the stored values are behind by a few seconds at most.
    std::string onLine = "no";
    // Asks the client list as well, since the stored character does not say whether its player is
    // connected. The same folded name serves for both lookups.
    clients_.ForEach([&](Client& client) {
        const PlayerIdentity identity = client.Identity();
        if (identity.keyed && identity.foldedName == folded) {
            onLine = Printed("CharacterID:%u", static_cast<unsigned>(client.GetID()));
        }
    });
    const std::vector<std::pair<const char*, std::string>> rows = {
        {"name", NameText(c.name)},
        {"key", ops::KeyHex(c.owner, ops::kShortKeyBytes)},
        {"sprite", std::to_string(c.spriteType)},
        // The maxima of HP, MP and ST are Str, Int and Dex.
        {"values", Printed("Str %u Int %u Dex %u, HP %u/%u MP %u/%u ST %u/%u", c.str,
                           c.intelligence, c.dex, c.hp, c.str, c.mp, c.intelligence, c.st, c.dex)},
        {"cell", Printed("%u,%u facing %u", c.x, c.y, c.facing)},
        {"alive", c.alive ? "yes" : "no"},
        {"made", ops::FormatUtc(c.createdAt)},
        {"last seen", ops::FormatUtc(c.lastSeen)},
        {"played", Duration(c.secondsPlayed)},
        {"on line", onLine},
    };
    for (const auto& [label, value] : rows) {
        answer.lines.push_back({Printed("%-10s %s", label, value.c_str()), false});
    }
}

// Input may arrive in pieces that end anywhere, so an unfinished line waits in line_ for the next
// call: "wh" and then "o\r\nhe" give the line "who" and keep "he".
void ConsoleLines::Feed(const char* bytes, size_t count, std::vector<std::string>& lines) {
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i] == '\n') {
            // Removed only at the end of a line, so both kinds of line end give the same text. It
            // also lets a line of exactly kMaxLine bytes pass when a carriage return follows it.
            if (!line_.empty() && line_.back() == '\r') {
                line_.pop_back();
            }
            lines.push_back(std::move(line_));
            // A string that was moved from is left in an unspecified state, so it is cleared
            // before the next line is gathered in it.
            line_.clear();
        } else if (line_.size() <= kMaxLine) {
            line_ += bytes[i];  // one byte beyond the limit marks the line overlong
        }
    }
}

// For the end of the input: a last line without a line end still counts as a line. With nothing
// waiting no line is added, so calling it again has no effect.
void ConsoleLines::Finish(std::vector<std::string>& lines) {
    if (!line_.empty()) {
        lines.push_back(std::move(line_));
        line_.clear();
    }
}

}  // namespace core
