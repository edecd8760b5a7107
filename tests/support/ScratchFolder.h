#pragma once

#include <string>

namespace testsupport {

// A fresh folder in the system's temporary folder (/tmp) that is the current
// folder while the object lives, so a test can write the data files a
// program reads by relative name. The previous current folder comes back,
// and the folder and all in it go, when the object does.
class ScratchFolder {
  public:
    explicit ScratchFolder(const std::string& prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // False when the folder could not be made or entered.
    bool IsReady() const { return ready_; }
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
    std::string previous_;
    bool ready_ = false;
};

}  // namespace testsupport
