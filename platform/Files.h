#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// True when this process can create a file in the folder now (it makes one
// and removes it at once).
bool CanWriteInFolder(const std::string& folder);

// Replaces the file at `path` with `text` so that a reader (or a crash)
// sees either the old file or the new one, never a part: the text goes to a
// temporary file beside it, to the disk, and then takes the name. False with
// the system's reason in `error` when that fails; the old file then stays.
// A path that is a symbolic link is followed: the file it names is replaced
// (in the folder of that file) and the link stays.
bool WriteFileAtomically(const std::string& path, const std::string& text, std::string& error);

// The whole file at `path` in `text`; false when it does not exist (`missing`
// true) or cannot be read (`error` says why), as when it is no regular file
// (a FIFO is refused, not waited on).
bool ReadWholeFile(const std::string& path, std::string& text, bool& missing, std::string& error);

// Makes the file at `path`, which must not exist yet, readable and writable
// by its owner alone (0600; on Windows a file of the user's own profile
// folder), with `text` in it, on the disk before this returns. An existing
// file is never written over: false, with the reason in `error`, when the
// file is there already or cannot be made whole (a part made is removed).
bool WriteNewPrivateFile(const std::string& path, const std::string& text, std::string& error);

// The file at `path` in `bytes`, when it is a regular file of exactly `size`
// bytes. It is opened without blocking, so that a FIFO or a device is
// refused, not waited on. False when it does not exist (`missing` true), and
// for anything else, with `error` saying what it is instead ("a FIFO",
// "1000 bytes long", "unreadable (Permission denied)").
bool ReadFileOfSize(const std::string& path, size_t size, std::vector<unsigned char>& bytes,
                    bool& missing, std::string& error);

}  // namespace platform
