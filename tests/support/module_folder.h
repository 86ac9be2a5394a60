// The built module's file and folder, and working folders that hold no
// resource.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>

#include "hostsim/platform.h"
#include "tests/support/system.h"

namespace test_support {

// The module file as built, with its resource folder beside it, named as
// the host names it (a session hands the module the same form).
inline std::string ModulePath() { return hostsim::platform::HostFormOfPath(FLATTEN_MODULE_PATH); }

// The folder of the built module, as the module derives it from its path.
inline std::string ModuleDirectory() {
  const std::string path = ModulePath();
  return path.substr(0, path.find_last_of(hostsim::platform::kPathSeparators));
}

// The components joined as the host joins paths, with its separator.
inline std::string HostJoined(std::initializer_list<std::string> components) {
  std::string path;
  for (const std::string& component : components)
    path += (path.empty() ? "" : std::string(1, hostsim::platform::kPathSeparator)) + component;
  return path;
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
    std::error_code error;
    saved_ = std::filesystem::current_path(error);
    if (error) return;
    path_ = MakeFreshFolder(std::string(FLATTEN_BINARY_DIR) + "/empty-");
    if (path_.empty()) return;
    std::filesystem::current_path(path_, error);
    entered_ = !error;
  }
  ~EmptyWorkingFolder() {
    std::error_code error;
    if (!saved_.empty()) std::filesystem::current_path(saved_, error);
    if (error) ADD_FAILURE() << "cannot return to " << saved_;
    if (!path_.empty()) std::filesystem::remove(path_, error);
  }
  EmptyWorkingFolder(const EmptyWorkingFolder&) = delete;
  EmptyWorkingFolder& operator=(const EmptyWorkingFolder&) = delete;
  bool Entered() const { return entered_; }

 private:
  std::filesystem::path saved_;
  std::string path_;
  bool entered_ = false;
};

}  // namespace test_support
