/*
 * Finds the folders for settings, data and pictures, and the "dat" folder beside the program, as
 * narrow strings. Settings and data share one place: the LOCALAPPDATA variable, or the shell's
 * answer when that is unset or empty. An empty result means the shell's folder could not be had.
 */
#include "platform/UserFolders.h"

#include <windows.h>

#include <shlobj.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace platform {
namespace {

// A known folder of the user's in the process's code page,
// which is what the C library's file functions take.
std::string KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR wide = nullptr;
    std::string path;
    if (SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &wide) == S_OK && wide != nullptr) {
        // With length -1 the count includes the terminator: "C:\A" gives 5, and the string is cut
        // back to 4.
        const int bytes = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
        if (bytes > 1) {
            path.resize(static_cast<size_t>(bytes));
            WideCharToMultiByte(CP_ACP, 0, wide, -1, path.data(), bytes, nullptr, nullptr);
            path.resize(static_cast<size_t>(bytes) - 1);
        }
    }
    // Needed on failure too; null is accepted.
    CoTaskMemFree(wide);
    return path;
}

std::string LocalAppData() {
    const char* value = std::getenv("LOCALAPPDATA");
    if (value != nullptr && value[0] != '\0') {
        return value;
    }
    return KnownFolder(FOLDERID_LocalAppData);
}

}  // namespace

std::string SettingsHome() {
    return LocalAppData();
}

std::string DataHome() {
    return LocalAppData();
}

std::string InstalledDataFolder() {
    char program[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
    // A path too long for the buffer returns MAX_PATH, not a larger number.
    if (length == 0 || length >= MAX_PATH) {
        return "dat";
    }
    return (std::filesystem::path(program).parent_path() / "dat").string();
}

std::string PicturesFolder() {
    std::string pictures = KnownFolder(FOLDERID_Pictures);
    std::error_code error;
    // With an error code, a failed check is false instead of an exception.
    if (!pictures.empty() && std::filesystem::is_directory(pictures, error)) {
        return pictures;
    }
    return KnownFolder(FOLDERID_Profile);
}

}  // namespace platform
