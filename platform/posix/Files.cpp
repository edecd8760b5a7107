#include "platform/Files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace platform {
namespace {

const char* KindOfFile(mode_t mode) {
    return S_ISDIR(mode)    ? "a folder"
           : S_ISFIFO(mode) ? "a FIFO"
           : S_ISSOCK(mode) ? "a socket"
           : S_ISCHR(mode)  ? "a character device"
           : S_ISBLK(mode)  ? "a block device"
                            : "not a regular file";
}

std::string Unreadable(int error) {
    return std::string("unreadable (") + std::strerror(error) + ")";
}

}  // namespace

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

// Writes all of `text`, gives the file `mode` and puts it on the disk; false,
// errno saying why, when any of that fails.
bool WriteWhole(int descriptor, const std::string& text, mode_t mode) {
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = write(descriptor, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            errno = count == 0 ? EIO : errno;
            return false;
        }
        written += static_cast<size_t>(count);
    }
    return fchmod(descriptor, mode) == 0 && fsync(descriptor) == 0;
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
    // mkostemp makes the file 0600; a ban list is the operator's, not secret.
    const bool ok = WriteWhole(descriptor, text, 0644);
    const int saved = errno;
    close(descriptor);
    if (!ok || rename(temporary.c_str(), path.c_str()) != 0) {
        error = std::strerror(ok ? errno : saved);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool WriteNewPrivateFile(const std::string& path, const std::string& text, std::string& error) {
    // O_EXCL: a file there already, or a link in its place, is left alone.
    const int descriptor =
        open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) {
        error = std::strerror(errno);
        return false;
    }
    // The mode given to open is narrowed by the umask, never widened; the
    // mode set after makes it exactly the owner's.
    const bool ok = WriteWhole(descriptor, text, 0600);
    const int saved = errno;
    close(descriptor);
    if (!ok) {
        error = std::strerror(saved);
        unlink(path.c_str());
    }
    return ok;
}

bool ReadWholeFile(const std::string& path, std::string& text, bool& missing, std::string& error) {
    missing = false;
    text.clear();
    // Without blocking, so that a FIFO in its place cannot hold the program.
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        missing = errno == ENOENT;
        error = std::strerror(errno);
        return false;
    }
    struct stat status {};
    const bool known = fstat(descriptor, &status) == 0;
    if (!known || !S_ISREG(status.st_mode)) {
        error = known ? KindOfFile(status.st_mode) : std::strerror(errno);
        close(descriptor);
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

bool ReadFileOfSize(const std::string& path, size_t size, std::vector<unsigned char>& bytes,
                    bool& missing, std::string& error) {
    missing = false;
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        missing = errno == ENOENT;
        error = Unreadable(errno);
        return false;
    }
    struct stat status {};
    bool ok = fstat(descriptor, &status) == 0;
    if (!ok) {
        error = Unreadable(errno);
    } else if (!S_ISREG(status.st_mode)) {
        error = KindOfFile(status.st_mode);
        ok = false;
    } else if (static_cast<unsigned long long>(status.st_size) != size) {
        error = std::to_string(status.st_size) + " bytes long";
        ok = false;
    }
    std::vector<unsigned char> read(ok ? size : 0);
    size_t got = 0;
    while (ok && got < size) {
        const ssize_t count = ::read(descriptor, read.data() + got, size - got);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            // Cut short while it was read.
            error = count < 0 ? Unreadable(errno) : std::to_string(got) + " bytes long";
            ok = false;
            break;
        }
        got += static_cast<size_t>(count);
    }
    close(descriptor);
    if (ok) {
        bytes.swap(read);
    }
    return ok;
}

}  // namespace platform
