// Writes the fuzz targets' seed files with the protocol's own writers, so
// that the seeds follow the message layouts: for every target one file per
// message type, each holding one well-formed message as a receiver would see
// it, and a few seeds of a target's own; fuzz_login's are logins spelt as
// LoginSteps.h lays them out.
//   fuzz_seeds <corpus folder>          writes them
//   fuzz_seeds --check <corpus folder>  fails unless the folder holds exactly them

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "LoginSteps.h"
#include "protocol/Layouts.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Seeds = std::map<std::string, Bytes>;  // file name to contents

// Each name serves twice: as the folder under the corpus that Write fills and Check reads, and as
// the key SeedsOf chooses by. A target added here gets the message seeds unless SeedsOf gives it a
// case of its own.
const char* const kTargets[] = {"fuzz_framing", "fuzz_server_connection", "fuzz_client_session",
                                "fuzz_client_messages", "fuzz_login"};

// "こんにちは" and "アリス" in code page 932.
constexpr char kChat[] = "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd";
// Two of its second bytes, 0x41 and 0x58, are also the ASCII letters A and X, so code that goes
// through the name byte by byte meets letters inside characters.
constexpr char kChosenName[] = "\x83\x41\x83\x8a\x83\x58";
constexpr char kRefusal[] = "That name belongs to another player";

// The writer fills the buffer and returns how many bytes it wrote, and only those are copied. Args
// go by value, so a string literal arrives as a bare pointer and its length has to be passed
// beside it.
template <typename Writer, typename... Args>
Bytes Written(Writer writer, Args... args) {
    uint8_t out[protocol::kMaxMessageLength];
    return Bytes(out, out + writer(out, args...));
}

// The value's type follows from the layout named in the angle brackets, which is why callers can
// pass a bare braced list.
template <const auto& layout>
Bytes WrittenAs(const protocol::detail::MessageOf<layout>& value) {
    uint8_t out[protocol::kMaxMessageLength];
    return Bytes(out, out + protocol::WriteMessage<layout>(out, value));
}

Bytes Record() {
    protocol::CharacterRecord r;
    r.characterId = 1;
    std::strcpy(r.name, "Pirel");
    r.spriteType = 3;
    std::strcpy(r.guildName, "no guild");
    r.worldBlockX = 15;
    r.worldBlockY = 15;
    r.facing = protocol::kFacingDown;
    r.str = r.hp = 60;
    r.intelligence = r.mp = 70;
    r.dex = r.st = 80;
    r.auxValue1 = r.auxValue2 = r.auxValue3 = 100;
    r.alive = 1;
    return WrittenAs<protocol::kRecordLayout>(r);
}

// A keyed proof of the chosen name; the key and signature are any bytes, as
// the framing and the fields see them.
Bytes KeyProof() {
    // The braces initialise the whole struct, so the bytes behind the six of the name are defined
    // although memcpy brings no terminator.
    protocol::KeyProofMessage proof{};
    proof.mode = protocol::kProofKeyed;
    std::memcpy(proof.name, kChosenName, std::strlen(kChosenName));
    for (size_t i = 0; i < protocol::kPublicKeyLength; ++i) {
        proof.publicKey[i] = static_cast<uint8_t>(i + 1);
    }
    for (size_t i = 0; i < protocol::kSignatureLength; ++i) {
        proof.signature[i] = static_cast<uint8_t>(0xFF - i);
    }
    return WrittenAs<protocol::kKeyProofLayout>(proof);
}

// One message of every type, named by its type byte and name.
Seeds EveryType() {
    using namespace protocol;
    const size_t chat = std::strlen(kChat);
    // The order here doesn't matter, since each file name comes from the message's own type byte.
    // Two messages of one type would share a name and the later would replace the earlier, so each
    // entry needs a type of its own; the assertion below compares only the counts.
    const Bytes messages[] = {
        Record(),
        Written(WriteSendMyName, kChosenName, std::strlen(kChosenName)),
        Written(WritePosition, 2, 16, 15),
        WrittenAs<kUnused14Layout>({}),
        Written(WriteConfig, 2, kConfigDied),
        Written(WriteSendConfig, kConfigAttackOn),
        Written(WriteAttackTo, 2, 1),
        Written(WriteSendAttackTo, 1, 2),
        Written(WriteChat, 2, kChat, chat),
        Written(WriteSendChat, kChat, chat),
        WrittenAs<kKeyChallengeLayout>(
            {kKeyHandshakeVersion, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}),
        Written(WriteEffect, 2, 1, kEffectHit),
        Written(WriteStatus, 2, 100, 50),
        Written(WriteWatchStatus, 2, 1),
        Written(WriteAskName, 2),
        Written(WriteName, 2, "Pirel", 5),
        Written(WriteMyStatus, 1, 55, 70, 80),
        Written(WriteMyStatusLevel, 1, 60, 70, 80),
        Written(WriteStep, Direction::Right),
        Written(WriteStep, Direction::Left),
        Written(WriteStep, Direction::Down),
        Written(WriteStep, Direction::Up),
        KeyProof(),
        Written(WriteRefusal, kRefusedNameOwned, kRefusal, std::strlen(kRefusal)),
        Written(WriteSprite, 2, 7),
    };
    static_assert(std::size(messages) == std::size(kMessageTable), "a seed for every type");
    Seeds seeds;
    for (const Bytes& message : messages) {
        const MessageSpec& spec = SpecOf(message[0]);
        // The number leads the name, so types stay distinct whatever they are called. An unused
        // type is named by its number alone: type 14 would give 14_unused_14.
        const std::string name = spec.route == Route::Unused ? "unused_" + std::to_string(spec.type)
                                                             : std::string(spec.name);
        seeds[std::to_string(spec.type) + "_" + name] = message;
    }
    return seeds;
}

// A login as fuzz_login reads it: the connection's settings, then steps.
class LoginSeed {
  public:
    // Writes the settings, nine bytes and then the reason, in the order the reader takes them. The
    // methods below append one step each and return the seed, so the order of a chain is the order
    // of the steps.
    LoginSeed(uint8_t flags, uint16_t deadPeerSeconds = 0, uint8_t bannedKeys = 0,
              const std::string& banReason = "") {
        Byte(flags);
        Bits16(deadPeerSeconds);
        // This start is 1296 short of 2^32. In name_coming the first wait of 900 stays below the
        // wrap and the second passes it, leaving the clock at 504.
        Bits32(4294966000u);  // the clock wraps during the waits
        Byte(bannedKeys);
        // The length has one byte, so a reason may have at most 255 characters; a longer one would
        // have its tail read as steps.
        Byte(static_cast<uint8_t>(banReason.size()));
        bytes_.insert(bytes_.end(), banReason.begin(), banReason.end());
    }

    LoginSeed& Raw(const protocol::KeyProofMessage& proof) {
        Byte(loginfuzz::kRawProof);
        const Bytes message = WrittenAs<protocol::kKeyProofLayout>(proof);
        // The step takes the message as it stands behind its type byte, so the first byte is
        // dropped. Keeping it would shift every field by one.
        bytes_.insert(bytes_.end(), message.begin() + 1, message.end());
        return *this;
    }
    // No signature is stored: the target signs with the numbered key over the challenge of the
    // running connection. Key numbers run from 0 to kKeys - 1.
    LoginSeed& Signed(uint8_t mode, uint8_t key, const char* name) {
        Byte(loginfuzz::kSignedProof);
        Byte(mode);
        Byte(key);
        return NameField(name);
    }
    LoginSeed& OtherRequest() {
        Byte(loginfuzz::kOtherRequest);
        return *this;
    }
    // Writes two numbers: how far the clock moves, and how far from there the time left is asked.
    // Time(900) writes 900 and 450.
    LoginSeed& Time(uint32_t passedMs) {
        Byte(loginfuzz::kTime);
        Bits32(passedMs);
        Bits32(passedMs / 2);
        return *this;
    }
    // After a proof that takes a character over.
    LoginSeed& HandOver(bool leftFirst) {
        // This byte has no step byte before it. It belongs only directly after a proof that takes
        // a character over; anywhere else the reader would take 0 for kRawProof or 1 for
        // kSignedProof and misread all that follows.
        Byte(leftFirst ? 1 : 0);
        return *this;
    }
    LoginSeed& OtherArrives(uint8_t key, bool withSeat, const char* name) {
        Byte(loginfuzz::kOtherArrives);
        Byte(key);
        Byte(withSeat ? 1 : 0);
        return NameField(name);
    }
    // The connection's number is fixed at 0, here and in OtherMoves, so both speak of the same
    // one. A seed that brings in several others and wants to move or remove another of them needs
    // a number parameter.
    LoginSeed& OtherLeaves() {
        Byte(loginfuzz::kOtherLeaves);
        Byte(0);
        return *this;
    }
    LoginSeed& OtherMoves(uint16_t x, uint16_t y, uint8_t sprite, bool saved) {
        Byte(loginfuzz::kOtherMoves);
        Byte(0);
        Bits16(x);
        Bits16(y);
        Byte(sprite);
        Byte(saved ? 1 : 0);
        return *this;
    }

    // A reference into the seed. LoginSeeds calls this on temporaries, and each map entry copies
    // the bytes before its temporary ends; a reference kept longer would dangle.
    const Bytes& Written() const { return bytes_; }

  private:
    // The field has a fixed size, which keeps the next step where the reader expects it. "Bob"
    // becomes three letters and zeros; a name that fills the field or exceeds it is cut there and
    // has no terminator.
    LoginSeed& NameField(const char* name) {
        char field[protocol::kNameFieldLength] = {};
        const std::string_view text(name);
        std::copy_n(text.begin(), std::min(text.size(), sizeof field), field);
        bytes_.insert(bytes_.end(), field, field + sizeof field);
        return *this;
    }
    void Byte(uint8_t byte) { bytes_.push_back(byte); }
    // Shifts put the low byte first whatever the host's byte order: 2000, which is 0x07D0, becomes
    // D0 07.
    void Bits16(uint16_t bits) {
        Byte(static_cast<uint8_t>(bits));
        Byte(static_cast<uint8_t>(bits >> 8));
    }
    void Bits32(uint32_t bits) {
        Bits16(static_cast<uint16_t>(bits));
        Bits16(static_cast<uint16_t>(bits >> 16));
    }

    Bytes bytes_;
};

Seeds LoginSeeds() {
    using namespace protocol;
    using loginfuzz::kWithBans;
    using loginfuzz::kWithSeat;
    using loginfuzz::kWithStore;
    KeyProofMessage forged = {};
    // Only the mode and the name are set, and the proof goes in through Raw, so no key of the
    // target signs it.
    forged.mode = kProofKeyed;
    std::strcpy(forged.name, "Alice");
    // Key 1 holds Bob before key 0 asks for it ten times. It is built ahead of the list because a
    // loop can't stand inside a chain.
    LoginSeed greedy(kWithStore);
    greedy.OtherArrives(1, false, "Bob");
    for (int i = 0; i < 10; ++i) {
        greedy.Signed(kProofKeyed, 0, "Bob");
    }
    const std::string longReason(180, 'x');
    // File names state the case aimed at; nothing here checks the outcome. Some numbers sit on an
    // edge: 999 and then 1 bring the wait to exactly 1000, and in name_coming each wait of 900 is
    // shorter than the dead-peer time of one second while the three together are longer. The
    // spellings alice and ALICE ask for a name that arrived as Alice. In banned, the key bits are
    // 1, which is key 0, the one that signs.
    return {
        {"guest_after_the_wait", LoginSeed(0).Time(999).Time(1).Written()},
        {"guest_by_request", LoginSeed(kWithStore).OtherRequest().Written()},
        {"guest_said", LoginSeed(kWithStore).Signed(kProofGuest, 0, "").Written()},
        {"name_coming", LoginSeed(kWithStore, 1)
                            .Signed(kProofNameComing, 0, "")
                            .Time(900)
                            .Signed(kProofNameComing, 0, "")
                            .Time(900)
                            .Signed(kProofNameComing, 0, "")
                            .Time(900)
                            .Written()},
        {"unsigned_proof", LoginSeed(kWithStore).Raw(forged).Written()},
        {"unkept", LoginSeed(0).Signed(kProofKeyed, 0, "Alice").Written()},
        {"claimed", LoginSeed(kWithStore).Signed(kProofKeyed, 0, "Alice").Written()},
        {"found_moved", LoginSeed(kWithStore)
                            .OtherArrives(0, false, "Alice")
                            .OtherMoves(2000, 3, 200, false)
                            .OtherLeaves()
                            .Signed(kProofKeyed, 0, "ALICE")
                            .Written()},
        {"owned_by_another", LoginSeed(kWithStore)
                                 .OtherArrives(1, false, "Bob")
                                 .Signed(kProofKeyed, 0, "Bob")
                                 .Time(20000)
                                 .Signed(kProofKeyed, 0, "bob")
                                 .Signed(kProofKeyed, 0, "Carol")
                                 .Written()},
        {"too_many_names_refused", greedy.Written()},
        {"playing_handed_over", LoginSeed(kWithStore | kWithSeat)
                                    .OtherArrives(0, true, "Alice")
                                    .Signed(kProofKeyed, 0, "alice")
                                    .HandOver(false)
                                    .Written()},
        {"playing_left_before_the_handover", LoginSeed(kWithStore | kWithSeat)
                                                 .OtherArrives(0, true, "Alice")
                                                 .Signed(kProofKeyed, 0, "alice")
                                                 .HandOver(true)
                                                 .Written()},
        {"playing_without_a_seat", LoginSeed(kWithStore | kWithSeat)
                                       .OtherArrives(0, false, "Alice")
                                       .Signed(kProofKeyed, 0, "alice")
                                       .HandOver(false)
                                       .Written()},
        {"playing_refused", LoginSeed(kWithStore)
                                .OtherArrives(0, false, "Alice")
                                .Signed(kProofKeyed, 0, "Alice")
                                .Time(1000)
                                .Written()},
        {"banned", LoginSeed(kWithStore | kWithBans, 0, 1, longReason)
                       .Signed(kProofKeyed, 0, "Alice")
                       .Written()},
    };
}

// Logins have an input format of their own, so fuzz_login gets none of the plain messages. Both
// Write and Check take the seeds from here, so whatever is built must come out the same on each
// run: no clock, no random bytes.
Seeds SeedsOf(const std::string& target) {
    if (target == "fuzz_login") {
        return LoginSeeds();
    }
    Seeds seeds = EveryType();
    if (target == "fuzz_client_session") {
        // A long name with control bytes and no terminator, which the server
        // refuses.
        protocol::MyNameMessage refused{};
        // The copy takes the field's full length, so the literal must be at least that long; its
        // own terminator must stay outside the field for the name to go unterminated.
        std::memcpy(refused.name, "\x1b[2Jxxxxxxxxxxxxxxxx", protocol::kNameFieldLength);
        seeds["12_RC_SEND_MYNAME_refused"] = WrittenAs<protocol::kSendMyNameLayout>(refused);
    }
    return seeds;
}

// A file that can't be opened gives an empty result, not an error. Check relies on this: no seed
// is empty, so a missing file counts as a difference.
Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Overwrites the seeds but deletes nothing. After a seed is renamed or dropped, its old file stays
// until removed by hand, and Check reports it.
bool Write(const std::filesystem::path& corpus) {
    for (const char* target : kTargets) {
        std::filesystem::create_directories(corpus / target);
        for (const auto& [name, bytes] : SeedsOf(target)) {
            std::ofstream file(corpus / target / name, std::ios::binary);
            file.write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
            // A failed open leaves the stream in a failed state in which write does nothing, so
            // this one test covers the open as well. Files written before the failure stay.
            if (!file) {
                return false;
            }
        }
    }
    return true;
}

// Compares both ways, first for files that are no seeds, then for seeds missing or different, and
// goes on after a difference so that one run lists them all.
bool Check(const std::filesystem::path& corpus) {
    bool same = true;
    for (const char* target : kTargets) {
        const Seeds seeds = SeedsOf(target);
        std::error_code error;
        // With the error argument, a folder that can't be opened yields an empty walk instead of
        // an exception. Its seeds are then reported one by one, and the reason follows below.
        for (const auto& entry : std::filesystem::directory_iterator(corpus / target, error)) {
            if (seeds.count(entry.path().filename().string()) == 0) {
                std::fprintf(stderr, "%s: not a seed the layouts make\n", entry.path().c_str());
                same = false;
            }
        }
        for (const auto& [name, bytes] : seeds) {
            if (ReadFile(corpus / target / name) != bytes) {
                std::fprintf(stderr, "%s/%s: missing or not as the layouts write it\n", target,
                             name.c_str());
                same = false;
            }
        }
        if (error) {
            std::fprintf(stderr, "%s: %s\n", target, error.message().c_str());
            same = false;
        }
    }
    if (!same) {
        std::fprintf(stderr, "rewrite the seeds with: fuzz_seeds tests/fuzz/corpus\n");
    }
    return same;
}

}  // namespace

// Exit code 1 means the seeds could not be written or differ from the folder, 2 that the arguments
// were not understood, so a script can tell them apart.
int main(int argc, char** argv) {
    if (argc == 2) {
        return Write(argv[1]) ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "--check") == 0) {
        return Check(argv[2]) ? 0 : 1;
    }
    std::fprintf(stderr, "usage: fuzz_seeds [--check] <corpus folder>\n");
    return 2;
}
