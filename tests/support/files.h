// Whole files read and written in one call.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace test_support {

// Paths as std::filesystem::path, which takes both a std::string and a
// composed path in the system's own characters (UTF-16 on Windows).
using FilePath = std::filesystem::path;

// The file's bytes; empty when it cannot be read.
inline std::string ReadFile(const FilePath& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const FilePath& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

inline bool Exists(const FilePath& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

}  // namespace test_support
