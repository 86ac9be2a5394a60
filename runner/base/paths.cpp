/*
 * Splits paths at their last slash and resolves them with realpath; when the whole path does not
 * exist, its folder is resolved and the name appended. The runner's own path and folder are read
 * once and kept in function statics.
 */
#include "runner/base/paths.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace runner {

namespace {

std::string Resolved(const std::string& path, bool* found) {
  // With a null buffer realpath allocates the result, freed below; on failure path is returned
  // unchanged with found false.
  char* resolved = realpath(path.c_str(), nullptr);
  *found = resolved != nullptr;
  if (!*found) return path;
  std::string text = resolved;
  std::free(resolved);
  return text;
}

}  // namespace

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  // For example "a/b" gives "a", "/b" gives "/", and "b" gives ".".
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ResolvedPath(const std::string& path) {
  bool found = false;
  std::string whole = Resolved(path, &found);
  if (found) return whole;
  const std::string folder = Resolved(FolderOf(path), &found);
  if (!found) return path;
  // A folder resolved to "/" already ends in a slash, so none is added.
  return folder + (folder.back() == '/' ? "" : "/") + NameOf(path);
}

const std::string& RunnerPath() {
  // Read as a link, which user-mode emulation answers for the program it runs.
  static const std::string self = [] {
    std::string path(PATH_MAX, '\0');
    // readlink writes no terminator; the string is cut to the length read, or emptied on failure.
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    path.resize(n > 0 ? size_t(n) : 0);
    return path;
  }();
  return self;
}

const std::string& RunnerFolder() {
  static const std::string folder = [] {
    const std::string& self = RunnerPath();
    if (self.empty()) return std::string("./");
    // For "/flatten-run" the folder is already "/"; anywhere else FolderOf drops the slash, so one
    // is added.
    return FolderOf(self) + (self.rfind('/') == 0 ? "" : "/");
  }();
  return folder;
}

}  // namespace runner
