#include "client/app/ConnectAttempt.h"

#include <utility>

#include "client/app/ServerConnection.h"

namespace client {

bool ConnectAttempt::Start(Make make) {
    if (thread_ != nullptr) {
        return false;
    }
    auto made = std::make_shared<std::unique_ptr<ServerConnection>>();
    auto thread = std::make_unique<platform::Thread>();
    // The worker writes its result before it returns; Poll reads it only
    // after WaitFor has seen the return, under the thread's own lock.
    if (!thread->Start([made, make = std::move(make)] {
            *made = make();
            return 0U;
        })) {
        return false;
    }
    made_ = std::move(made);
    thread_ = std::move(thread);
    return true;
}

ConnectAttempt::Outcome ConnectAttempt::Poll(std::unique_ptr<ServerConnection>& connection) {
    if (thread_ == nullptr) {
        return Outcome::Failed;
    }
    if (!thread_->WaitFor(0)) {
        return Outcome::Running;
    }
    std::unique_ptr<ServerConnection> made = std::move(*made_);
    thread_.reset();
    made_.reset();
    if (made == nullptr || made->ConnectResult() != ServerConnection::ConnectOk) {
        return Outcome::Failed;
    }
    connection = std::move(made);
    return Outcome::Connected;
}

}  // namespace client
