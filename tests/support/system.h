// The tests' own operating-system calls, for POSIX and Windows alike: the
// process id and fresh folders with unique names.
#pragma once

#include <string>

#if defined(_WIN32)
#include <process.h>

#include <filesystem>
#include <system_error>
#else
#include <stdlib.h>
#include <unistd.h>

#include <vector>
#endif

namespace test_support {

inline long ProcessId() {
#if defined(_WIN32)
  return long(_getpid());
#else
  return long(getpid());
#endif
}

// Creates a fresh empty folder whose path starts with prefix and returns its
// path; empty when none could be made.
inline std::string MakeFreshFolder(const std::string& prefix) {
#if defined(_WIN32)
  // No mkdtemp: the process id and a counter make the name, and creating
  // the folder tells whether it is taken.
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string path = prefix + std::to_string(ProcessId()) + "-" + std::to_string(counter++);
    std::error_code error;
    if (std::filesystem::create_directory(path, error)) return path;
    if (error) return std::string();
  }
  return std::string();
#else
  std::string pattern = prefix + "XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) return std::string();
  return buffer.data();
#endif
}

}  // namespace test_support
