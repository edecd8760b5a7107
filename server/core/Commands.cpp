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
#include "server/ConsoleText.h"

namespace core {
namespace {

// The longest ban in minutes: ten years.
constexpr long kMaxBanMinutes = 10L * 366 * 24 * 60;

constexpr char kHelp[] =
    "help                              this list\n"
    "who                               the players on line: identifier, name, address and\n"
    "                                  port, position, hit points and their maximum, alive,\n"
    "                                  attack mode, connected for, requests a second since\n"
    "                                  the last who\n"
    "kick ID                           closes the player's connection\n"
    "ban ADDRESS[/LENGTH] [MINUTES|never [REASON...]]\n"
    "                                  refuses connections from the addresses (IPv4 or IPv6)\n"
    "                                  and kicks the players there; MINUTES a whole number,\n"
    "                                  never (or nothing) until unbanned; REASON at most 200\n"
    "                                  bytes\n"
    "unban ADDRESS[/LENGTH]            lifts that ban\n"
    "bans                              the bans in force, with their time left and reason\n"
    "stop (or 0)                       stops the server in order";

std::string Printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printed(const char* format, ...) {
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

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
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// A whole number as the console always took it: an optional sign and digits.
bool IsNumber(const std::string& word) {
    const size_t sign = (!word.empty() && (word[0] == '+' || word[0] == '-')) ? 1 : 0;
    return IsDigits(word.substr(sign));
}

bool IsZero(const std::string& word) {
    return IsNumber(word) && word.find_first_not_of("+-0") == std::string::npos;
}

// "H:MM:SS", with the days in front when there are any.
std::string Duration(int64_t seconds) {
    if (seconds < 0) {
        seconds = 0;
    }
    const int64_t days = seconds / 86400;
    const std::string clock = Printed("%" PRId64 ":%02" PRId64 ":%02" PRId64, seconds / 3600 % 24,
                                      seconds / 60 % 60, seconds % 60);
    return days > 0 ? Printed("%" PRId64 "d ", days) + clock : clock;
}

// The text after the first `skip` words of the line, as typed.
std::string RestOf(const std::string& line, size_t skip) {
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
    rest.erase(rest.find_last_not_of(" \t") + 1);
    return rest;
}

std::string AddressAndPort(Client& client) {
    platform::IpAddress address;
    uint16_t port = 0;
    if (!client.Peer(address, port)) {
        return "-";
    }
    const std::string text = platform::FormatIpAddress(address);
    return address.IsV4() ? text + ":" + std::to_string(port)
                          : "[" + text + "]:" + std::to_string(port);
}

// The name as the console writes it, padded to the width of the longest: a
// code page 932 name takes as many columns as it has bytes.
std::string NameColumn(const char* name, size_t length) {
    const std::string escaped = platform::EscapeControlBytes(name, length);
    const size_t width = world::Character::kNameLength - 1;
    return platform::ConsoleEncode(escaped) +
           std::string(escaped.size() < width ? width - escaped.size() : 0, ' ');
}

uint64_t RequestsOf(const Client& client) {
    uint64_t requests = 0;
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

std::string Commands::Answer::UnloggedText() const {
    std::string text;
    for (const Line& line : lines) {
        if (!line.logged) {
            text += platform::EscapeText(line.text) + "\n";
        }
    }
    return text;
}

Commands::Commands(ClientList& clients, ops::BanList& bans) : clients_(clients), bans_(bans) {}

Commands::Answer Commands::Run(const std::string& line) {
    std::lock_guard hold(lock_);
    Answer answer;
    const auto fail = [&answer](const std::string& text) {
        answer.failed = true;
        answer.lines.push_back({std::string("error: ") + text, false});
    };
    if (ConsoleLines::IsOverlong(line)) {
        fail("line longer than " + std::to_string(ConsoleLines::kMaxLine) + " bytes");
        return answer;
    }
    const std::vector<std::string> words = WordsOf(line);
    if (words.empty()) {
        return answer;
    }
    const std::string& command = words[0];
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
        Kick(words, answer);
    } else if (command == "ban") {
        Ban(words, line, answer);
    } else if (command == "unban") {
        Unban(words, answer);
    } else if (command == "bans") {
        Bans(answer);
    } else {
        fail("unknown command \"" +
             platform::EscapeText(command.data(), std::min<size_t>(command.size(), 40)) +
             "\"; type help for the commands");
    }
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
    answer.lines.push_back(
        {Printed("%5s %s %-47s %-9s %-7s %-5s %-6s %10s %6s", "ID", NameColumn("NAME", 4).c_str(),
                 "ADDRESS", "POSITION", "HP/MAX", "ALIVE", "ATTACK", "CONNECTED", "REQ/S"),
         false});
    const uint32_t now = platform::NowMs();
    std::map<uint16_t, Seen> seen;
    int players = 0;
    clients_.ForEach([&](Client& client) {
        world::Character::Summary c;
        client.GetAvatar().GetCharacter().GetSummary(c);
        const uint64_t requests = RequestsOf(client);
        // Since the last who, or since the player came.
        Seen since{client.AcceptedAt(), client.AcceptedAt(), 0};
        const auto last = seen_.find(c.id);
        if (last != seen_.end() && last->second.acceptedAt == client.AcceptedAt()) {
            since = last->second;
        }
        const uint32_t spent = now - since.at;
        const double rate =
            spent > 0 ? static_cast<double>(requests - since.requests) * 1000.0 / spent : 0.0;
        seen[c.id] = {client.AcceptedAt(), now, requests};
        const std::string position = std::to_string(c.x) + "," + std::to_string(c.y);
        // The greatest hit points are the strength.
        const std::string hp = std::to_string(c.hp) + "/" + std::to_string(c.str);
        answer.lines.push_back(
            {Printed("%5u %s %-47s %-9s %-7s %-5s %-6s %10s %6.1f", static_cast<unsigned>(c.id),
                     NameColumn(c.name, strnlen(c.name, sizeof c.name)).c_str(),
                     AddressAndPort(client).c_str(), position.c_str(), hp.c_str(),
                     c.alive ? "yes" : "no", c.attackMode ? "on" : "off",
                     Duration((now - client.AcceptedAt()) / 1000).c_str(), rate),
             false});
        ++players;
    });
    seen_ = std::move(seen);
    answer.lines.push_back(
        {players == 1 ? "1 player" : std::to_string(players) + " players", false});
}

void Commands::Kick(const std::vector<std::string>& words, Answer& answer) {
    if (words.size() != 2 || !IsDigits(words[1]) || words[1].size() > 5 ||
        std::atol(words[1].c_str()) < 1 || std::atol(words[1].c_str()) > 65535) {
        answer.failed = true;
        answer.lines.push_back({"error: kick needs one CharacterID (see who)", false});
        return;
    }
    const auto id = static_cast<uint16_t>(std::atol(words[1].c_str()));
    bool found = false;
    bool kicked = false;
    clients_.ForEach([&](Client& client) {
        if (client.GetID() == id) {
            found = true;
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
    platform::ConsoleEvent(console::kKicked, static_cast<int>(id));
    answer.lines.push_back({Printed(console::kKicked, static_cast<int>(id)), true});
    answer.lines.back().text.pop_back();  // the format's line end
}

void Commands::KickMatching(const ops::AddressPrefix& prefix, Answer& answer) {
    std::vector<uint16_t> kicked;
    clients_.ForEach([&](Client& client) {
        platform::IpAddress address;
        uint16_t port = 0;
        if (client.Peer(address, port) && prefix.Contains(address) && client.Kick()) {
            kicked.push_back(client.GetID());
        }
    });
    for (const uint16_t id : kicked) {
        platform::ConsoleEvent(console::kKicked, static_cast<int>(id));
        answer.lines.push_back({Printed(console::kKicked, static_cast<int>(id)), true});
        answer.lines.back().text.pop_back();
    }
}

void Commands::Ban(const std::vector<std::string>& words, const std::string& line, Answer& answer) {
    const auto fail = [&answer](const std::string& text) {
        answer.failed = true;
        answer.lines.push_back({"error: " + text, false});
    };
    ops::Ban ban;
    if (words.size() < 2 || !ops::AddressPrefix::Parse(words[1], ban.prefix)) {
        fail(
            "ban needs ADDRESS[/LENGTH] [MINUTES|never [REASON...]], e.g. ban 192.0.2.0/24 60 "
            "spam");
        return;
    }
    const int64_t now = platform::WallSeconds();
    // The word after the address is the time, always: a reason comes after
    // it, so that a time mistyped (-5, 1.5, 10m) is refused instead of
    // becoming the first word of the reason of a ban for ever.
    const std::string minutesRule =
        "MINUTES must be a whole number from 1 to " + std::to_string(kMaxBanMinutes) + ", or never";
    if (words.size() > 2 && words[2] != "never") {
        if (!IsDigits(words[2])) {
            fail(minutesRule + ", not \"" +
                 platform::EscapeText(words[2].data(), std::min<size_t>(words[2].size(), 40)) +
                 "\"; the reason comes after it");
            return;
        }
        const long minutes = words[2].size() > 8 ? 0 : std::atol(words[2].c_str());
        if (minutes < 1 || minutes > kMaxBanMinutes) {
            fail(minutesRule);
            return;
        }
        ban.expiresAt = now + static_cast<int64_t>(minutes) * 60;
    }
    if (!ops::BanList::ReasonOf(RestOf(line, 3), ban.reason)) {
        fail("REASON is longer than " + std::to_string(ops::Ban::kMaxReasonBytes) + " bytes");
        return;
    }
    const auto report = [](const std::string& text) { platform::ConsoleEventAsIs(text + "\n"); };
    std::string unsaved;
    if (!bans_.Add(ban, now, report, &unsaved)) {
        // First, so that the answer counts as failed: the operator must know
        // that a restart lets them back in.
        fail("the ban is not saved (" + unsaved + "): it holds until the server stops");
    }
    const std::string text =
        "banned " + ban.prefix.Text() +
        (ban.expiresAt == ops::Ban::kNever
             ? std::string(" until unbanned")
             : " for " + words[2] + " minutes (until " + ops::FormatUtc(ban.expiresAt) + ")") +
        (ban.reason.empty() ? "" : ": " + ban.reason);
    platform::ConsoleEventAsIs(text + "\n");
    answer.lines.push_back({text, true});
    KickMatching(ban.prefix, answer);
}

void Commands::Unban(const std::vector<std::string>& words, Answer& answer) {
    ops::AddressPrefix prefix;
    if (words.size() != 2 || !ops::AddressPrefix::Parse(words[1], prefix)) {
        answer.failed = true;
        answer.lines.push_back({"error: unban needs ADDRESS[/LENGTH] as bans shows it", false});
        return;
    }
    const auto report = [](const std::string& text) { platform::ConsoleEventAsIs(text + "\n"); };
    std::string unsaved;
    if (!bans_.Remove(prefix, platform::WallSeconds(), report, &unsaved)) {
        answer.failed = true;
        answer.lines.push_back({"error: no ban on " + prefix.Text() + " (see bans)", false});
        return;
    }
    if (!unsaved.empty()) {
        answer.failed = true;
        answer.lines.push_back({"error: the unban is not saved (" + unsaved +
                                    "): the ban comes back at the next start",
                                false});
    }
    const std::string text = "unbanned " + prefix.Text();
    platform::ConsoleEventAsIs(text + "\n");
    answer.lines.push_back({text, true});
}

void Commands::Bans(Answer& answer) {
    const int64_t now = platform::WallSeconds();
    const std::vector<ops::Ban> bans = bans_.InForce(now);
    for (const ops::Ban& ban : bans) {
        const std::string left = ban.expiresAt == ops::Ban::kNever
                                     ? std::string("until unbanned")
                                     : Duration(ban.expiresAt - now) + " left (until " +
                                           ops::FormatUtc(ban.expiresAt) + ")";
        answer.lines.push_back({Printed("%-43s %s", ban.prefix.Text().c_str(), left.c_str()) +
                                    (ban.reason.empty() ? "" : "  " + ban.reason),
                                false});
    }
    answer.lines.push_back(
        {bans.size() == 1 ? "1 ban" : std::to_string(bans.size()) + " bans", false});
}

void ConsoleLines::Feed(const char* bytes, size_t count, std::vector<std::string>& lines) {
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i] == '\n') {
            if (!line_.empty() && line_.back() == '\r') {
                line_.pop_back();
            }
            lines.push_back(std::move(line_));
            line_.clear();
        } else if (line_.size() <= kMaxLine) {
            line_ += bytes[i];  // one byte beyond the limit marks the line overlong
        }
    }
}

void ConsoleLines::Finish(std::vector<std::string>& lines) {
    if (!line_.empty()) {
        lines.push_back(std::move(line_));
        line_.clear();
    }
}

}  // namespace core
