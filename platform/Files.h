#pragma once

#include <string>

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
// true) or cannot be read (`error` says why).
bool ReadWholeFile(const std::string& path, std::string& text, bool& missing, std::string& error);

}  // namespace platform
