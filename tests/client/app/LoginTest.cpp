// The frame loop's login against a scripted server on loopback: the proof
// sent at the challenge, the name asked again when it is owned, the password
// question after a name asked for, a refusal that ends the game, and the
// login again after a lost link.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/app/FrameLoop.h"
#include "client/panels/ChatInput.h"
#include "platform/Tcp.h"
#include "platform/display/InputDevices.h"
#include "protocol/KeyProof.h"
#include "protocol/Layouts.h"
#include "protocol/Messages.h"
#include "tests/support/ClientClassState.h"
#include "tests/support/HeadlessScreen.h"
#include "tests/support/MessageBytes.h"
#include "tests/support/ScratchFolder.h"

namespace client {
namespace {

namespace fs = std::filesystem;
using namespace protocol;
using Bytes = std::vector<uint8_t>;
using platform::HeadlessInput;

constexpr int kMostRounds = 2000;  // of 1 ms each, for one message
// Of 1 ms each, for the game to end: frames are slow in the sanitizer builds.
constexpr int kEndRounds = 15000;
// The note that the name is played with a password.
constexpr const char* kNote = "ask-password";

class LoginTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::ResetClientClassState();
        folder_ = std::make_unique<testsupport::ScratchFolder>("client_login");
        ASSERT_TRUE(folder_->IsReady());
        const char* binDir = std::getenv("GWA_BIN_DIR");
        ASSERT_NE(binDir, nullptr);
        fs::create_directory_symlink(fs::path(binDir) / "dat", "dat");
        ASSERT_TRUE(listener_.Listen(0, 5));
        std::ofstream("connection") << "127.0.0.1:" << listener_.Port() << "\n";
        ASSERT_TRUE(InitKeys());
        key_ = MakeKeyPair();
        challenge_ = MakeChallenge();
        GameLocations locations;
        locations.connectionFile = "connection";
        locations.askPasswordFile = kNote;
        loop_ = std::make_unique<FrameLoop>(testsupport::HeadlessApplication(),
                                            testsupport::HeadlessWindow(), locations);
        loop_->SetWanderers(false);
    }

    void TearDown() override {
        loop_.reset();
        testsupport::ResetClientClassState();
        Graphics::SetWindow(nullptr, nullptr);
        folder_.reset();
    }

    // The loop with this name and password, started and connected, and the
    // scripted server's end of the connection.
    void Start(NameChoice::Source source, const std::string& name, const std::string& password) {
        NameChoice choice;
        choice.source = source;
        choice.cp932 = name;
        loop_->SetName(choice, true);
        loop_->SetKeys(key_, password);
        ASSERT_TRUE(loop_->StartUp());
        ASSERT_EQ(listener_.PollAcceptable(2000), platform::Readiness::Ready);
        server_ = listener_.Accept();
        ASSERT_TRUE(server_.IsValid());
    }

    void ServerSends(const Bytes& bytes) {
        ASSERT_EQ(server_.Send(bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
    }
    void SendChallenge() {
        uint8_t bytes[kChallengeLength];
        std::memcpy(bytes, challenge_.data(), kChallengeLength);
        Bytes message(kMaxMessageLength);
        message.resize(WriteKeyChallenge(message.data(), bytes));
        ServerSends(message);
    }
    void SendRefusal(uint8_t code) {
        ServerSends(testsupport::Build(WriteRefusal, code, "", size_t{0}));
    }

    // Frames until the client has sent `length` more bytes, or until the
    // rounds run out; what it sent.
    Bytes ClientSends(size_t length) {
        Bytes got;
        for (int round = 0; round < kMostRounds && got.size() < length; ++round) {
            loop_->RunFrames(1);
            uint8_t bytes[256];
            if (server_.PollReadable(1) == platform::Readiness::Ready) {
                const long count =
                    server_.Receive(bytes, std::min(sizeof bytes, length - got.size()));
                if (count <= 0) {
                    break;
                }
                got.insert(got.end(), bytes, bytes + count);
            }
        }
        return got;
    }
    // The proof the client sends next.
    KeyProofMessage Proof() {
        const Bytes bytes = ClientSends(SpecOf(RC_SEND_KEYPROOF).length);
        KeyProofMessage proof{};
        proof.mode = 0xff;
        EXPECT_EQ(bytes.size(), SpecOf(RC_SEND_KEYPROOF).length);
        if (bytes.size() == SpecOf(RC_SEND_KEYPROOF).length) {
            EXPECT_EQ(bytes[0], RC_SEND_KEYPROOF);
            proof = ReadKeyProof(bytes.data()).proof;
        }
        return proof;
    }
    void ExpectProof(const KeyProofMessage& proof, const char* name, const PublicKey& key) {
        ASSERT_EQ(proof.mode, kProofKeyed);
        EXPECT_STREQ(proof.name, name);
        EXPECT_EQ(std::memcmp(proof.publicKey, key.data(), kPublicKeyLength), 0);
        EXPECT_TRUE(ProofHolds(proof, challenge_));
    }
    // Frames for a while: the client sends nothing in them.
    void ExpectSilence(int frames) {
        for (int i = 0; i < frames; ++i) {
            loop_->RunFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(server_.PollReadable(0), platform::Readiness::NotReady);
    }

    // The player's record on this connection.
    void SendRecord(uint16_t characterId) {
        CharacterRecord record{};
        record.characterId = characterId;
        record.worldBlockX = 15;
        record.worldBlockY = 15;
        ServerSends(testsupport::RecordMessage(record));
    }
    // The scripted server drops the connection; frames until the client has
    // connected again, which it must within the first attempts.
    void DropAndAcceptAgain() {
        server_.Close();
        for (int round = 0; round < kMostRounds && !server_.IsValid(); ++round) {
            loop_->RunFrames(1);
            if (listener_.PollAcceptable(1) == platform::Readiness::Ready) {
                server_ = listener_.Accept();
            }
        }
        ASSERT_TRUE(server_.IsValid()) << "no new connection";
    }

    std::unique_ptr<testsupport::ScratchFolder> folder_;
    platform::TcpListener listener_;
    platform::TcpSocket server_;
    std::unique_ptr<FrameLoop> loop_;
    KeyPair key_;
    Challenge challenge_{};
};

// The name known at the challenge is proved at once; the record carries
// it, so no RC_SEND_MYNAME follows.
TEST_F(LoginTest, AKnownNameIsProvedAtOnceAndNotSentAgain) {
    ASSERT_NO_FATAL_FAILURE(Start(NameChoice::CommandLine, "Alice", ""));
    SendChallenge();
    ExpectProof(Proof(), "Alice", key_.publicKey);
    CharacterRecord record{};
    record.characterId = 1;
    record.worldBlockX = 15;
    record.worldBlockY = 15;
    std::memcpy(record.name, "Alice", 5);
    ServerSends(testsupport::RecordMessage(record));
    ExpectSilence(100);
}

// An owned name: the loading screen asks for another (even after --name),
// and the next one is proved on the same challenge, with no password
// question for a name the command line gave.
TEST_F(LoginTest, AnOwnedNameIsAskedForAgainAndTheNextProved) {
    ASSERT_NO_FATAL_FAILURE(Start(NameChoice::CommandLine, "Alice", ""));
    SendChallenge();
    ExpectProof(Proof(), "Alice", key_.publicKey);
    SendRefusal(kRefusedNameOwned);
    ExpectSilence(50);
    ChatInput::SetPendingLine("Bob");
    ExpectProof(Proof(), "Bob", key_.publicKey);
}

// A name asked for on the loading screen: the name is coming, then the
// password question, and the proof by the key of name and password.
TEST_F(LoginTest, ANameAskedForIsFollowedByThePasswordQuestion) {
    ASSERT_NO_FATAL_FAILURE(Start(NameChoice::None, "", ""));
    SendChallenge();
    EXPECT_EQ(Proof().mode, kProofNameComing);
    ChatInput::SetPendingLine("Carol");
    ExpectSilence(50);
    EXPECT_FALSE(fs::exists(kNote));
    ChatInput::SetPendingLine("secret");
    const std::optional<KeyPair> derived = DeriveKeyPair("Carol", "secret");
    ASSERT_TRUE(derived.has_value());
    ExpectProof(Proof(), "Carol", derived->publicKey);
    EXPECT_TRUE(fs::exists(kNote)) << "the next start asks for the password again";
}

// A name from the settings file with the note: the password is asked for
// before the proof; Enter alone proves by the machine's key and ends the
// note. Without the note nothing is asked.
TEST_F(LoginTest, ANotedPasswordIsAskedForAtTheStart) {
    std::ofstream(kNote) << "a note\n";
    ASSERT_NO_FATAL_FAILURE(Start(NameChoice::SettingsFile, "Dave", ""));
    SendChallenge();
    EXPECT_EQ(Proof().mode, kProofNameComing);
    ExpectSilence(20);
    HeadlessInput::SetKey(DIK_RETURN, true);
    ExpectProof(Proof(), "Dave", key_.publicKey);
    HeadlessInput::SetKey(DIK_RETURN, false);
    EXPECT_FALSE(fs::exists(kNote));
}

TEST_F(LoginTest, ANameFromTheSettingsFileIsProvedAtOnceWithoutANote) {
    ASSERT_NO_FATAL_FAILURE(Start(NameChoice::SettingsFile, "Dave", ""));
    SendChallenge();
    ExpectProof(Proof(), "Dave", key_.publicKey);
}

// A refusal other than an owned name ends the game, though the server has
// not closed the connection yet. The game runs whole on a thread of its own
// here, the test playing the server.
TEST_F(LoginTest, ARefusalEndsTheGame) {
    NameChoice alice;
    alice.source = NameChoice::CommandLine;
    alice.cp932 = "Alice";
    loop_->SetName(alice, true);
    loop_->SetKeys(key_, "");
    std::atomic<bool> ended{false};
    std::thread game([&] {
        loop_->Run();
        ended = true;
    });
    if (listener_.PollAcceptable(5000) == platform::Readiness::Ready) {
        server_ = listener_.Accept();
        SendChallenge();
        uint8_t proof[kMaxMessageLength];
        size_t got = 0;
        for (int round = 0; round < kMostRounds && got < SpecOf(RC_SEND_KEYPROOF).length; ++round) {
            if (server_.PollReadable(1) == platform::Readiness::Ready) {
                const long count = server_.Receive(proof + got, sizeof proof - got);
                got += count > 0 ? static_cast<size_t>(count) : 0;
            }
        }
        EXPECT_EQ(got, SpecOf(RC_SEND_KEYPROOF).length);
        SendRefusal(kRefusedBanned);
    }
    for (int round = 0; round < kEndRounds && !ended; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const bool endedByRefusal = ended;
    server_.Close();  // ends a game that missed the refusal, as a lost connection
    game.join();
    EXPECT_TRUE(endedByRefusal);
}

// A dropped link: the client connects again and proves the same name with
// the same key on the new challenge, asking nothing; it sends nothing
// before the new record, and a chat line typed meanwhile goes out after it.
TEST_F(LoginTest, ALostLinkIsProvedAgainAndTheLineTypedMeanwhileSent) {
    ASSERT_NO_FATAL_FAILURE(Start(NameChoice::SettingsFile, "Alice", ""));
    SendChallenge();
    ExpectProof(Proof(), "Alice", key_.publicKey);
    SendRecord(1);
    ExpectSilence(20);
    ASSERT_NO_FATAL_FAILURE(DropAndAcceptAgain());
    ChatInput::SetPendingLine("still here");
    ExpectSilence(50);
    challenge_ = MakeChallenge();
    SendChallenge();
    ExpectProof(Proof(), "Alice", key_.publicKey);
    ExpectSilence(50);
    SendRecord(2);
    const Bytes line = testsupport::Build(WriteSendChat, "still here", size_t{10});
    EXPECT_EQ(ClientSends(line.size()), line);
}

// An older server sends no challenge: the client comes back as a guest, and
// its name follows the new record as it did the first.
TEST_F(LoginTest, OnAnOlderServerTheNameFollowsTheNewRecord) {
    ASSERT_NO_FATAL_FAILURE(Start(NameChoice::SettingsFile, "Alice", ""));
    SendRecord(1);
    const Bytes name = testsupport::Build(WriteSendMyName, "Alice", size_t{5});
    EXPECT_EQ(ClientSends(name.size()), name);
    ASSERT_NO_FATAL_FAILURE(DropAndAcceptAgain());
    SendRecord(7);
    EXPECT_EQ(ClientSends(name.size()), name);
}

// A name refused on the new connection is not asked for again, and nothing
// is tried again: the game ends with the reason.
TEST_F(LoginTest, ARefusalAfterAReconnectIsNotTriedAgain) {
    ASSERT_NO_FATAL_FAILURE(Start(NameChoice::SettingsFile, "Alice", ""));
    SendChallenge();
    ExpectProof(Proof(), "Alice", key_.publicKey);
    SendRecord(1);
    ASSERT_NO_FATAL_FAILURE(DropAndAcceptAgain());
    SendChallenge();
    ExpectProof(Proof(), "Alice", key_.publicKey);
    SendRefusal(kRefusedNameOwned);
    ExpectSilence(50);
    server_.Close();
    // Longer than the first pauses of the schedule.
    for (int round = 0; round < 1500; ++round) {
        loop_->RunFrames(1);
        ASSERT_EQ(listener_.PollAcceptable(1), platform::Readiness::NotReady)
            << "connected again after a refusal";
    }
}

}  // namespace
}  // namespace client
