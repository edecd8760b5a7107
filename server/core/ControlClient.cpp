/*
 * Sends one command to a running server and turns the outcome into an exit code, with answers on
 * standard output and errors on standard error, so that a script can tell them apart.
 */
#include "server/core/ControlClient.h"

#include <cstdio>

#include "platform/UnixSocket.h"
#include "server/ops/ControlSocket.h"

namespace core {
namespace {

// The exchange's whole time: the server answers within its own deadline.
constexpr uint32_t kTimeoutMs = ops::ControlSocket::kExchangeMs + 1000;

}  // namespace

int RunControlCommand(const std::string& path, const std::string& command) {
    std::string answer;
    std::string error;
    switch (platform::ExchangeLine(path, command, ops::ControlSocket::kEndLine, kTimeoutMs, answer,
                                   error)) {
        case platform::LineExchange::Absent:
            std::fprintf(stderr, "server: no server at %s: %s\n", path.c_str(), error.c_str());
            return 2;
        case platform::LineExchange::Failed:
            // Text that arrived before the exchange failed is shown in place of the error's
            // description.
            if (!answer.empty()) {
                std::fputs(answer.c_str(), stderr);
            } else {
                std::fprintf(stderr, "server: %s: %s\n", path.c_str(), error.c_str());
            }
            return 1;
        case platform::LineExchange::Answered:
            break;
    }
    // Searching backwards from position 0 can match only at the very start, so the prefix further
    // inside an answer does not make it an error.
    if (answer.rfind(ops::ControlSocket::kErrorPrefix, 0) == 0) {
        std::fputs(answer.c_str(), stderr);
        return 1;
    }
    std::fputs(answer.c_str(), stdout);
    return 0;
}

}  // namespace core
