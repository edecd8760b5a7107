#include "platform/Files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

namespace {

// The file a chain of symbolic links ends at (it need not exist): the path
// itself when it is no link. False, with the reason, for a chain that loops.
bool FollowLinks(const std::string& path, std::string& target, std::string& error) {
    constexpr int kMaxLinks = 40;  // as the system's own lookups allow
    target = path;
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat status {};
        if (lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return true;
        }
        char link[4096];
        const ssize_t length = readlink(target.c_str(), link, sizeof link - 1);
        if (length < 0) {
            error = std::strerror(errno);
            return false;
        }
        const std::string next(link, static_cast<size_t>(length));
        const size_t slash = target.rfind('/');
        target = (!next.empty() && next.front() == '/') || slash == std::string::npos
                     ? next
                     : target.substr(0, slash + 1) + next;
    }
    error = std::strerror(ELOOP);
    return false;
}

}  // namespace

bool WriteFileAtomically(const std::string& link, const std::string& text, std::string& error) {
    std::string path;
    if (!FollowLinks(link, path, error)) {
        return false;
    }
    std::string temporary = path + ".XXXXXX";
    const int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0) {
        error = std::strerror(errno);
        return false;
    }
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = write(descriptor, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        written += static_cast<size_t>(count);
    }
    // mkostemp makes the file 0600; a ban list is the operator's, not secret.
    const bool ok =
        written == text.size() && fchmod(descriptor, 0644) == 0 && fsync(descriptor) == 0;
    const int saved = errno;
    close(descriptor);
    if (!ok || rename(temporary.c_str(), path.c_str()) != 0) {
        error = std::strerror(ok ? errno : saved);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& text, bool& missing, std::string& error) {
    missing = false;
    text.clear();
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        // A missing file fills error too, so only this flag tells it from an unreadable one.
        missing = errno == ENOENT;
        error = std::strerror(errno);
        return false;
    }
    char bytes[8192];
    for (;;) {
        const ssize_t count = read(descriptor, bytes, sizeof bytes);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            error = std::strerror(errno);
            close(descriptor);
            // What was read before the failure stays in text, so it is whole only when the result
            // is true.
            return false;
        }
        if (count == 0) {
            break;
        }
        text.append(bytes, static_cast<size_t>(count));
    }
    close(descriptor);
    return true;
}

}  // namespace platform
