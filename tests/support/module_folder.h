// The built module's file and folder, and working folders that hold no
// resource.
#pragma once

#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace test_support {

// The module file as built, with its resource folder beside it.
inline std::string ModulePath() { return FLATTEN_MODULE_PATH; }

// The folder of the built module, as the module derives it from its path.
inline std::string ModuleDirectory() {
  const std::string path = ModulePath();
  return path.substr(0, path.rfind('/'));
}

// A module path whose folder holds no resource.
inline std::string PathWithoutResource() {
  return std::string(FLATTEN_BINARY_DIR) + "/no-such-folder/flatten.so";
}

// Changes into a fresh empty folder for the object's lifetime. A resource
// looked up in the empty folder path resolves against the working folder;
// the build folder holds one, so a run there would find it by accident.
class EmptyWorkingFolder {
 public:
  EmptyWorkingFolder() {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return;
    saved_ = cwd;
    std::string pattern = std::string(FLATTEN_BINARY_DIR) + "/empty-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) return;
    path_ = buffer.data();
    entered_ = chdir(path_.c_str()) == 0;
  }
  ~EmptyWorkingFolder() {
    if (!saved_.empty() && chdir(saved_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << saved_;
    if (!path_.empty()) rmdir(path_.c_str());
  }
  EmptyWorkingFolder(const EmptyWorkingFolder&) = delete;
  EmptyWorkingFolder& operator=(const EmptyWorkingFolder&) = delete;
  bool Entered() const { return entered_; }

 private:
  std::string saved_, path_;
  bool entered_ = false;
};

}  // namespace test_support
