/*
 * Copies onto an open descriptor the access ACL and user.* attributes of a file named by path.
 * ListNames gives the NUL-separated names, Carried filters them, and ReadValue fetches each value
 * for fsetxattr. If no ACL was carried, any inherited ACL is removed afterwards. Both readers ask
 * for the size, then read into a buffer one byte larger, retrying up to eight times.
 */
#include "runner/output/file_attributes.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace runner {

namespace {

constexpr const char* kAccessAcl = "system.posix_acl_access";

bool Carried(const char* name) {
  return std::strcmp(name, kAccessAcl) == 0 || std::strncmp(name, "user.", 5) == 0;
}

// The attribute and the system's reason, for a message.
std::string Because(const char* name, const char* what) {
  return std::string("its extended attribute '") + name + "' " + what + " (" +
         std::strerror(errno) + ")";
}

// A value read whole, though another process may grow it meanwhile.
// Returns false with errno set.
bool ReadValue(const std::string& path, const char* name, std::vector<char>* value) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = getxattr(path.c_str(), name, nullptr, 0);
    if (size < 0) return false;
    // The extra byte tells growth apart: a read that fills the buffer exactly may mean the value
    // grew meanwhile, so only a shorter result counts as whole.
    value->resize(size_t(size) + 1);
    const ssize_t got = getxattr(path.c_str(), name, value->data(), value->size());
    if (got >= 0 && size_t(got) < value->size()) {
      value->resize(size_t(got));
      return true;
    }
    // ERANGE means it outgrew the size just asked, so the loop asks again.
    if (got < 0 && errno != ERANGE) return false;
  }
  errno = ERANGE;
  return false;
}

// The names of path's attributes, NUL-separated; empty where the file
// system keeps none. Returns false with errno set.
bool ListNames(const std::string& path, std::vector<char>* names) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = listxattr(path.c_str(), nullptr, 0);
    if (size < 0) {
      // A file system without attributes gives an empty list, so the copy succeeds with nothing to
      // carry.
      if (errno == ENOTSUP) {
        names->clear();
        return true;
      }
      return false;
    }
    names->resize(size_t(size) + 1);
    const ssize_t got = listxattr(path.c_str(), names->data(), names->size());
    if (got >= 0 && size_t(got) < names->size()) {
      names->resize(size_t(got));
      return true;
    }
    if (got < 0 && errno != ERANGE) return false;
  }
  errno = ERANGE;
  return false;
}

}  // namespace

std::string CopyAccessAttributes(const std::string& from, int to) {
  std::vector<char> names;
  if (!ListNames(from, &names))
    return std::string("its extended attributes cannot be listed (") + std::strerror(errno) + ")";
  bool hasAcl = false;
  std::vector<char> value;
  // Each name ends in NUL; for "user.a\0user.bc\0" (15 bytes) at goes 0, 7, then 15 and stops.
  for (size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    if (!Carried(name)) continue;
    hasAcl = hasAcl || std::strcmp(name, kAccessAcl) == 0;
    if (!ReadValue(from, name, &value)) {
      if (errno == ENODATA) continue;  // removed meanwhile
      return Because(name, "cannot be read");
    }
    if (fsetxattr(to, name, value.data(), value.size(), 0) != 0)
      return Because(name, "cannot be given to the new file");
  }
  // ENODATA (no inherited ACL) and ENOTSUP (no ACL support) both leave nothing to remove, so
  // neither is a failure.
  if (!hasAcl && fremovexattr(to, kAccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP)
    return std::string("the new file cannot be rid of the ACL its folder gives new files (") +
           std::strerror(errno) + ")";
  return "";
}

}  // namespace runner
