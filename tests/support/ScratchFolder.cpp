/*
 * Makes a uniquely named folder, enters it, and on destruction goes back and deletes it. Errors go
 * into error codes rather than exceptions, and a failed step leaves ready_ false.
 */
#include "tests/support/ScratchFolder.h"

#include <chrono>
#include <filesystem>
#include <random>
#include <system_error>

namespace testsupport {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder(const std::string& prefix) {
    std::error_code error;
    previous_ = fs::current_path(error).string();
    const fs::path temporary = fs::temp_directory_path(error);
    if (error) {
        return;
    }
    // A name nobody else holds: made here, or another is tried.
    std::mt19937_64 draw(
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        reinterpret_cast<uintptr_t>(this));
    constexpr int kAttempts = 100;
    for (int attempt = 0; attempt < kAttempts && path_.empty(); ++attempt) {
        const fs::path candidate =
            temporary / (prefix + "_" + std::to_string(draw() % 1000000000000ull));
        // An existing folder gives false without an error, so a name already taken leads to
        // another draw.
        if (fs::create_directory(candidate, error) && !error) {
            path_ = candidate.string();
        }
    }
    if (path_.empty()) {
        return;
    }
    // path_ is set by now, so the destructor removes the folder even when entering it fails.
    fs::current_path(path_, error);
    ready_ = !error;
}

ScratchFolder::~ScratchFolder() {
    if (path_.empty()) {
        return;
    }
    std::error_code error;
    if (!previous_.empty()) {
        fs::current_path(previous_, error);
    }
    // With the previous folder gone, the temporary one serves, so that the process has left the
    // folder before it is removed.
    if (error) {
        fs::current_path(fs::temp_directory_path(error), error);
    }
    fs::remove_all(path_, error);
}

}  // namespace testsupport
