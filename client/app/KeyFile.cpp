/*
 * Turns a key pair into three lines of text and back, and settles which key the client plays with.
 * Loading tries to read the file first; only where nothing is found at the path is a pair made and
 * written, and when that write fails the file is read once more. Text from either reading goes
 * through the same strict parse. Failures come back as a MachineKey without a pair, whose state
 * names the cause, so a caller tests the pair to know whether it plays as a guest.
 */
#include "client/app/KeyFile.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/Files.h"
#include "protocol/KeyProof.h"

namespace client {

namespace {

// Compared whole on reading: a file whose first line differs by one character counts as holding no
// key.
constexpr const char* kFirstLine = "gwa key 1";
// A digit's place here is its value; Hex indexes it and DigitValue searches it, so the order
// matters.
constexpr const char* kDigits = "0123456789abcdef";
static_assert(protocol::kPublicKeyLength == protocol::kKeySeedLength,
              "both lines have the same length");

// Two digits a byte, the high half first: 0x3f gives '3' then 'f'.
template <size_t N>
std::string Hex(const std::array<uint8_t, N>& bytes) {
    std::string text;
    for (const uint8_t byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xf];
    }
    return text;
}

// Gives 0 to 15, or -1 for anything that is no hexadecimal digit. Capitals are lowered first, so
// 'B' is found as 'b' at place 11.
int DigitValue(char digit) {
    const char lower = digit >= 'A' && digit <= 'F' ? static_cast<char>(digit - 'A' + 'a') : digit;
    const char* found = std::find(kDigits, kDigits + 16, lower);
    return found == kDigits + 16 || lower == '\0' ? -1 : static_cast<int>(found - kDigits);
}

// The length is checked before any digit is read, which keeps the index 2 * i + 1 inside the line.
// On a bad digit the bytes before it are already written, so the array is of use only after true.
template <size_t N>
bool FromHex(const std::string& line, std::array<uint8_t, N>& bytes) {
    if (line.size() != 2 * N) {
        return false;
    }
    for (size_t i = 0; i < N; ++i) {
        const int high = DigitValue(line[2 * i]);
        const int low = DigitValue(line[2 * i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        // "3f" gives 3 and 15, and 3 << 4 | 15 is 63.
        bytes[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return true;
}

// The text's lines, each without its end ("\n", or "\r\n" from an editor
// on Windows).
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // A newline at the very end starts no further line: "a\nb\n" gives two lines, while "a\n\n"
    // gives "a" and an empty one.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

MachineKey AsGuest(MachineKey::State state, const std::string& message) {
    MachineKey key;
    key.state = state;
    key.message = message;
    return key;
}

MachineKey Damaged(const std::string& path, const std::string& what) {
    return AsGuest(MachineKey::Damaged,
                   path + " " + what + "; playing as a guest. Move it away and the next start " +
                       "makes a new key (a name the old key owns stays its own)");
}

MachineKey FromFile(const std::string& path, const std::string& text) {
    MachineKey key;
    key.pair = KeyPairFromFileText(text);
    if (!key.pair) {
        return Damaged(path, "is damaged (it holds no key)");
    }
    key.state = MachineKey::Read;
    return key;
}

}  // namespace

std::string KeyFileText(const protocol::KeyPair& pair) {
    return std::string(kFirstLine) + "\n" + Hex(protocol::SeedOf(pair)) + "\n" +
           Hex(pair.publicKey) + "\n";
}

// Takes exactly three lines: a missing last newline is accepted, an extra blank line at the end is
// not.
std::optional<protocol::KeyPair> KeyPairFromFileText(const std::string& text) {
    const std::vector<std::string> lines = Lines(text);
    std::array<uint8_t, protocol::kKeySeedLength> seed{};
    protocol::PublicKey publicKey{};
    // The count is tested first, as the tests after it index the lines.
    if (lines.size() != 3 || lines[0] != kFirstLine || !FromHex(lines[1], seed) ||
        !FromHex(lines[2], publicKey)) {
        return std::nullopt;
    }
    // A seed with one digit changed still reads as a seed; only making the public key again and
    // comparing it shows the damage.
    const protocol::KeyPair pair = protocol::KeyPairFromSeed(seed);
    if (pair.publicKey != publicKey) {
        return std::nullopt;
    }
    return pair;
}

MachineKey LoadMachineKey(const std::string& path) {
    // Comes before any file work, since both parsing a file and making a pair need the key library
    // ready.
    if (!protocol::InitKeys()) {
        return AsGuest(MachineKey::Unavailable, "");
    }
    if (path.empty()) {
        return AsGuest(MachineKey::Unavailable,
                       "no settings folder to keep a key in; playing as a guest");
    }
    std::string text;
    bool missing = false;
    std::string error;
    if (platform::ReadWholeFile(path, text, missing, error)) {
        return FromFile(path, text);
    }
    // A path that cannot exist (a file where a folder of it should be)
    // holds no key either: the making of one then says why it fails.
    std::error_code unknown;
    // symlink_status does not follow a link, so a link whose target is gone still counts as
    // something there and no key is made in its place.
    if (!missing && std::filesystem::exists(std::filesystem::symlink_status(path, unknown))) {
        return Damaged(path, "cannot be read (" + error + ")");
    }
    std::error_code ignored;
    // A failure here needs no handling of its own: the write below then fails too, and its error
    // reaches the message.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    MachineKey key;
    key.pair = protocol::MakeKeyPair();
    std::string writeError;
    // The new pair is given out only once it is on disk. One that was not kept could not prove the
    // same name at the next start.
    if (platform::WriteNewPrivateFile(path, KeyFileText(*key.pair), writeError)) {
        key.state = MachineKey::Made;
        return key;
    }
    // Another client of this player's, started at the same moment, may have
    // made it first: its key is the one to use.
    if (platform::ReadWholeFile(path, text, missing, error)) {
        return FromFile(path, text);
    }
    return AsGuest(MachineKey::NotKept,
                   "could not keep a key in " + path + " (" + writeError + "); playing as a guest");
}

}  // namespace client
