// A stand-in for a server that keeps saving, for the test that kills it:
//   store_saver FILE COUNT
// claims COUNT characters in the SQLite store FILE (or finds them there)
// and notes all of them through a Keeper every kTickMs, each with the
// calendar time of the note in milliseconds as its lastSeen, printing
// "noted MS" after each round. It ends by itself after kRunMs.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Thread.h"
#include "protocol/PlayerName.h"
#include "server/store/Keeper.h"

namespace {

constexpr uint32_t kTickMs = 20;
constexpr int64_t kRunMs = 60000;

int64_t CalendarMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: store_saver FILE COUNT\n");
        return 2;
    }
    const std::string path = argv[1];
    const int count = std::atoi(argv[2]);
    std::string error;
    std::unique_ptr<store::CharacterStore> arrivals = store::OpenStore(path, error);
    std::unique_ptr<store::CharacterStore> saves = store::OpenStore(path, error);
    if (!arrivals || !saves) {
        std::fprintf(stderr, "store_saver: %s\n", error.c_str());
        return 1;
    }
    std::vector<store::StoredCharacter> characters(count);
    for (int i = 0; i < count; ++i) {
        store::StoredCharacter& c = characters[i];
        c.name = "Saver" + std::to_string(i);
        c.foldedName = protocol::FoldName(c.name);
        c.owner.fill(static_cast<uint8_t>(i));
        store::StoredCharacter existing;
        if (arrivals->Claim(c, existing) == store::ClaimResult::Taken) {
            c = existing;
        }
    }
    store::Keeper keeper(std::move(saves));
    if (!keeper.Start()) {
        return 1;
    }
    const int64_t end = CalendarMs() + kRunMs;
    for (int64_t now = CalendarMs(); now < end; now = CalendarMs()) {
        for (store::StoredCharacter& c : characters) {
            c.lastSeen = now;
            ++c.secondsPlayed;
            keeper.Note(c);
        }
        std::printf("noted %lld\n", static_cast<long long>(now));
        std::fflush(stdout);
        platform::SleepMs(kTickMs);
    }
    keeper.Stop();
    return 0;
}
