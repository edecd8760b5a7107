#include "platform/Files.h"

#include <windows.h>

#include <string>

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

namespace {

std::string SystemReason(DWORD code) {
    char text[256] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, text, sizeof text, nullptr);
    std::string reason(text, length);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == ' ' || reason.back() == '.')) {
        reason.pop_back();
    }
    return reason.empty() ? "error " + std::to_string(code) : reason;
}

}  // namespace

// The file inherits the rights of its folder: in the user's own profile
// folder (%LOCALAPPDATA%) that is the user alone, the system and the
// administrators.
bool WriteNewPrivateFile(const std::string& path, const std::string& text, std::string& error) {
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = SystemReason(GetLastError());
        return false;
    }
    DWORD written = 0;
    const bool ok =
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0 &&
        written == text.size() && FlushFileBuffers(file) != 0;
    const DWORD code = GetLastError();
    CloseHandle(file);
    if (!ok) {
        error = SystemReason(code);
        DeleteFileA(path.c_str());
    }
    return ok;
}

bool ReadWholeFile(const std::string& path, std::string& text, bool& missing, std::string& error) {
    missing = false;
    text.clear();
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
        error = SystemReason(code);
        return false;
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        error = "not a regular file";
        CloseHandle(file);
        return false;
    }
    char bytes[8192];
    DWORD count = 0;
    bool ok = true;
    while ((ok = ReadFile(file, bytes, sizeof bytes, &count, nullptr) != 0) && count > 0) {
        text.append(bytes, count);
    }
    if (!ok) {
        error = SystemReason(GetLastError());
    }
    CloseHandle(file);
    return ok;
}

}  // namespace platform
