#include "platform/Files.h"

#include <stdlib.h>
#include <unistd.h>

namespace platform {

// Only a file really made tells: permissions alone do not bind root, and a
// folder removed while it is the current one keeps its permissions.
bool CanWriteInFolder(const std::string& folder) {
    std::string probe = folder + "/.gwa-probe-XXXXXX";
    const int descriptor = mkstemp(probe.data());
    if (descriptor < 0) {
        return false;
    }
    close(descriptor);
    unlink(probe.c_str());
    return true;
}

}  // namespace platform
