/*
 * Checks the ban list through its public calls: how prefixes, times and keys are read and shown,
 * and how bans pass between memory and a text file. The plain tests go through tables of good and
 * bad spellings. The fixture tests write a bans file in a scratch folder, load it into a list,
 * change the list, then read the file back or load it into a second list. Time is passed into each
 * call as a number, so expiry is tested by adding seconds to one fixed moment, without waiting.
 */
#include "server/ops/BanList.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ScratchFolder.h"

namespace ops {
namespace {

// The check does not stop the test: a literal that fails to parse is reported with its text, and
// the address is returned as the parser left it.
platform::IpAddress Address(const std::string& text) {
    platform::IpAddress address;
    EXPECT_TRUE(platform::ParseIpAddress(text, address)) << text;
    return address;
}

TEST(AddressPrefix, ReadsBothFamiliesAndCoversWhatItSays) {
    struct Case {
        const char* written;
        const char* shown;  // null: does not read
        std::vector<const char*> inside;
        std::vector<const char*> outside;
    };
    const Case cases[] = {
        {"192.0.2.7", "192.0.2.7", {"192.0.2.7"}, {"192.0.2.8"}},
        {"192.0.2.7/24", "192.0.2.0/24", {"192.0.2.0", "192.0.2.255"}, {"192.0.3.1"}},
        {"10.0.0.0/8", "10.0.0.0/8", {"10.255.0.1"}, {"11.0.0.1", "::a00:1"}},
        {"0.0.0.0/0", "0.0.0.0/0", {"1.2.3.4", "255.255.255.255"}, {"2001:db8::1"}},
        {"2001:db8::/32", "2001:db8::/32", {"2001:db8:ffff::1"}, {"2001:db9::1", "10.0.0.1"}},
        {"2001:db8::1", "2001:db8::1", {"2001:db8::1"}, {"2001:db8::2"}},
        // An IPv6 range never covers the IPv4 players a dual-stack socket
        // shows as ::ffff:a.b.c.d, however short it is.
        {"::/0", "::/0", {"2001:db8::1", "::1"}, {"1.2.3.4", "127.0.0.1"}},
        {"::/8", "::/8", {"::1"}, {"10.0.0.1"}},
        // An IPv4 peer is covered by a ban on its mapped form too.
        {"::ffff:192.0.2.0/120", "192.0.2.0/24", {"192.0.2.9"}, {"192.0.3.9"}},
        {"192.0.2.0/33", nullptr, {}, {}},
        {"2001:db8::/129", nullptr, {}, {}},
        {"192.0.2.0/", nullptr, {}, {}},
        {"192.0.2.0/-1", nullptr, {}, {}},
        {"300.0.0.1", nullptr, {}, {}},
        {"example.org", nullptr, {}, {}},
        {"", nullptr, {}, {}},
    };
    for (const Case& c : cases) {
        AddressPrefix prefix;
        const bool read = AddressPrefix::Parse(c.written, prefix);
        // This must be fatal: if a bad spelling were read after all, the lines below would compare
        // the text with a null pointer.
        ASSERT_EQ(read, c.shown != nullptr) << c.written;
        if (!read) {
            continue;
        }
        EXPECT_EQ(prefix.Text(), c.shown) << c.written;
        for (const char* address : c.inside) {
            EXPECT_TRUE(prefix.Contains(Address(address))) << c.written << " " << address;
        }
        for (const char* address : c.outside) {
            EXPECT_FALSE(prefix.Contains(Address(address))) << c.written << " " << address;
        }
    }
}

TEST(BanTimes, UtcReadsOnlyRealTimesAndRoundTrips) {
    int64_t seconds = 0;
    ASSERT_TRUE(ParseUtc("1970-01-01T00:00:00Z", seconds));
    EXPECT_EQ(seconds, 0);
    ASSERT_TRUE(ParseUtc("2024-02-29T23:59:59Z", seconds));
    // One second before 2024-03-01T00:00:00Z, which is 19783 days of 86400 seconds, or 1709251200.
    // A reader that missed the leap day would be off by a whole day.
    EXPECT_EQ(seconds, 1709251199);
    EXPECT_EQ(FormatUtc(seconds), "2024-02-29T23:59:59Z");
    // In order: a leap day in a common year, month 13, hour 24, a space in place of the T, a
    // missing Z, a word, and nothing.
    for (const char* bad : {"2023-02-29T00:00:00Z", "2026-13-01T00:00:00Z", "2026-01-01T24:00:00Z",
                            "2026-01-01 00:00:00Z", "2026-01-01T00:00:00", "tomorrow", ""}) {
        EXPECT_FALSE(ParseUtc(bad, seconds)) << bad;
    }
}

class BanFile : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so no test works on a folder that was
    // not made.
    void SetUp() override { ASSERT_TRUE(folder_.IsReady()); }

    std::string PathOf(const std::string& name) const { return folder_.Path() + "/" + name; }
    // The stream is a temporary, so the file is flushed and closed when the statement ends, before
    // a list opens it. Existing content is replaced. The folder must exist already, as the stream
    // does not create one.
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(PathOf(name)) << text;
    }
    // A file that cannot be opened reads as an empty string.
    std::string Read(const std::string& name) const {
        std::ostringstream text;
        text << std::ifstream(PathOf(name)).rdbuf();
        return text.str();
    }

    // Each callback appends to the same vector, so reports from several calls and several lists
    // add up within a test. It holds a pointer to the fixture and must not be called after the
    // fixture is gone.
    BanList::Report Collect() {
        return [this](const std::string& line) { reports_.push_back(line); };
    }

    testsupport::ScratchFolder folder_{"gwa-bans"};
    std::vector<std::string> reports_;
};

constexpr int64_t kNow = 1800000000;  // 2027-01-15T08:00:00Z

TEST_F(BanFile, MalformedLinesAreReportedByNumberAndTheRestHold) {
    Write("bans",
          "# a comment\n"
          "\n"
          "garbage\n"
          "10.0.0.0/8 tomorrow spam\n"
          "192.0.2.0/24 never griefing in town\n"
          "198.51.100.1\n"
          "2001:db8::/32 2027-01-15T09:00:00Z\r\n"
          "203.0.113.0/24 2027-01-15T07:00:00Z long gone\n");
    BanList bans;
    ASSERT_TRUE(bans.UseFile(PathOf("bans"), kNow, Collect()));
    ASSERT_EQ(reports_.size(), 3u);
    EXPECT_NE(reports_[0].find("line 3:"), std::string::npos) << reports_[0];
    EXPECT_NE(reports_[1].find("line 4:"), std::string::npos) << reports_[1];
    EXPECT_NE(reports_[2].find("line 6:"), std::string::npos) << reports_[2];

    const std::vector<Ban> inForce = bans.InForce(kNow);
    ASSERT_EQ(inForce.size(), 2u);  // the expired one is not in force
    EXPECT_EQ(inForce[0].reason, "griefing in town");
    Ban found;
    EXPECT_TRUE(bans.Find(Address("192.0.2.200"), kNow, found));
    EXPECT_TRUE(bans.Find(Address("2001:db8::5"), kNow, found));
    // The ban runs until 09:00:00 and kNow + 3600 is exactly that second, so a ban has already
    // ended at its expiry time.
    EXPECT_FALSE(bans.Find(Address("2001:db8::5"), kNow + 3600, found));  // expired by then
    EXPECT_FALSE(bans.Find(Address("203.0.113.1"), kNow, found));
}

TEST_F(BanFile, EveryChangeRewritesTheFileWithoutWhatExpired) {
    BanList bans;
    ASSERT_TRUE(bans.UseFile(PathOf("bans"), kNow, Collect()));  // missing: no bans
    Ban soon;
    ASSERT_TRUE(AddressPrefix::Parse("192.0.2.0/24", soon.prefix));
    soon.expiresAt = kNow + 60;
    soon.reason = "one minute";
    bans.Add(soon, kNow, Collect());
    EXPECT_NE(Read("bans").find("192.0.2.0/24 2027-01-15T08:01:00Z one minute\n"),
              std::string::npos)
        << Read("bans");

    Ban forever;
    ASSERT_TRUE(AddressPrefix::Parse("2001:db8::/48", forever.prefix));
    // One second past the first ban's expiry, so the rewrite caused by this change has to drop
    // that ban. Neither an expiry nor a reason is set here, which is written as "never" with no
    // space after it.
    bans.Add(forever, kNow + 61, Collect());
    const std::string text = Read("bans");
    EXPECT_EQ(text.find("192.0.2.0/24"), std::string::npos) << text;
    EXPECT_NE(text.find("2001:db8::/48 never\n"), std::string::npos) << text;

    BanList again;
    ASSERT_TRUE(again.UseFile(PathOf("bans"), kNow + 61, Collect()));
    ASSERT_EQ(again.InForce(kNow + 61).size(), 1u);
    EXPECT_TRUE(again.Remove(forever.prefix, kNow + 62, Collect()));
    EXPECT_FALSE(again.Remove(forever.prefix, kNow + 62, Collect()));
    EXPECT_EQ(Read("bans").find("2001:db8"), std::string::npos);
    EXPECT_TRUE(reports_.empty());
}

TEST_F(BanFile, AFileThatCannotBeWrittenIsReportedOnceAndTheBanHolds) {
    BanList bans;
    // Loading succeeds even though the folder does not exist, since a missing file means no bans.
    // The trouble shows only when a change has to be saved.
    ASSERT_TRUE(bans.UseFile(PathOf("missing-folder/bans"), kNow, Collect()));
    Ban ban;
    ASSERT_TRUE(AddressPrefix::Parse("192.0.2.1", ban.prefix));
    std::string unsaved;
    // False means the ban was not saved, not that it was refused: the lookups at the end still
    // find it.
    EXPECT_FALSE(bans.Add(ban, kNow, Collect(), &unsaved));
    EXPECT_NE(unsaved.find("cannot write " + PathOf("missing-folder/bans")), std::string::npos)
        << unsaved;
    ASSERT_TRUE(AddressPrefix::Parse("192.0.2.2", ban.prefix));
    unsaved.clear();
    EXPECT_FALSE(bans.Add(ban, kNow, Collect(), &unsaved));
    EXPECT_FALSE(unsaved.empty());  // every time, while the log has it once
    EXPECT_EQ(reports_.size(), 1u);
    Ban found;
    EXPECT_TRUE(bans.Find(Address("192.0.2.1"), kNow, found));
    EXPECT_TRUE(bans.Find(Address("192.0.2.2"), kNow, found));
}

// Reasons are the operator's text: a control byte or a byte that is not
// UTF-8 is kept escaped, and a reason is cut at 200 bytes between two
// characters, never inside one or inside an escape.
TEST_F(BanFile, ReasonsAreEscapedAndCutBetweenCharacters) {
    // 199 letters and a two-byte character make 201 bytes. Cutting at 200 would split the
    // character, so it is dropped whole and 199 bytes remain.
    const std::string long2 = std::string(199, 'a') + "\xC3\xA9";   // é across the limit
    // The escape takes four bytes once written out, so 198 + 4 = 202. It is dropped whole too,
    // leaving 198.
    const std::string longEscape = std::string(198, 'a') + "\x1B";  // \x1B across it
    Write("bans",
          "192.0.2.1 never bell\x07 and \xFF caf\xC3\xA9\n"
          "192.0.2.2 never " +
              std::string(1 << 20, 'r') +
              "\n"
              "192.0.2.3 never " +
              long2 +
              "\n"
              "192.0.2.4 never " +
              longEscape + "\n");
    BanList bans;
    ASSERT_TRUE(bans.UseFile(PathOf("bans"), kNow, Collect()));
    const std::vector<Ban> read = bans.InForce(kNow);
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(read[0].reason, "bell\\x07 and \\xFF caf\xC3\xA9");
    EXPECT_EQ(read[1].reason, std::string(200, 'r'));
    EXPECT_EQ(read[2].reason, std::string(199, 'a'));
    EXPECT_EQ(read[3].reason, std::string(198, 'a'));
    ASSERT_EQ(reports_.size(), 3u);
    EXPECT_NE(reports_[0].find("line 2: the reason is cut to 200 bytes"), std::string::npos)
        << reports_[0];
}

// Gives a predictable key of consecutive bytes, different for each starting value. The cast wraps
// past 0xFF, so from 0xF0 the byte at index 16 is 0x00.
protocol::PublicKey KeyOf(uint8_t first) {
    protocol::PublicKey key{};
    for (size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<uint8_t>(first + i);
    }
    return key;
}

// A key ban lies beside the address bans in the same file: its key in hex,
// its name one word (spaces as \x20), its time and reason as any ban's. It
// bans that key and no address; a file written before key bans reads as
// before, and a key line that does not read is skipped as any other.
TEST_F(BanFile, AKeyBanIsWrittenBesideTheAddressesAndReadBack) {
    const std::string hex = KeyHex(KeyOf(0xA0));
    EXPECT_EQ(hex.substr(0, 16), "a0a1a2a3a4a5a6a7");
    EXPECT_EQ(KeyHex(KeyOf(0xA0), kShortKeyBytes), "a0a1a2a3a4a5a6a7");
    Write("bans",
          "192.0.2.0/24 never griefing\n"
          "key:" +
              hex.substr(2) +
              " never short\n"
              "key:" +
              hex.substr(0, 62) +
              "zz never not hex\n"
              "key:" +
              KeyHex(KeyOf(0x10)) + " 2027-01-15T09:00:00Z name:Old\\x20Timer spam\n");
    BanList bans;
    ASSERT_TRUE(bans.UseFile(PathOf("bans"), kNow, Collect()));
    ASSERT_EQ(reports_.size(), 2u);
    EXPECT_NE(reports_[0].find("line 2:"), std::string::npos) << reports_[0];
    EXPECT_NE(reports_[1].find("line 3:"), std::string::npos) << reports_[1];
    // Cleared so that the check at the end covers only the changes and the second load.
    reports_.clear();
    std::vector<Ban> read = bans.InForce(kNow);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_FALSE(read[0].byKey);
    EXPECT_TRUE(read[1].byKey);
    EXPECT_EQ(read[1].name, "Old Timer");
    EXPECT_EQ(read[1].reason, "spam");
    EXPECT_EQ(read[1].Shown(), "Old Timer (key 1011121314151617)");
    EXPECT_TRUE(bans.IsKeyBanned(KeyOf(0x10), kNow));
    EXPECT_FALSE(bans.IsKeyBanned(KeyOf(0x10), kNow + 3600));  // expired by then
    EXPECT_FALSE(bans.IsKeyBanned(KeyOf(0xA0), kNow));

    Ban byKey;
    byKey.byKey = true;
    byKey.key = KeyOf(0xA0);
    byKey.name = "Alice";
    ASSERT_TRUE(bans.Add(byKey, kNow, Collect()));
    byKey.name = "Alice Two";  // the same key: the ban is replaced
    byKey.reason = "again";
    ASSERT_TRUE(bans.Add(byKey, kNow, Collect()));
    const std::string text = Read("bans");
    EXPECT_NE(text.find("192.0.2.0/24 never griefing\n"), std::string::npos) << text;
    EXPECT_NE(text.find("key:" + hex + " never name:Alice\\x20Two again\n"), std::string::npos)
        << text;
    // The trailing space makes this match only the replaced entry: in the new one a backslash
    // follows "Alice".
    EXPECT_EQ(text.find("name:Alice "), std::string::npos) << text;

    BanList again;
    ASSERT_TRUE(again.UseFile(PathOf("bans"), kNow, Collect()));
    read = again.InForce(kNow);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[2].name, "Alice Two");
    EXPECT_EQ(read[2].reason, "again");
    EXPECT_TRUE(again.IsKeyBanned(KeyOf(0xA0), kNow));
    // A key ban covers no address, and an address ban no key.
    Ban found;
    EXPECT_FALSE(again.Find(Address("::"), kNow, found));
    EXPECT_TRUE(again.Find(Address("192.0.2.9"), kNow, found));
    EXPECT_FALSE(found.byKey);
    EXPECT_FALSE(again.RemoveKey(KeyOf(0x77), kNow, Collect()));
    EXPECT_TRUE(again.RemoveKey(KeyOf(0xA0), kNow, Collect()));
    EXPECT_FALSE(again.IsKeyBanned(KeyOf(0xA0), kNow));
    EXPECT_EQ(Read("bans").find(hex), std::string::npos);
    EXPECT_TRUE(reports_.empty());
}

TEST(KeyHex, ReadsOnlyAWholeKey) {
    protocol::PublicKey key{};
    const std::string hex = KeyHex(KeyOf(0xF0));
    ASSERT_TRUE(ParseKeyHex(hex, key));
    EXPECT_EQ(key, KeyOf(0xF0));
    std::string upper = hex;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_TRUE(ParseKeyHex(upper, key));
    EXPECT_EQ(key, KeyOf(0xF0));
    // The last two have the right length and fail only on their final character. The zero byte is
    // built as a counted string because a "\0" literal would append nothing.
    for (const std::string& bad : {std::string(), hex.substr(1), hex + "0", hex.substr(0, 63) + "g",
                                   hex.substr(0, 63) + std::string(1, '\0')}) {
        EXPECT_FALSE(ParseKeyHex(bad, key)) << bad;
    }
}

// A bans file kept elsewhere and linked in: each change rewrites the file the
// link names, and the link stays a link.
TEST_F(BanFile, ALinkedFileIsRewrittenThroughTheLink) {
    namespace fs = std::filesystem;
    fs::create_directory(PathOf("kept"));
    Write("kept/bans", "192.0.2.1 never old\n");
    // The target is relative, so it is resolved from the folder holding the link, not from the
    // working directory.
    fs::create_symlink("kept/bans", PathOf("bans"));
    BanList bans;
    ASSERT_TRUE(bans.UseFile(PathOf("bans"), kNow, Collect()));
    Ban ban;
    ASSERT_TRUE(AddressPrefix::Parse("192.0.2.2", ban.prefix));
    EXPECT_TRUE(bans.Add(ban, kNow, Collect()));
    // Looks at the link itself without following it. Saving by renaming a new file over this path
    // would leave a plain file here and the kept one unchanged.
    EXPECT_TRUE(fs::is_symlink(PathOf("bans")));
    const std::string kept = Read("kept/bans");
    EXPECT_NE(kept.find("192.0.2.1 never old\n"), std::string::npos) << kept;
    EXPECT_NE(kept.find("192.0.2.2 never\n"), std::string::npos) << kept;
    EXPECT_TRUE(reports_.empty());
}

}  // namespace
}  // namespace ops
