#include "tests/support/ScratchFolder.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace testsupport {

ScratchFolder::ScratchFolder(const std::string& prefix) {
    std::error_code error;
    previous_ = std::filesystem::current_path(error).string();
    std::string pattern = "/tmp/" + prefix + "_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        return;
    }
    path_ = pattern;
    ready_ = chdir(path_.c_str()) == 0;
}

ScratchFolder::~ScratchFolder() {
    if (path_.empty()) {
        return;
    }
    if (!previous_.empty() && chdir(previous_.c_str()) != 0) {
        [[maybe_unused]] const int ignored = chdir("/");
    }
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

}  // namespace testsupport
