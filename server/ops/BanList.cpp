/*
 * Keeps the bans of address ranges and of player keys in memory, mirrors them in a text file, and
 * answers whether an address or key is banned at a given second. UseFile parses the file line by
 * line into the list; adding or removing a ban changes the list and then has Save write the whole
 * file anew. Two locks order this: fileLock_ is taken first and held over the change and the
 * write, while lock_ covers just the list and the path, so lookups do not wait for the disk. A ban
 * is in force while its expiry is later than the caller's now.
 */
#include "server/ops/BanList.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/Console.h"
#include "platform/Files.h"

namespace ops {
namespace {

constexpr int kV4Bits = 32;
constexpr int kMappedBits = 96;  // the ::ffff: in front of an IPv4 address

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and
// back (the civil-from-days algorithms of H. Hinnant).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    // The year is counted from March, which puts February 29 at its end; January and February
    // belong to the year before.
    y -= m <= 2 ? 1 : 0;
    // Division truncates toward zero, so a negative year is shifted first to round down: year -1
    // falls in era -1 as its year 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Days before the month, counted from March: 0 for March, (153 + 2) / 5 = 31 for April, 306
    // for January.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // For 2000-03-01 this gives 5 * 146097 + 0 - 719468 = 11017.
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. Day 1460, the first February 29 of an era,
    // gives 1459 / 365 = 3 and so stays in year 3, as its day 365.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Inverts the month formula of DaysFromCivil: day 31 gives 157 / 153 = 1, which is April, and
    // the next line makes it the 1st.
    const int64_t mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp + (mp < 10 ? 3 : -9);
    y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

// The longest piece of a word from the file shown in a report.
constexpr size_t kShownWordBytes = 40;

std::string Shown(const std::string& word) {
    // The cut counts bytes of the word before escaping, so the text shown can be longer than the
    // limit.
    return platform::EscapeText(word.data(), std::min(word.size(), kShownWordBytes));
}

bool AllDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
    });
}

// How a key ban's target and its name begin in the file.
constexpr char kKeyMark[] = "key:";
constexpr char kNameMark[] = "name:";
constexpr char kHexDigits[] = "0123456789abcdef";

bool StartsWith(const std::string& text, const char* start) {
    // compare stops at the end of text, so a text shorter than the mark is simply unequal.
    return text.compare(0, std::strlen(start), start) == 0;
}

// A name kept beside a key is one word in the file: its spaces are \x20.
std::string NameWord(const std::string& name) {
    std::string word;
    for (const char c : name) {
        word += c == ' ' ? std::string("\\x20") : std::string(1, c);
    }
    return word;
}

// Undoes NameWord: a\x20b becomes "a b". Other escapes stay as written. The loop's own step adds
// the fourth character to the three skipped here.
std::string NameOfWord(const std::string& word) {
    std::string name;
    for (size_t i = 0; i < word.size(); ++i) {
        if (word.compare(i, 4, "\\x20") == 0) {
            name += ' ';
            i += 3;
        } else {
            name += word[i];
        }
    }
    return name;
}

}  // namespace

// Writes the high half of each byte first, so 0x3f becomes "3f". A count beyond the key's size
// gives the whole key.
std::string KeyHex(const protocol::PublicKey& key, size_t bytes) {
    std::string text;
    for (size_t i = 0; i < std::min(bytes, key.size()); ++i) {
        text += kHexDigits[key[i] >> 4];
        text += kHexDigits[key[i] & 0xF];
    }
    return text;
}

// Takes capital digits too, and leaves key as it was unless the whole text is valid.
bool ParseKeyHex(const std::string& text, protocol::PublicKey& key) {
    if (text.size() != key.size() * 2) {
        return false;
    }
    protocol::PublicKey read{};
    for (size_t i = 0; i < text.size(); ++i) {
        const char* digit =
            std::strchr(kHexDigits, std::tolower(static_cast<unsigned char>(text[i])));
        // strchr also finds the terminator of kHexDigits, so a zero byte in the text would
        // otherwise count as a digit worth 16.
        if (text[i] == '\0' || digit == nullptr) {
            return false;
        }
        // Two digits share a byte: for "3f" the first leaves 3, and the second makes it 3 << 4 |
        // 15 = 0x3f.
        read[i / 2] = static_cast<uint8_t>(read[i / 2] << 4 | (digit - kHexDigits));
    }
    key = read;
    return true;
}

// Expiry, reason and name play no part, which is what lets a new ban replace an older one of the
// same target.
bool Ban::SameTarget(const Ban& other) const {
    return byKey == other.byKey && (byKey ? key == other.key : prefix == other.prefix);
}

// The form written to the file, with the full key, so that ParseLine reads the same target back.
std::string Ban::Target() const {
    return byKey ? kKeyMark + KeyHex(key) : prefix.Text();
}

// The form for people to read: a key is shortened to its first kShortKeyBytes bytes, so this text
// cannot be parsed back.
std::string Ban::Shown() const {
    if (!byKey) {
        return prefix.Text();
    }
    const std::string shortKey = "key " + KeyHex(key, kShortKeyBytes);
    return name.empty() ? shortKey : name + " (" + shortKey + ")";
}

bool AddressPrefix::Parse(const std::string& text, AddressPrefix& prefix) {
    const size_t slash = text.find('/');
    platform::IpAddress address;
    if (!platform::ParseIpAddress(text.substr(0, slash), address)) {
        return false;
    }
    // A written IPv4 address counts its length over its own 32 bits.
    const bool v4 = address.IsV4() && text.find(':') == std::string::npos;
    // Without a slash the range is the single address.
    int bits = 128;
    if (slash != std::string::npos) {
        const std::string length = text.substr(slash + 1);
        // At most three digits reach atoi, which keeps its result in range.
        if (!AllDigits(length) || length.size() > 3) {
            return false;
        }
        bits = std::atoi(length.c_str());
        if (bits > (v4 ? kV4Bits : 128)) {
            return false;
        }
        if (v4) {
            bits += kMappedBits;
        }
    }
    for (int bit = bits; bit < 128; ++bit) {
        address.bytes[bit / 8] &= static_cast<uint8_t>(~(0x80u >> (bit % 8)));
    }
    prefix.address = address;
    prefix.bits = bits;
    return true;
}

bool AddressPrefix::Contains(const platform::IpAddress& candidate) const {
    // A range shorter than the mapped prefix is an IPv6 one: it must not
    // reach the IPv4 players that a dual-stack socket shows as ::ffff:a.b.c.d.
    if (bits < kMappedBits && candidate.IsV4()) {
        return false;
    }
    for (int bit = 0; bit < bits; ++bit) {
        const uint8_t mask = static_cast<uint8_t>(0x80u >> (bit % 8));
        if ((candidate.bytes[bit / 8] & mask) != (address.bytes[bit / 8] & mask)) {
            return false;
        }
    }
    return true;
}

std::string AddressPrefix::Text() const {
    std::string text = platform::FormatIpAddress(address);
    if (bits == 128) {
        return text;
    }
    // Turns the stored length back into the written one, 104 into /8, so that Parse reads the same
    // range again.
    const int shown = address.IsV4() && bits >= kMappedBits ? bits - kMappedBits : bits;
    return text + "/" + std::to_string(shown);
}

std::string FormatUtc(int64_t seconds) {
    // Rounds down for times before 1970: second -1 is day -1 with 86399 seconds left, which is
    // 1969-12-31T23:59:59Z.
    const int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    const int64_t rest = seconds - days * 86400;
    int64_t y;
    int64_t m;
    int64_t d;
    CivilFromDays(days, y, m, d);
    char text[128];  // room for any year the compiler can see, so -O3 warns of none
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ",
                  static_cast<long long>(y), static_cast<long long>(m), static_cast<long long>(d),
                  static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60),
                  static_cast<long long>(rest % 60));
    return text;
}

bool ParseUtc(const std::string& text, int64_t& seconds) {
    // YYYY-MM-DDTHH:MM:SSZ, exactly.
    static constexpr char kShape[] = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != sizeof kShape - 1) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
        // A d in the shape stands for a digit; any other character must match itself. After this
        // loop the fixed offsets below are known to hold digits.
        if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) {
            return false;
        }
    }
    const auto field = [&](size_t at, size_t length) {
        return std::atoll(text.substr(at, length).c_str());
    };
    const int64_t y = field(0, 4);
    const int64_t m = field(5, 2);
    const int64_t d = field(8, 2);
    const int64_t hh = field(11, 2);
    const int64_t mm = field(14, 2);
    const int64_t ss = field(17, 2);
    // The day has no upper bound here, as the round trip below checks it. A leap second, :60, is
    // refused.
    if (m < 1 || m > 12 || d < 1 || hh > 23 || mm > 59 || ss > 59) {
        return false;
    }
    // A day past the month's end (February 30) comes back as another date.
    int64_t cy;
    int64_t cm;
    int64_t cd;
    const int64_t days = DaysFromCivil(y, m, d);
    CivilFromDays(days, cy, cm, cd);
    // February 30 of 2026 comes back as March 2 and is refused here.
    if (cy != y || cm != m || cd != d) {
        return false;
    }
    seconds = days * 86400 + hh * 3600 + mm * 60 + ss;
    return true;
}

// False means that the reason was cut to the limit; what is left of it is still usable.
bool BanList::ReasonOf(const std::string& typed, std::string& reason) {
    return KeptText(typed, Ban::kMaxReasonBytes, reason);
}

void BanList::NameOf(const std::string& typed, std::string& name) {
    KeptText(typed, Ban::kMaxNameBytes, name);
}

bool BanList::KeptText(const std::string& typed, size_t limit, std::string& kept) {
    // Escaping comes before the cut, so the limit holds for the text as it is kept and written.
    kept = platform::EscapeText(typed);
    return platform::CutEscapedText(kept, limit);
}

// Reads the target, the expiry and then the rest of the line as the reason. On failure ban may be
// partly filled and must not be used; cut is set on success alone.
bool BanList::ParseLine(const std::string& line, Ban& ban, std::string& why, bool& cut) {
    std::istringstream words(line);
    std::string target;
    std::string expiry;
    words >> target >> expiry;
    ban.byKey = StartsWith(target, kKeyMark);
    if (ban.byKey ? !ParseKeyHex(target.substr(std::strlen(kKeyMark)), ban.key)
                  : !AddressPrefix::Parse(target, ban.prefix)) {
        why = "\"" + Shown(target) + "\" is not an address, ADDRESS/LENGTH or key:HEX";
        return false;
    }
    if (expiry == "never") {
        ban.expiresAt = Ban::kNever;
    } else if (!ParseUtc(expiry, ban.expiresAt)) {
        why = expiry.empty() ? "no expiry (a UTC time like 2026-12-31T23:59:59Z, or never)"
                             : "\"" + Shown(expiry) +
                                   "\" is neither a UTC time like "
                                   "2026-12-31T23:59:59Z nor never";
        return false;
    }
    std::string reason;
    // When nothing follows the expiry, the read fails and the reason stays empty, which is
    // allowed.
    std::getline(words >> std::ws, reason);
    // The name is looked for on key bans alone; on an address ban the same word is part of the
    // reason. From "name:Ann\x20Lee cheating" come the name "Ann Lee" and the reason "cheating".
    if (ban.byKey && StartsWith(reason, kNameMark)) {
        const size_t end = reason.find_first_of(" \t");
        const size_t start = std::strlen(kNameMark);
        NameOf(NameOfWord(reason.substr(start, end == std::string::npos ? end : end - start)),
               ban.name);
        reason = end == std::string::npos ? std::string() : reason.substr(end);
        // If only blanks are left, the search gives npos and the whole reason is erased.
        reason.erase(0, reason.find_first_not_of(" \t"));
    }
    cut = !ReasonOf(reason, ban.reason);
    return true;
}

// Writes lines that ParseLine reads back, under a heading that UseFile skips for its # marks. The
// text comes from the list alone, so comments added by hand and lines that were skipped on reading
// are gone after the next save.
std::string BanList::FileText(const std::vector<Ban>& bans) {
    std::string text =
        "# Bans of the Gwa server, rewritten by it at every ban and unban.\n"
        "# One a line: ADDRESS[/LENGTH] EXPIRY REASON, or key:HEX EXPIRY name:NAME REASON\n"
        "# for a player's key; EXPIRY in UTC or never.\n";
    for (const Ban& ban : bans) {
        text += ban.Target() + " " +
                (ban.expiresAt == Ban::kNever ? std::string("never") : FormatUtc(ban.expiresAt));
        if (ban.byKey && !ban.name.empty()) {
            text += std::string(" ") + kNameMark + NameWord(ban.name);
        }
        if (!ban.reason.empty()) {
            text += " " + ban.reason;
        }
        text += "\n";
    }
    return text;
}

bool BanList::UseFile(const std::string& path, int64_t now, const Report& report) {
    std::lock_guard file(fileLock_);
    std::string text;
    bool missing = false;
    std::string error;
    // A missing file counts as an empty list, and its path is still kept for later saves. Any
    // other read error returns here, leaving the current list and path in place.
    if (!platform::ReadWholeFile(path, text, missing, error) && !missing) {
        report("bans: cannot read " + path + ": " + error);
        return false;
    }
    std::vector<Ban> read;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') {
            continue;
        }
        Ban ban;
        std::string why;
        bool cut = false;
        if (!ParseLine(line, ban, why, cut)) {
            report("bans: " + path + " line " + std::to_string(number) + ": " + why +
                   "; the line is skipped");
            continue;
        }
        if (cut) {
            report("bans: " + path + " line " + std::to_string(number) + ": the reason is cut to " +
                   std::to_string(Ban::kMaxReasonBytes) + " bytes; the ban holds");
        }
        // A later line for the same target replaces the earlier one, just as Add does.
        read.erase(std::remove_if(read.begin(), read.end(),
                                  [&](const Ban& b) { return b.SameTarget(ban); }),
                   read.end());
        read.push_back(ban);
    }
    // The file was read and parsed without this lock, so lookups wait only for the exchange of the
    // lists.
    platform::LockHolder hold(lock_);
    path_ = path;
    bans_ = std::move(read);
    DropExpired(now);
    return true;
}

// Replaces any ban of the same target, even with a shorter one. The result tells whether the save
// succeeded; the ban holds in memory either way.
bool BanList::Add(const Ban& ban, int64_t now, const Report& report, std::string* unsaved) {
    // Held until the file is written: otherwise two changes at once could save in the wrong order
    // and leave the older list on disk.
    std::lock_guard file(fileLock_);
    {
        platform::LockHolder hold(lock_);
        bans_.erase(std::remove_if(bans_.begin(), bans_.end(),
                                   [&](const Ban& b) { return b.SameTarget(ban); }),
                    bans_.end());
        bans_.push_back(ban);
    }
    return Save(now, report, unsaved);
}

bool BanList::Remove(const AddressPrefix& prefix, int64_t now, const Report& report,
                     std::string* unsaved) {
    // Only the fields that SameTarget compares matter here, so this relies on a new Ban starting
    // with byKey false.
    Ban target;
    target.prefix = prefix;
    return RemoveTarget(target, now, report, unsaved);
}

bool BanList::RemoveKey(const protocol::PublicKey& key, int64_t now, const Report& report,
                        std::string* unsaved) {
    Ban target;
    target.byKey = true;
    target.key = key;
    return RemoveTarget(target, now, report, unsaved);
}

bool BanList::RemoveTarget(const Ban& target, int64_t now, const Report& report,
                           std::string* unsaved) {
    std::lock_guard file(fileLock_);
    {
        platform::LockHolder hold(lock_);
        // Dropped before the search, so removing a ban that has already run out returns false.
        DropExpired(now);
        const auto found = std::find_if(bans_.begin(), bans_.end(),
                                        [&](const Ban& b) { return b.SameTarget(target); });
        if (found == bans_.end()) {
            return false;
        }
        bans_.erase(found);
    }
    // The result is not passed on: true from this function means that the ban was found and
    // lifted, and a failed write shows in unsaved.
    Save(now, report, unsaved);
    return true;
}

bool BanList::Find(const platform::IpAddress& address, int64_t now, Ban& found) {
    platform::LockHolder hold(lock_);
    bool any = false;
    for (const Ban& ban : bans_) {
        const bool inForce = ban.expiresAt == Ban::kNever || ban.expiresAt > now;
        if (inForce && !ban.byKey && ban.prefix.Contains(address) &&
            (!any || ban.prefix.bits > found.prefix.bits)) {
            found = ban;
            any = true;
        }
    }
    return any;
}

// UseFile and Add keep one ban for each target, so the first match is the only one.
bool BanList::FindKey(const protocol::PublicKey& key, int64_t now, Ban& found) {
    platform::LockHolder hold(lock_);
    for (const Ban& ban : bans_) {
        if (ban.byKey && ban.key == key && (ban.expiresAt == Ban::kNever || ban.expiresAt > now)) {
            found = ban;
            return true;
        }
    }
    return false;
}

bool BanList::IsKeyBanned(const protocol::PublicKey& key, int64_t now) {
    Ban found;
    return FindKey(key, now, found);
}

// Gives a copy made under the lock, which the caller can walk through while the list changes.
std::vector<Ban> BanList::InForce(int64_t now) {
    platform::LockHolder hold(lock_);
    DropExpired(now);
    return bans_;
}

// The caller must hold lock_. A ban whose expiry equals now is over, the same bound that Find and
// FindKey use.
void BanList::DropExpired(int64_t now) {
    bans_.erase(std::remove_if(bans_.begin(), bans_.end(),
                               [now](const Ban& b) {
                                   return b.expiresAt != Ban::kNever && b.expiresAt <= now;
                               }),
                bans_.end());
}

// Callers hold fileLock_, which also guards writeFailureReported_, and have let go of lock_, which
// is taken here. The text is made under lock_ but written after its release.
bool BanList::Save(int64_t now, const Report& report, std::string* unsaved) {
    std::string text;
    std::string path;
    {
        platform::LockHolder hold(lock_);
        // With no file in use the bans live in memory alone, and that counts as success.
        if (path_.empty()) {
            return true;
        }
        DropExpired(now);
        text = FileText(bans_);
        path = path_;
    }
    std::string error;
    if (platform::WriteFileAtomically(path, text, error)) {
        // Clearing the flag lets the next failure be reported again. In a run of failures the
        // first is reported, while unsaved is filled at each one.
        writeFailureReported_ = false;
        return true;
    }
    const std::string why = "cannot write " + platform::EscapeText(path) + ": " + error;
    if (unsaved) {
        *unsaved = why;
    }
    if (!writeFailureReported_) {
        writeFailureReported_ = true;
        report("bans: " + why + "; the bans hold until the server stops");
    }
    return false;
}

}  // namespace ops
