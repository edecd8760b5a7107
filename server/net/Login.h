#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "protocol/KeyProof.h"
#include "protocol/Layouts.h"
#include "server/net/Seat.h"
#include "server/store/CharacterStore.h"
#include "server/world/Character.h"

namespace net {

// What a player is told who asks for a name another key owns, and one
// whose character is in the world already, on another connection.
inline constexpr char kNameOwnedText[] = "That name belongs to another player";
inline constexpr char kPlayingText[] = "That character is in the world already";
// What a banned player is told, on a new connection and when banned while
// playing alike: "You are banned from this server", then ": " and the
// ban's reason (escaped text, as the ban list keeps it) when it has one,
// cut between two characters to what RC_REFUSAL carries.
std::string BannedText(const std::string& reason);

// The folded names of the stored characters in the world: a character plays
// on one connection at a time, or the saves of two would overwrite each
// other. Each may have a seat that a new connection of its key takes over
// (none: the name is refused to it). Any thread; its lock comes before a
// seat's.
class PlayingNames {
  public:
    // False when the name plays already.
    bool Take(const std::string& foldedName, std::shared_ptr<Seat> seat = nullptr);
    // Gives the name up; a socket handed to its seat meanwhile is closed.
    void Give(const std::string& foldedName);
    // Gives the name up unless a socket was handed to its seat: false then,
    // and the name stays, for its holder to take the socket.
    bool GiveUnlessHandedOver(const std::string& foldedName);
    // Hands the socket to the seat of the name in the world; false (the
    // socket left with the caller) when the name does not play, or plays
    // without a seat.
    bool HandOver(const std::string& foldedName, platform::TcpSocket& socket);

  private:
    std::mutex lock_;
    std::unordered_map<std::string, std::shared_ptr<Seat>> names_;
};

// A character's values as the store keeps them, and back.
world::Character::Values ValuesOf(const store::StoredCharacter& kept);
void SetValues(store::StoredCharacter& kept, const world::Character::Values& values);

// The login of one connection, from the challenge to the moment its
// character enters the world, as decisions on what the client sent and on
// the time: the client thread does the talking (Login reads no socket).
//
// A client that knows keys answers the challenge with a proof: a guest's
// (its character enters at once, as a client's that predates keys does), a
// name still being chosen (the login waits longer for the proof that
// follows), or a keyed proof. A keyed proof that holds brings the stored
// character of its name when the key owns it, a fresh one claimed for the
// key when nobody has the name, and a refusal when another key owns it,
// after which the connection may prove another name. A client that answers
// nothing within kAnswerWaitMs, or sends a request instead, predates keys:
// a guest, served byte for byte as before. A proof that does not hold, or
// names what no client may ask for, comes from a broken or hostile program:
// the connection is closed. Without a store (--db none) keys are proved all
// the same, and nothing is stored or owned. A stored character in the
// world already, on another connection, is refused as another's name is,
// unless the login may take it over (TakeOverWith): then it ends TakingOver,
// and the connection is handed to that character's seat.
class Login {
  public:
    // An older client is kept waiting this long for an answer it will
    // never send. The game's own client answers as soon as it has
    // connected, before it loads its data; an answer that comes after the
    // record has gone out is too late, and a keyed player would play as a
    // guest.
    static constexpr uint32_t kAnswerWaitMs = 1000;
    // Names refused (another's, or in the world already) that one
    // connection may ask for before it is closed: each costs a read of the
    // store.
    static constexpr int kMostRefusedNames = 10;

    enum class Stage : uint8_t {
        Waiting,     // for the client's answer
        Guest,       // enters without a key
        Keyed,       // enters as Character()
        TakingOver,  // hands its connection to the character's seat (Character())
        Closed,      // is turned away: the connection ends
    };

    // `store` is null with --db none; `playing` (with a store) the names in
    // the world, one of which the login takes when it ends keyed and
    // stored. `drawn` holds the values the
    // character generator gave this connection's character; a fresh keyed
    // character keeps them. nameWaitMs bounds the wait for a player who is
    // choosing a name (and after a name was refused).
    Login(const protocol::Challenge& challenge, store::CharacterStore* store, PlayingNames* playing,
          const store::StoredCharacter& drawn, uint32_t startMs, uint32_t nameWaitMs);

    // Whether a key is banned, and what it is told (BannedText): a banned
    // key's proof is answered with that and the connection closed. Unset:
    // no key is banned.
    using BanCheck = std::function<bool(const protocol::PublicKey& key, std::string& reason)>;
    void CheckBansWith(BanCheck banned) { banned_ = std::move(banned); }
    // `seat` is this connection's: the one a later connection of the key
    // takes over. Set, a stored character in the world already is taken
    // over instead of refused. Unset (no linger): refused.
    void TakeOverWith(std::shared_ptr<Seat> seat) { seat_ = std::move(seat); }
    // TakingOver, and the handover failed (the character left the world
    // meanwhile): the character is read again and enters as stored, or is
    // refused as playing if another connection took it since.
    void TakeOverMissed(uint32_t nowMs);

    // An RC_SEND_KEYPROOF that came while the login waits; wallSeconds is
    // the time of day a fresh character is made at.
    void TakeProof(const uint8_t* message, uint32_t nowMs, int64_t wallSeconds);
    // A request other than a proof came first: a client that predates keys.
    void OtherRequest();
    // Ends the wait, for a guest, once its time is up.
    void Check(uint32_t nowMs);

    Stage GetStage() const { return stage_; }
    // How long the wait may go on from nowMs (0 once it is up).
    uint32_t MsLeft(uint32_t nowMs) const;
    // The client answered the challenge: it frames every message type.
    bool KnowsKeys() const { return knowsKeys_; }
    // A refusal to send the client, made by the last TakeProof; each is
    // given once.
    bool TakeRefusal(uint8_t& code, std::string& reason);
    // Why the connection is a guest's or closed, for the console.
    const std::string& Why() const { return why_; }

    // Keyed: the character that enters (its name and key, and its values
    // when it was found), whether the store keeps it (false without one),
    // and whether it was found there.
    const store::StoredCharacter& Character() const { return character_; }
    bool Stored() const { return stored_; }
    bool Found() const { return found_; }

  private:
    void TakeKeyed(const protocol::ReceivedKeyProof& received, uint32_t nowMs, int64_t wallSeconds);
    // The character of the name as stored: it enters when `key` owns it;
    // else the name is refused.
    void TakeStored(const store::StoredCharacter& stored, const protocol::PublicKey& key,
                    uint32_t nowMs);
    void Refuse(uint8_t code, const char* reason);
    // A name refused: the player may ask for another, a few times.
    void RefuseName(const char* reason, uint32_t nowMs);
    void Close(const std::string& why);
    // Told the player, and closed: the character cannot be read or made.
    void StoreDown(const char* why);
    // The player is choosing a name: the wait goes on from now.
    void WaitForName(uint32_t nowMs);

    const protocol::Challenge challenge_;
    store::CharacterStore* const store_;
    PlayingNames* const playing_;
    const store::StoredCharacter drawn_;
    const uint32_t nameWaitMs_;
    BanCheck banned_;
    std::shared_ptr<Seat> seat_;
    bool takeOverMissed_ = false;
    // The proved key's character as asked for, for a takeover missed.
    store::StoredCharacter asked_;
    Stage stage_ = Stage::Waiting;
    uint32_t waitFrom_;
    uint32_t waitMs_ = kAnswerWaitMs;
    // The wait is still the one for the client's answer; after it, the
    // waits for a name.
    bool waitingForAnswer_ = true;
    bool knowsKeys_ = false;
    int refusedNames_ = 0;
    bool refusing_ = false;
    uint8_t refusalCode_ = 0;
    std::string refusalReason_;
    std::string why_;
    store::StoredCharacter character_;
    bool stored_ = false;
    bool found_ = false;
};

// The store as every client thread's arrival reads it: one call at a time,
// as a store object takes them, under a lock of its own (never a world
// lock). It remembers the values last handed to the saving thread for a
// while (Remember): a player who leaves and comes back before they are
// written finds them, not the older ones in the database.
class LockedStore : public store::CharacterStore {
  public:
    // Remembered values are kept this long after their last note: far
    // beyond the saving thread's interval.
    static constexpr uint32_t kRememberMs = 60000;

    explicit LockedStore(std::unique_ptr<store::CharacterStore> store);

    store::LoadResult Load(std::string_view foldedName, store::StoredCharacter& out) override;
    store::ClaimResult Claim(const store::StoredCharacter& fresh,
                             store::StoredCharacter& existing) override;
    bool Save(std::span<const store::StoredCharacter> characters) override;
    int64_t Count() override;
    std::string LastError() const override;

    // The latest values of a stored character, as noted at nowMs.
    void Remember(const store::StoredCharacter& character, uint32_t nowMs);

  private:
    struct Remembered {
        store::StoredCharacter character;
        uint32_t notedAt;
    };
    // Forgets what was noted more than kRememberMs ago, at most once every
    // kRememberMs.
    void Forget(uint32_t nowMs);

    mutable std::mutex lock_;
    std::unique_ptr<store::CharacterStore> store_;
    std::unordered_map<std::string, Remembered> remembered_;
    uint32_t forgotAt_ = 0;
};

}  // namespace net
