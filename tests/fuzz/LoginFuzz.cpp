// One connection's login driven through the steps an input spells out
// (LoginSteps.h): proofs of arbitrary bytes, proofs the target signs itself
// with one of a few keys over arbitrary modes and names, another request
// first, the clock (across the wrap of its 32 bits), and other connections
// that claim names, play them, move and leave. A takeover is handed to the
// seat as the client thread hands it, and missed when the character left
// first or plays without a seat. The store is a real SQLite file, made afresh
// for every input; the ban list answers as the server's does. After every
// step the login has only moved on as its stages allow, every refusal fits
// RC_REFUSAL and carries one of the protocol's codes, a keyed character bears
// a valid name and the key that proved it, no more names are refused than
// the login allows before it closes, and the wait is never longer than the
// longest one nor goes on past the waits it may begin again.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "LoginSteps.h"
#include "platform/Tcp.h"
#include "protocol/GameRules.h"
#include "protocol/KeyProof.h"
#include "protocol/Layouts.h"
#include "protocol/PlayerName.h"
#include "server/net/GwaSocketInfo.h"
#include "server/net/Login.h"
#include "server/net/Seat.h"
#include "server/ops/BanList.h"
#include "server/store/CharacterStore.h"
#include "tests/server/net/LoginParts.h"

namespace {

using loginfuzz::LoginStep;
using net::Drawn;
using net::ProofBytes;
using Stage = net::Login::Stage;

constexpr int kMostSteps = 256;
constexpr int64_t kWallSeconds = 1800000000;

// Reads an input from its start; past its end every byte is zero.
class InputReader {
  public:
    InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool AtEnd() const { return offset_ >= size_; }
    uint8_t Byte() { return offset_ < size_ ? data_[offset_++] : 0; }
    uint16_t Bits16() {
        const uint8_t low = Byte();
        return static_cast<uint16_t>(low | Byte() << 8);
    }
    uint32_t Bits32() {
        const uint16_t low = Bits16();
        return low | static_cast<uint32_t>(Bits16()) << 16;
    }
    void Bytes(void* out, size_t count) {
        auto* bytes = static_cast<uint8_t*>(out);
        for (size_t i = 0; i < count; ++i) {
            bytes[i] = Byte();
        }
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t offset_ = 0;
};

// What every input shares: the keys, one challenge (the connection's), and
// the folder the store's file is made in.
struct Shared {
    std::array<protocol::KeyPair, loginfuzz::kKeys> keys;
    protocol::Challenge challenge{};
    std::filesystem::path folder;
};

Shared* shared = nullptr;

void RemoveFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(shared->folder, ignored);
}

protocol::KeyProofMessage SignedProof(uint8_t mode, const protocol::KeyPair& key,
                                      const char (&nameField)[protocol::kNameFieldLength]) {
    protocol::KeyProofMessage proof{};
    proof.mode = mode;
    std::memcpy(proof.name, nameField, sizeof proof.name);
    std::copy(key.publicKey.begin(), key.publicKey.end(), proof.publicKey);
    const protocol::Signature signature = protocol::SignProof(key, shared->challenge, nameField);
    std::copy(signature.begin(), signature.end(), proof.signature);
    return proof;
}

// Another connection whose character is in the world.
struct Other {
    store::StoredCharacter character;
    std::shared_ptr<net::Seat> seat;
};

// One input's run: the connection's login, the store it reads, the names in
// the world, and what the checks keep count of.
class LoginRun {
  public:
    LoginRun(InputReader& input, const std::filesystem::path& storePath) : input_(input) {
        const uint8_t flags = input.Byte();
        const uint16_t deadPeerSeconds = input.Bits16();
        nameWaitMs_ = deadPeerSeconds == 0 ? net::GwaSocketInfo::kDeadPeerMs
                                           : deadPeerSeconds * uint32_t{1000};
        longestWaitMs_ = std::max(net::Login::kAnswerWaitMs, nameWaitMs_);
        now_ = input.Bits32();
        const uint8_t bannedKeys = input.Byte();
        std::string typed(input.Byte(), '\0');
        input.Bytes(typed.data(), typed.size());
        std::string reason;
        ops::BanList::ReasonOf(typed, reason);

        if ((flags & loginfuzz::kWithStore) != 0) {
            std::string error;
            std::unique_ptr<store::CharacterStore> opened = store::OpenStore(storePath, error);
            if (!opened) {
                std::fprintf(stderr, "%s\n", error.c_str());
            }
            FUZZ_CHECK(opened);
            store_ = std::make_unique<net::LockedStore>(std::move(opened));
        }
        login_ =
            std::make_unique<net::Login>(shared->challenge, store_.get(),
                                         store_ ? &playing_ : nullptr, Drawn(), now_, nameWaitMs_);
        if ((flags & loginfuzz::kWithSeat) != 0) {
            seat_ = std::make_shared<net::Seat>(std::weak_ptr<world::Avatar>());
            login_->TakeOverWith(seat_);
        }
        if ((flags & loginfuzz::kWithBans) != 0) {
            // As the server's ban list answers.
            login_->CheckBansWith(
                [bannedKeys, reason](const protocol::PublicKey& key, std::string& told) {
                    for (int i = 0; i < loginfuzz::kKeys; ++i) {
                        if ((bannedKeys >> i & 1) != 0 && key == shared->keys[i].publicKey) {
                            told = net::BannedText(reason);
                            return true;
                        }
                    }
                    return false;
                });
        }
    }

    void Run() {
        for (int steps = 0; steps < kMostSteps && !input_.AtEnd(); ++steps) {
            const Stage before = login_->GetStage();
            const auto step = static_cast<LoginStep>(input_.Byte() % loginfuzz::kLoginSteps);
            Take(step);
            CheckAfter(before);
            tookOverMissed_ = false;
        }
    }

  private:
    void Take(LoginStep step) {
        switch (step) {
            case loginfuzz::kRawProof:
                return TakeRawProof();
            case loginfuzz::kSignedProof:
                return TakeSignedProof();
            case loginfuzz::kOtherRequest:
                return login_->OtherRequest();
            case loginfuzz::kTime:
                return TakeTime();
            case loginfuzz::kOtherArrives:
                return OtherArrives();
            case loginfuzz::kOtherLeaves:
                return OtherLeaves();
            case loginfuzz::kOtherMoves:
                return OtherMoves();
            case loginfuzz::kLoginSteps:
                return;
        }
    }

    void TakeRawProof() {
        uint8_t message[1 + loginfuzz::kRawProofBytes];
        message[0] = protocol::RC_SEND_KEYPROOF;
        input_.Bytes(message + 1, loginfuzz::kRawProofBytes);
        TakeProof(message);
    }

    void TakeSignedProof() {
        const uint8_t mode = input_.Byte();
        const protocol::KeyPair& key = shared->keys[input_.Byte() % loginfuzz::kKeys];
        char nameField[protocol::kNameFieldLength];
        input_.Bytes(nameField, sizeof nameField);
        TakeProof(ProofBytes(SignedProof(mode, key, nameField)).data());
    }

    // Keeps what the proof proves, for the checks of the character it
    // brings.
    void TakeProof(const uint8_t* message) {
        if (login_->GetStage() != Stage::Waiting) {
            login_->TakeProof(message, now_, kWallSeconds);
            return;
        }
        const protocol::ReceivedKeyProof received = protocol::ReadKeyProof(message);
        if (received.proof.mode == protocol::kProofKeyed) {
            std::copy(std::begin(received.proof.publicKey), std::end(received.proof.publicKey),
                      provedKey_.begin());
            provedName_.assign(received.name.name, received.name.length);
        }
        login_->TakeProof(message, now_, kWallSeconds);
        if (login_->GetStage() == Stage::TakingOver) {
            HandOver();
        }
    }

    // As the client thread does: the connection to the character's seat, or
    // back to the login when the character left (or plays without a seat).
    void HandOver() {
        const std::string foldedName = login_->Character().foldedName;
        if ((input_.Byte() & 1) != 0) {
            Leave(foldedName);
        }
        platform::TcpSocket connection;
        if (!playing_.HandOver(foldedName, connection)) {
            tookOverMissed_ = true;
            login_->TakeOverMissed(now_);
        }
    }

    void TakeTime() {
        // The client thread looks at least as often as the time left says:
        // never a whole turn of the clock between two looks.
        const uint32_t passed = input_.Bits32() & 0x7FFFFFFFu;
        const uint32_t probe = input_.Bits32();
        now_ += passed;
        elapsedMs_ += passed;
        const Stage before = login_->GetStage();
        const uint32_t left = login_->MsLeft(now_);
        login_->Check(now_);
        const Stage after = login_->GetStage();
        if (before == Stage::Waiting) {
            // The wait ends exactly when no time is left.
            FUZZ_CHECK((left == 0) == (after == Stage::Guest));
            FUZZ_CHECK(after == Stage::Waiting || after == Stage::Guest);
        }
        if (after == Stage::Waiting) {
            // At first the answer's wait and one for the name coming; after
            // a missed takeover none; then one after each refused name.
            const uint64_t longest = (firstWait_ ? net::Login::kAnswerWaitMs + nameWaitMs_ : 0) +
                                     uint64_t{nameWaitMs_} * refusedInWait_;
            FUZZ_CHECK(elapsedMs_ - waitingSinceMs_ < longest);
        }
        if (after == Stage::Guest) {
            FUZZ_CHECK(!login_->Why().empty());
        }
        FUZZ_CHECK(login_->MsLeft(now_ + probe) <= longestWaitMs_);
        FUZZ_CHECK(login_->MsLeft(now_ - probe) <= longestWaitMs_);
    }

    void OtherArrives() {
        const protocol::KeyPair& key = shared->keys[input_.Byte() % loginfuzz::kKeys];
        const bool withSeat = (input_.Byte() & 1) != 0;
        char nameField[protocol::kNameFieldLength];
        input_.Bytes(nameField, sizeof nameField);
        if (!store_) {
            return;
        }
        net::Login other(shared->challenge, store_.get(), &playing_, Drawn(), now_, nameWaitMs_);
        std::shared_ptr<net::Seat> seat;
        if (withSeat) {
            seat = std::make_shared<net::Seat>(std::weak_ptr<world::Avatar>());
            other.TakeOverWith(seat);
        }
        other.TakeProof(ProofBytes(SignedProof(protocol::kProofKeyed, key, nameField)).data(), now_,
                        kWallSeconds);
        if (other.GetStage() == Stage::Keyed && other.Stored()) {
            others_.push_back({other.Character(), seat});
        }
    }

    void OtherLeaves() {
        const uint8_t number = input_.Byte();
        if (!others_.empty()) {
            Leave(others_[number % others_.size()].character.foldedName);
        }
    }

    void Leave(const std::string& foldedName) {
        playing_.Give(foldedName);
        std::erase_if(others_,
                      [&](const Other& other) { return other.character.foldedName == foldedName; });
    }

    void OtherMoves() {
        const uint8_t number = input_.Byte();
        const uint16_t x = input_.Bits16();
        const uint16_t y = input_.Bits16();
        const uint8_t sprite = input_.Byte();
        const bool saved = (input_.Byte() & 1) != 0;
        if (others_.empty()) {
            return;
        }
        store::StoredCharacter& moved = others_[number % others_.size()].character;
        moved.x = x;
        moved.y = y;
        moved.spriteType = sprite;
        if (saved) {
            store_->Save(std::span<const store::StoredCharacter>(&moved, 1));
        } else {
            store_->Remember(moved, now_);
        }
    }

    void CheckAfter(Stage before) {
        const Stage stage = login_->GetStage();
        if (before != Stage::Waiting && stage == Stage::Waiting) {
            firstWait_ = false;
            waitingSinceMs_ = elapsedMs_;
            refusedInWait_ = 0;
        }
        uint8_t code = 0;
        std::string reason;
        const bool refused = login_->TakeRefusal(code, reason);
        if (refused) {
            FUZZ_CHECK(code >= protocol::kRefusedNameOwned && code <= protocol::kLastRefusalCode);
            FUZZ_CHECK(!reason.empty() && reason.size() <= protocol::kMaxRefusalTextLength);
            if (code == protocol::kRefusedNameOwned) {
                // The player may ask for another name, but for the last one.
                ++refusedNames_;
                ++refusedInWait_;
                FUZZ_CHECK(
                    stage == Stage::Waiting ||
                    (stage == Stage::Closed && refusedNames_ == net::Login::kMostRefusedNames));
            } else {
                FUZZ_CHECK(stage == Stage::Closed);
            }
        }
        FUZZ_CHECK(refusedNames_ <= net::Login::kMostRefusedNames);
        FUZZ_CHECK(refusedNames_ < net::Login::kMostRefusedNames || stage == Stage::Closed);

        switch (before) {
            case Stage::Waiting:
                // A takeover missed is never tried again.
                FUZZ_CHECK(stage != Stage::TakingOver || !tookOverMissed_);
                break;
            case Stage::TakingOver:
            case Stage::Guest:
            case Stage::Keyed:
            case Stage::Closed:
                FUZZ_CHECK(stage == before && !refused);
                break;
        }
        if (stage == Stage::Keyed || stage == Stage::TakingOver) {
            CheckCharacter(stage);
        }
        FUZZ_CHECK(login_->MsLeft(now_) <= longestWaitMs_);
    }

    void CheckCharacter(Stage stage) {
        const store::StoredCharacter& character = login_->Character();
        FUZZ_CHECK(protocol::CheckPlayerName(character.name.data(), character.name.size()) ==
                   protocol::NameProblem::None);
        FUZZ_CHECK(character.owner == provedKey_);
        FUZZ_CHECK(character.foldedName == protocol::FoldName(character.name));
        FUZZ_CHECK(character.foldedName == protocol::FoldName(provedName_));
        if (stage == Stage::TakingOver) {
            FUZZ_CHECK(seat_ && store_);
            return;
        }
        FUZZ_CHECK(login_->Stored() == (store_ != nullptr));
        FUZZ_CHECK(!login_->Found() || login_->Stored());
        if (login_->Found()) {
            // Where anyone may stand, with a figure the game has.
            FUZZ_CHECK(character.spriteType <= protocol::kLastSpriteType);
            FUZZ_CHECK(character.x >= protocol::kMoveMin && character.x <= protocol::kMoveMax);
            FUZZ_CHECK(character.y >= protocol::kMoveMin && character.y <= protocol::kMoveMax);
        }
        if (login_->Stored()) {
            // Its name is the key's in the store and plays on this
            // connection alone.
            store::StoredCharacter held;
            FUZZ_CHECK(store_->Load(character.foldedName, held) == store::LoadResult::Found);
            FUZZ_CHECK(held.owner == provedKey_);
            FUZZ_CHECK(!playing_.Take(character.foldedName));
        }
    }

    InputReader& input_;
    uint32_t nameWaitMs_ = 0;
    uint32_t longestWaitMs_ = 0;
    uint32_t now_ = 0;
    uint64_t elapsedMs_ = 0;
    std::unique_ptr<net::LockedStore> store_;
    net::PlayingNames playing_;
    std::shared_ptr<net::Seat> seat_;
    std::unique_ptr<net::Login> login_;
    std::vector<Other> others_;
    protocol::PublicKey provedKey_{};
    std::string provedName_;
    int refusedNames_ = 0;
    bool tookOverMissed_ = false;  // during this step
    // The wait the login is in: whether it is the first, since when, and
    // the names refused during it.
    bool firstWait_ = true;
    uint64_t waitingSinceMs_ = 0;
    int refusedInWait_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FUZZ_CHECK(protocol::InitKeys());
    shared = new Shared;
    for (int i = 0; i < loginfuzz::kKeys; ++i) {
        std::array<uint8_t, protocol::kKeySeedLength> seed{};
        seed.fill(static_cast<uint8_t>(i + 1));
        shared->keys[i] = protocol::KeyPairFromSeed(seed);
    }
    for (size_t i = 0; i < shared->challenge.size(); ++i) {
        shared->challenge[i] = static_cast<uint8_t>(0xC0 + i);
    }
    std::string folder = (std::filesystem::temp_directory_path() / "gwa-fuzz-login-XXXXXX");
    FUZZ_CHECK(mkdtemp(folder.data()) != nullptr);
    shared->folder = folder;
    std::atexit(RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path path = shared->folder / "world.db";
    {
        InputReader input(data, size);
        LoginRun run(input, path);
        run.Run();
    }
    // A fresh store for the next input: what one claimed is not there for
    // another to find.
    for (const char* end : {"", "-wal", "-shm"}) {
        std::error_code ignored;
        std::filesystem::remove(path.string() + end, ignored);
    }
    return 0;
}
