/*
 * Serves operator commands by handing a Unix line server two callbacks: one decides on the peer,
 * the other runs a line and closes its answer.
 */
#include "server/ops/ControlSocket.h"

#include <utility>

namespace ops {

bool ControlSocket::Admits(const platform::PeerCredentials& peer, uint32_t ownUser) {
    return peer.uid == 0 || peer.uid == ownUser;
}

bool ControlSocket::Start(const std::string& path, Run run, std::string& error) {
    if (!server_.Listen(path, kMode, error)) {
        return false;
    }
    // The refusal texts end with this line as normal answers do, so a reader waiting for "."
    // finishes on them too.
    const std::string end = std::string(kEndLine) + "\n";
    platform::UnixLineServer::Settings settings;
    settings.maxConnections = kMaxConnections;
    settings.maxLineBytes = kMaxLineBytes;
    settings.exchangeMs = kExchangeMs;
    settings.refused = std::string(kErrorPrefix) +
                       "permission denied: only root and the server's own user may use this "
                       "socket\n" +
                       end;
    settings.tooMany = std::string(kErrorPrefix) + "too many control connections at once\n" + end;
    settings.tooLong = std::string(kErrorPrefix) + "line longer than " +
                       std::to_string(kMaxLineBytes) + " bytes\n" + end;
    const uint32_t ownUser = platform::ProcessUserId();
    // The end line stands alone only if the answer run gives is empty or ends in a line break.
    if (!server_.Start(
            settings,
            [ownUser](const platform::PeerCredentials& peer) { return Admits(peer, ownUser); },
            [run = std::move(run), end](const std::string& line) { return run(line) + end; })) {
        error = "no thread could be started for it";
        // Listen has already succeeded by now, so the socket is given up again.
        server_.Stop();
        return false;
    }
    return true;
}

}  // namespace ops
