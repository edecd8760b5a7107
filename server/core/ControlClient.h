#pragma once

#include <string>

namespace core {

// `server --ctl PATH COMMAND...`: sends the command to the control socket at
// PATH and prints the answer. The exit code: 0 for an answer, 1 for an error
// answer (printed on standard error) or an exchange that failed, 2 when
// there is no server at PATH.
int RunControlCommand(const std::string& path, const std::string& command);

}  // namespace core
