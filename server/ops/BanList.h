#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/IpAddress.h"
#include "platform/RecursiveLock.h"
#include "protocol/KeyProof.h"

namespace ops {

// A range of addresses: ADDRESS/LENGTH, IPv4 (LENGTH 0 to 32) or IPv6 (0 to
// 128); a bare address is the range of that one address. Held over the
// IPv6-mapped form, so an IPv4 range of length n covers 96 + n bits. An IPv4
// range (written either way) covers IPv4 addresses only, and an IPv6 range
// IPv6 addresses only: ::/0 is every IPv6 player and no IPv4 one.
struct AddressPrefix {
    platform::IpAddress address;  // the bits beyond the length are zero
    int bits = 128;

    // Reads ADDRESS[/LENGTH]; the bits beyond the length are cleared, so
    // 192.0.2.7/24 is 192.0.2.0/24. False for anything else.
    static bool Parse(const std::string& text, AddressPrefix& prefix);
    bool Contains(const platform::IpAddress& address) const;
    // As the operator writes it: 192.0.2.0/24, 2001:db8::/32, 192.0.2.7.
    std::string Text() const;
    bool operator==(const AddressPrefix& other) const {
        return bits == other.bits && address == other.address;
    }
};

// A public key as text: its bytes in lower-case hex, all of them, or the
// first kShortKeyBytes for the operator's tables.
inline constexpr size_t kShortKeyBytes = 8;
std::string KeyHex(const protocol::PublicKey& key, size_t bytes = protocol::kPublicKeyLength);
// Reads exactly the hex of a whole key, in either case; false for anything else.
bool ParseKeyHex(const std::string& text, protocol::PublicKey& key);

// A ban of an address range or of a player's key. A keyed player's name is
// its key's, so banning a name bans the key: the player is refused under
// that name and every other the key may ask for.
struct Ban {
    // Never: kept until unbanned.
    static constexpr int64_t kNever = 0;
    // The longest reason kept, in bytes as shown (escaped).
    static constexpr size_t kMaxReasonBytes = 200;
    // The longest name kept beside a key, in bytes as shown (escaped).
    static constexpr size_t kMaxNameBytes = 80;

    bool byKey = false;
    AddressPrefix prefix;       // unless byKey
    protocol::PublicKey key{};  // when byKey
    // When byKey: the name the key was banned by, as UTF-8 text (escaped),
    // for the operator's eyes only; it may be empty.
    std::string name;
    int64_t expiresAt = kNever;  // platform::WallSeconds
    std::string reason;

    // Whether the two ban the same range, or the same key.
    bool SameTarget(const Ban& other) const;
    // What it bans as the file writes it: the prefix, or key:HEX.
    std::string Target() const;
    // What it bans as the operator reads it: the prefix, or the name with
    // the key's short hex ("Alice (key 0123456789abcdef)").
    std::string Shown() const;
};

// UTC seconds as ISO 8601 ("2026-12-19T06:00:00Z") and back; the reading
// takes that form only. False for anything else.
std::string FormatUtc(int64_t seconds);
bool ParseUtc(const std::string& text, int64_t& seconds);

// The bans in force, kept in a text file when one is named: one ban a line,
// "PREFIX EXPIRY REASON" or "key:HEX EXPIRY [name:NAME] REASON" (HEX the
// whole public key, NAME with its spaces as \x20), EXPIRY an ISO 8601 UTC
// time or "never", lines starting with # and empty lines ignored. A file
// from before key bans reads as it always did. The file is read at start and
// rewritten whole (a temporary file, then a rename) after every change; bans
// that have expired are left out then. A file that is a symbolic link is
// rewritten where the link points, and the link stays. Reasons are text: a
// byte that is not is kept as \xNN (see platform::EscapeText), and a reason
// is at most Ban::kMaxReasonBytes. Every operation takes the list's own
// lock, alone; the accept thread asks about every connection. Times are
// passed in (platform::WallSeconds) so that expiry is tested without waiting.
class BanList {
  public:
    // Told each problem of the file (a line that does not read, a file that
    // cannot be written), one line each.
    using Report = std::function<void(const std::string& line)>;

    BanList() = default;
    virtual ~BanList() = default;
    BanList(const BanList&) = delete;
    BanList& operator=(const BanList&) = delete;

    // Keeps the bans in `path` from now on and reads the bans it holds. A
    // missing file is an empty list (it is made at the first change); a line
    // that does not read is reported with its number and skipped. False only
    // when the file exists and cannot be read at all.
    bool UseFile(const std::string& path, int64_t now, const Report& report);

    // Adds the ban, or replaces the one on the same target; then the file is
    // rewritten. False when it could not be, with the reason in `unsaved`:
    // the ban holds all the same, until the server stops. The report is told
    // of such a file once (until a write succeeds again).
    bool Add(const Ban& ban, int64_t now, const Report& report, std::string* unsaved = nullptr);
    // Lifts the ban on exactly this prefix; false when there is none. When
    // the file could not be rewritten `unsaved` says why (the ban comes back
    // at the next start).
    bool Remove(const AddressPrefix& prefix, int64_t now, const Report& report,
                std::string* unsaved = nullptr);
    // Lifts the ban on exactly this key, as Remove does a prefix's.
    bool RemoveKey(const protocol::PublicKey& key, int64_t now, const Report& report,
                   std::string* unsaved = nullptr);
    // The ban in force that covers the address (the longest prefix), if any.
    bool Find(const platform::IpAddress& address, int64_t now, Ban& found);
    // The ban in force on the key, if any.
    bool FindKey(const protocol::PublicKey& key, int64_t now, Ban& found);
    // Whether a ban on the key is in force: what a newcomer's proven key is
    // checked with before its character is read.
    bool IsKeyBanned(const protocol::PublicKey& key, int64_t now);
    // The bans in force, in the order they were made.
    std::vector<Ban> InForce(int64_t now);

    // The file's text for these bans.
    static std::string FileText(const std::vector<Ban>& bans);
    // Reads one line of the file; false with the reason in `why`. A reason
    // too long is cut, and `cut` set.
    static bool ParseLine(const std::string& line, Ban& ban, std::string& why, bool& cut);
    // The reason as kept: escaped, and cut to kMaxReasonBytes (false then)
    // between two characters.
    static bool ReasonOf(const std::string& typed, std::string& reason);
    // The name kept beside a key: escaped, and cut to Ban::kMaxNameBytes.
    static void NameOf(const std::string& typed, std::string& name);

  private:
    // The text escaped and cut to `limit` bytes between two characters;
    // false when it was cut.
    static bool KeptText(const std::string& typed, size_t limit, std::string& kept);
    void DropExpired(int64_t now);
    // Takes the ban on the target out; false when there is none.
    bool RemoveTarget(const Ban& target, int64_t now, const Report& report, std::string* unsaved);
    // Writes the bans to the file, holding fileLock_ (taken before lock_).
    // False with the reason in `unsaved` when it cannot.
    bool Save(int64_t now, const Report& report, std::string* unsaved);

    std::mutex fileLock_;
    bool writeFailureReported_ = false;
    std::string path_;
    platform::RecursiveLock lock_;
    std::vector<Ban> bans_;
};

}  // namespace ops
