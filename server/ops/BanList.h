#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/IpAddress.h"
#include "platform/RecursiveLock.h"

namespace ops {

// A range of addresses: ADDRESS/LENGTH, IPv4 (LENGTH 0 to 32) or IPv6 (0 to
// 128); a bare address is the range of that one address. Held over the
// IPv6-mapped form, so an IPv4 range of length n covers 96 + n bits.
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

struct Ban {
    // Never: kept until unbanned.
    static constexpr int64_t kNever = 0;

    AddressPrefix prefix;
    int64_t expiresAt = kNever;  // platform::WallSeconds
    std::string reason;
};

// UTC seconds as ISO 8601 ("2026-12-19T06:00:00Z") and back; the reading
// takes that form only. False for anything else.
std::string FormatUtc(int64_t seconds);
bool ParseUtc(const std::string& text, int64_t& seconds);

// The bans in force, kept in a text file when one is named: one ban a line,
// "PREFIX EXPIRY REASON", EXPIRY an ISO 8601 UTC time or "never", lines
// starting with # and empty lines ignored. The file is read at start and
// rewritten whole (a temporary file, then a rename) after every change; bans
// that have expired are left out then. Every operation takes the list's own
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

    // Adds the ban, or replaces the one on the same prefix; then the file is
    // rewritten. A file that cannot be written is reported once (until a
    // write succeeds again); the ban holds all the same.
    void Add(const Ban& ban, int64_t now, const Report& report);
    // Lifts the ban on exactly this prefix; false when there is none.
    bool Remove(const AddressPrefix& prefix, int64_t now, const Report& report);
    // The ban in force that covers the address (the longest prefix), if any.
    bool Find(const platform::IpAddress& address, int64_t now, Ban& found);
    // The bans in force, in the order they were made.
    std::vector<Ban> InForce(int64_t now);

    // The file's text for these bans.
    static std::string FileText(const std::vector<Ban>& bans);
    // Reads one line of the file; false with the reason in `why`.
    static bool ParseLine(const std::string& line, Ban& ban, std::string& why);

  private:
    void DropExpired(int64_t now);
    // Writes the bans to the file, holding fileLock_ (taken before lock_).
    void Save(int64_t now, const Report& report);

    std::mutex fileLock_;
    bool writeFailureReported_ = false;
    std::string path_;
    platform::RecursiveLock lock_;
    std::vector<Ban> bans_;
};

}  // namespace ops
