/*
 * Decides how a connection enters the game: what the client sends and the passing time move a
 * stage from Waiting to guest, keyed, taking over or closed. A keyed proof goes through the name
 * check, the signature, the ban check and then the store, so the store is read only for a proved
 * key that is not banned. Refusals are kept apart from the stage for the caller to fetch, since a
 * refused name may leave the login waiting. The names in play and the store wrapper are shared
 * between connections, each under its own lock; the login itself has none.
 */
#include "server/net/Login.h"

#include <algorithm>
#include <utility>

#include "platform/Console.h"
#include "protocol/GameRules.h"
#include "protocol/Messages.h"
#include "protocol/PlayerName.h"
#include "server/world/Walls.h"

namespace net {

// An empty reason leaves the bare sentence without a colon. The limit applies to sentence and
// reason together, so the reason gets only what the sentence leaves.
std::string BannedText(const std::string& reason) {
    std::string text = "You are banned from this server";
    if (!reason.empty()) {
        text += ": " + reason;
    }
    // The operator may give a reason as long as a refusal's whole text: the
    // end of a long one goes, and no character or escape is cut in two.
    platform::CutEscapedText(text, protocol::kMaxRefusalTextLength);
    return text;
}

namespace {

constexpr char kStoreDownText[] =
    "Your character cannot be read now: the server's store is away. Try again later.";

// Both bounds are inclusive, and they are tested first, so IsWall is asked only about cells inside
// the move range.
bool OnOpenCell(uint16_t x, uint16_t y) {
    return x >= protocol::kMoveMin && x <= protocol::kMoveMax && y >= protocol::kMoveMin &&
           y <= protocol::kMoveMax && !world::Walls::IsWall(x, y);
}

}  // namespace

// The values are passed by position: their order here must follow that of Character::Values, or
// values change places without a word.
world::Character::Values ValuesOf(const store::StoredCharacter& kept) {
    return {kept.spriteType, kept.str, kept.intelligence, kept.dex,  kept.hp, kept.mp, kept.st,
            kept.x,          kept.y,   kept.facing,       kept.alive};
}

// Leaves the name, owner and times in `kept` as they were, so a stored record can be refreshed in
// place.
void SetValues(store::StoredCharacter& kept, const world::Character::Values& values) {
    kept.spriteType = values.spriteType;
    kept.str = values.str;
    kept.intelligence = values.intelligence;
    kept.dex = values.dex;
    kept.hp = values.hp;
    kept.mp = values.mp;
    kept.st = values.st;
    kept.x = values.x;
    kept.y = values.y;
    kept.facing = values.facing;
    kept.alive = values.alive;
}

Login::Login(const protocol::Challenge& challenge, store::CharacterStore* store,
             PlayingNames* playing, const store::StoredCharacter& drawn, uint32_t startMs,
             uint32_t nameWaitMs)
    : challenge_(challenge),
      store_(store),
      playing_(playing),
      drawn_(drawn),
      nameWaitMs_(nameWaitMs),
      waitFrom_(startMs) {}

void Login::TakeProof(const uint8_t* message, uint32_t nowMs, int64_t wallSeconds) {
    // Once the login is decided a further proof is ignored, so it cannot swap the character
    // already chosen.
    if (stage_ != Stage::Waiting) {
        return;
    }
    // Set before the proof is judged: a client that is then refused or closed has still answered.
    knowsKeys_ = true;
    const protocol::ReceivedKeyProof received = protocol::ReadKeyProof(message);
    switch (received.proof.mode) {
        case protocol::kProofNameComing:
            // Once, in the wait for the answer: a client may not keep the
            // wait going by saying it again, even when the name's wait is
            // no longer than the answer's.
            if (waitingForAnswer_) {
                // With a start at 5000 and nameWaitMs of 60000, this message at 5400 moves the end
                // of the wait from 6000 to 65400; the same message at 50000 leaves it at 65400.
                WaitForName(nowMs);
            }
            return;
        case protocol::kProofGuest:
            stage_ = Stage::Guest;
            why_ = "the client said so";
            return;
        case protocol::kProofKeyed:
            TakeKeyed(received, nowMs, wallSeconds);
            return;
        default:
            Close("a mode no client sends");
            return;
    }
}

void Login::TakeKeyed(const protocol::ReceivedKeyProof& received, uint32_t nowMs,
                      int64_t wallSeconds) {
    // A missed takeover is not tried again for the name it missed; another
    // proof may take over another character of the key (each refusal on the
    // way counts against kMostRefusedNames).
    takeOverMissed_ = false;
    const protocol::NameProblem problem =
        received.name.terminated
            ? protocol::CheckPlayerName(received.name.name, received.name.length)
            : protocol::NameProblem::TooLong;
    if (problem != protocol::NameProblem::None) {
        Close(std::string("the name: ") + protocol::NameProblemText(problem));
        return;
    }
    // Signed over this connection's challenge: a proof recorded on another
    // connection and sent again holds nowhere else.
    if (!protocol::ProofHolds(received.proof, challenge_)) {
        Close("the signature does not hold");
        return;
    }
    // Starting from the drawn values gives a fresh character its figures; the proved name and key
    // are laid over them.
    store::StoredCharacter asked = drawn_;
    asked.name.assign(received.name.name, received.name.length);
    asked.foldedName = protocol::FoldName(asked.name);
    std::copy(std::begin(received.proof.publicKey), std::end(received.proof.publicKey),
              asked.owner.begin());
    // Asked only after the signature holds, so a ban's reason is told to the key's holder and not
    // to someone who merely sends that key.
    if (std::string reason; banned_ && banned_(asked.owner, reason)) {
        Refuse(protocol::kRefusedBanned, reason.c_str());
        Close("the key is banned");
        return;
    }
    asked.createdAt = wallSeconds;
    asked.lastSeen = wallSeconds;
    asked.secondsPlayed = 0;
    asked_ = asked;
    // Without a store no name is taken in playing_, and stored_ stays false: there are no saves
    // that could overwrite each other.
    if (!store_) {
        character_ = asked;
        stage_ = Stage::Keyed;
        return;
    }
    store::StoredCharacter stored;
    // Load and Claim are separate calls, so another connection can claim the name between them.
    // Claim therefore reports Taken as a result of its own.
    switch (store_->Load(asked.foldedName, stored)) {
        case store::LoadResult::Found:
            TakeStored(stored, asked.owner, nowMs);
            return;
        case store::LoadResult::Unreachable:
            // Never a fresh character, which would be saved over the stored one.
            StoreDown("the store cannot be read");
            return;
        case store::LoadResult::Missing:
            break;
    }
    switch (store_->Claim(asked, stored)) {
        case store::ClaimResult::Claimed:
            // Nobody plays a name that was free a moment ago: the take
            // holds but for a name taken between the claim and here.
            if (playing_ && !playing_->Take(asked.foldedName, seat_)) {
                RefuseName(kPlayingText, nowMs);
                return;
            }
            character_ = asked;
            // stored_ without found_ marks a character made just now; TakeStored sets both.
            stored_ = true;
            stage_ = Stage::Keyed;
            return;
        case store::ClaimResult::Taken:
            // Another connection claimed the name a moment before.
            TakeStored(stored, asked.owner, nowMs);
            // The claim may have been won by the same key on another connection, so the owner is
            // compared again instead of refusing outright.
            return;
        case store::ClaimResult::Unreachable:
            StoreDown("the store cannot be written");
            return;
    }
}

void Login::TakeStored(const store::StoredCharacter& stored, const protocol::PublicKey& key,
                       uint32_t nowMs) {
    // Compared before the name is taken, so a foreign key neither occupies the name nor reaches
    // the takeover.
    if (stored.owner != key) {
        RefuseName(kNameOwnedText, nowMs);
        return;
    }
    // The last step that can fail: after a successful take the login ends Keyed. Login does not
    // give the name back itself; that is left to its user.
    if (playing_ && !playing_->Take(stored.foldedName, seat_)) {
        // takeOverMissed_ stops the login from going round between here and TakeOverMissed when
        // handovers keep failing. In a takeover the name stays with its present holder, as this
        // login took nothing.
        if (seat_ && !takeOverMissed_) {
            // The key's own character, on a connection that may be dead
            // already: this one goes on with it as it stands in the world.
            character_ = stored;
            stage_ = Stage::TakingOver;
            return;
        }
        RefuseName(kPlayingText, nowMs);
        return;
    }
    character_ = stored;
    // A sprite the game data has no figure for, or a cell nobody may stand
    // on now (the map changed): the figure drawn for it, the start block.
    if (character_.spriteType > protocol::kLastSpriteType) {
        character_.spriteType = drawn_.spriteType;
    }
    // Both coordinates are replaced together, since one old and one new could again make a wall
    // cell. Only this copy is mended; the store is not written here.
    if (!OnOpenCell(character_.x, character_.y)) {
        character_.x = protocol::kStartBlock.x;
        character_.y = protocol::kStartBlock.y;
    }
    stored_ = true;
    found_ = true;
    stage_ = Stage::Keyed;
}

void Login::TakeOverMissed(uint32_t nowMs) {
    if (stage_ != Stage::TakingOver) {
        return;
    }
    takeOverMissed_ = true;
    // Needed before TakeStored: a refused name restarts the wait but does not touch the stage,
    // which would otherwise stay TakingOver.
    stage_ = Stage::Waiting;
    store::StoredCharacter stored;
    // store_ cannot be null here, because TakingOver is set only in TakeStored, which runs only
    // with a store.
    switch (store_->Load(asked_.foldedName, stored)) {
        case store::LoadResult::Found:
            TakeStored(stored, asked_.owner, nowMs);
            return;
        case store::LoadResult::Unreachable:
        // The name was stored when the takeover began, so its absence now counts as a store
        // failure and not as a free name to claim.
        case store::LoadResult::Missing:
            StoreDown("the store cannot be read");
            return;
    }
}

// Holds one refusal at a time, a later one replacing it. The text is copied, so the caller's
// string may go. The stage is left to the caller, which closes or waits on.
void Login::Refuse(uint8_t code, const char* reason) {
    refusing_ = true;
    refusalCode_ = code;
    refusalReason_ = reason;
}

// The count is not reset by a new proof: the first nine refusals restart the wait, the tenth
// closes. Its text can still be fetched after that.
void Login::RefuseName(const char* reason, uint32_t nowMs) {
    Refuse(protocol::kRefusedNameOwned, reason);
    if (++refusedNames_ >= kMostRefusedNames) {
        Close("too many names refused");
    } else {
        WaitForName(nowMs);
    }
}

void Login::StoreDown(const char* why) {
    Refuse(protocol::kRefusedStoreDown, kStoreDownText);
    Close(why);
}

void Login::Close(const std::string& why) {
    stage_ = Stage::Closed;
    why_ = why;
}

void Login::WaitForName(uint32_t nowMs) {
    waitingForAnswer_ = false;
    waitFrom_ = nowMs;
    waitMs_ = nameWaitMs_;
}

void Login::OtherRequest() {
    if (stage_ == Stage::Waiting) {
        stage_ = Stage::Guest;
        why_ = "a request came before any key proof";
    }
}

void Login::Check(uint32_t nowMs) {
    // Unsigned subtraction keeps this right when the clock wraps: from 4294967000 to 200 it gives
    // 496 ms, still inside a wait of 1000.
    if (stage_ == Stage::Waiting && nowMs - waitFrom_ >= waitMs_) {
        stage_ = Stage::Guest;
        why_ = knowsKeys_ ? "no key proof came in time" : "the client did not answer the challenge";
    }
}

uint32_t Login::MsLeft(uint32_t nowMs) const {
    const uint32_t waited = nowMs - waitFrom_;
    // The same limit as in Check, tested before subtracting so that the result cannot wrap: of a
    // 1000 ms wait, 400 gone leaves 600, and 1100 gone leaves 0.
    return stage_ != Stage::Waiting || waited >= waitMs_ ? 0 : waitMs_ - waited;
}

bool Login::TakeRefusal(uint8_t& code, std::string& reason) {
    if (!refusing_) {
        return false;
    }
    refusing_ = false;
    code = refusalCode_;
    reason = refusalReason_;
    return true;
}

bool PlayingNames::Take(const std::string& foldedName, std::shared_ptr<Seat> seat) {
    std::lock_guard<std::mutex> hold(lock_);
    // emplace keeps an existing entry and its seat, and looks and inserts under one lock, so two
    // connections cannot both get the name.
    return names_.emplace(foldedName, std::move(seat)).second;
}

void PlayingNames::Give(const std::string& foldedName) {
    // Declared before the guard and so destroyed after it: if this is the last reference, the
    // seat's destructor runs with the lock released.
    std::shared_ptr<Seat> given;  // let go after the lock
    std::lock_guard<std::mutex> hold(lock_);
    const auto found = names_.find(foldedName);
    if (found != names_.end()) {
        given = std::move(found->second);
        names_.erase(found);
    }
}

bool PlayingNames::GiveUnlessHandedOver(const std::string& foldedName) {
    std::shared_ptr<Seat> given;
    std::lock_guard<std::mutex> hold(lock_);
    const auto found = names_.find(foldedName);
    if (found == names_.end()) {
        return true;
    }
    // Tested under the lock HandOver uses: a socket either arrived before and is seen here, or
    // comes later and finds no name.
    if (found->second && found->second->HasHandedOver()) {
        return false;
    }
    given = std::move(found->second);
    names_.erase(found);
    return true;
}

bool PlayingNames::HandOver(const std::string& foldedName, platform::TcpSocket& socket) {
    std::lock_guard<std::mutex> hold(lock_);
    const auto found = names_.find(foldedName);
    if (found == names_.end() || !found->second) {
        return false;
    }
    // Still under the lock, or the name could be given up between the lookup and the handover.
    found->second->HandOver(std::move(socket));
    return true;
}

LockedStore::LockedStore(std::unique_ptr<store::CharacterStore> store) : store_(std::move(store)) {}

store::LoadResult LockedStore::Load(std::string_view foldedName, store::StoredCharacter& out) {
    std::lock_guard<std::mutex> hold(lock_);
    const auto found = remembered_.find(std::string(foldedName));
    // A remembered character is found without asking the store, even while that is unreachable.
    if (found != remembered_.end()) {
        out = found->second.character;
        return store::LoadResult::Found;
    }
    return store_->Load(foldedName, out);
}

store::ClaimResult LockedStore::Claim(const store::StoredCharacter& fresh,
                                      store::StoredCharacter& existing) {
    std::lock_guard<std::mutex> hold(lock_);
    return store_->Claim(fresh, existing);
}

bool LockedStore::Save(std::span<const store::StoredCharacter> characters) {
    std::lock_guard<std::mutex> hold(lock_);
    // Remembered values stay after a save and go by age alone, so a note newer than this batch is
    // not lost.
    return store_->Save(characters);
}

int64_t LockedStore::Count() {
    std::lock_guard<std::mutex> hold(lock_);
    return store_->Count();
}

std::string LockedStore::LastError() const {
    std::lock_guard<std::mutex> hold(lock_);
    return store_->LastError();
}

void LockedStore::Remember(const store::StoredCharacter& character, uint32_t nowMs) {
    std::lock_guard<std::mutex> hold(lock_);
    remembered_[character.foldedName] = {character, nowMs};
    Forget(nowMs);
}

// Call with lock_ held; taking it here again would deadlock, as std::mutex is not recursive.
void LockedStore::Forget(uint32_t nowMs) {
    if (nowMs - forgotAt_ < kRememberMs) {
        return;
    }
    forgotAt_ = nowMs;
    // Entries can outlive kRememberMs: one noted at 61000 is 59000 old at a sweep at 120000 and
    // stays, then goes at the next, at 180000 or later.
    std::erase_if(remembered_, [nowMs](const auto& entry) {
        return nowMs - entry.second.notedAt > kRememberMs;
    });
}

}  // namespace net
