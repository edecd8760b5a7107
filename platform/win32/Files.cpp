#include "platform/Files.h"

#include <windows.h>

namespace platform {

// Only a file really made tells: a folder's attributes say nothing of the
// user's rights in it (Program Files is read-only to players but not marked
// so).
bool CanWriteInFolder(const std::string& folder) {
    char probe[MAX_PATH];
    if (GetTempFileNameA(folder.c_str(), "gwa", 0, probe) == 0) {
        return false;
    }
    DeleteFileA(probe);
    return true;
}

}  // namespace platform
