#include "server/world/ArrivalWakes.h"

#include "platform/Thread.h"
#include "server/world/Avatar.h"

namespace world {

ArrivalWakes& ArrivalWakes::World() {
    static ArrivalWakes wakes;
    return wakes;
}

void ArrivalWakes::Arrived(const AvatarRef& newcomer) {
    std::unique_lock lock(mutex_);
    if (open_) {
        const std::shared_ptr<Gathering> joined = open_;
        joined->newcomers.push_back(newcomer);
        woken_.wait(lock, [&] { return joined->woken; });
        return;
    }
    const auto gathering = std::make_shared<Gathering>();
    gathering->newcomers.push_back(newcomer);
    open_ = gathering;
    lock.unlock();
    platform::SleepMs(kGatherMs);
    lock.lock();
    open_.reset();
    lock.unlock();
    // Nobody joins a gathering once it is closed: its list is this
    // thread's alone.
    WakeWatchersOf(gathering->newcomers);
    lock.lock();
    gathering->woken = true;
    woken_.notify_all();
}

void ArrivalWakes::WakeWatchersOf(const std::vector<AvatarRef>& newcomers) {
    // The newcomers are not woken: their first pass, after this, tells them
    // who is there.
    Avatar::TellWatchersOf(newcomers.data(), newcomers.size(), false);
}

}  // namespace world
