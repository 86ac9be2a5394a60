// The platform layer on POSIX systems: dlopen, mmap, stat.
#if !defined(_WIN32)

#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include "hostsim/platform.h"

namespace hostsim {
namespace platform {

// RTLD_NOW makes an unresolved reference fail here rather than at its first call; RTLD_LOCAL keeps
// the library's symbols from resolving references in libraries loaded later.
void* OpenLibrary(const std::string& path, std::string* why) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    // dlerror reports the last failure and clears it; when it has nothing to say, *why still gets
    // a non-empty text.
    const char* error = dlerror();
    *why = error != nullptr ? error : "unknown error";
  }
  return library;
}

void* LibrarySymbol(void* library, const char* name) {
  // Clears any earlier dlerror text, so that a check of dlerror after this lookup reports only
  // this lookup.
  dlerror();
  return dlsym(library, name);
}

bool CloseLibrary(void* library, std::string* why) {
  if (dlclose(library) == 0) return true;
  const char* error = dlerror();
  *why = error != nullptr ? error : "unknown error";
  return false;
}

void* MapPages(size_t length, size_t alignment, bool hugePages) {
  // Mapped with room to spare, then the ends outside the aligned block are
  // given back.
  const size_t padded = length + alignment;
  // length + alignment wrapped past SIZE_MAX, so no mapping can hold the block.
  if (padded < length) return nullptr;
  void* raw = mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = uintptr_t(raw);
  // Rounds up to the boundary: with raw at 0x5000, alignment 0x10000 and length 0x3000, padded is
  // 0x13000 and aligned is 0x10000; 0xB000 bytes are unmapped in front and, as end is 0x18000 and
  // used is 0x13000, 0x5000 bytes behind.
  const uintptr_t aligned = (start + alignment - 1) & ~uintptr_t(alignment - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t end = start + padded, used = aligned + length;
  if (end > used) munmap(reinterpret_cast<void*>(used), end - used);
  void* block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  // Only advice: its result is ignored, and the block stays usable with ordinary pages.
  if (hugePages) madvise(block, length, MADV_HUGEPAGE);
#else
  (void)hugePages;
#endif
  return block;
}

void UnmapPages(void* block, size_t length) { munmap(block, length); }

bool RegularFileSize(const std::string& path, uint64_t* size) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) return false;
  *size = uint64_t(info.st_size);
  return true;
}

std::FILE* OpenForReading(const std::string& path) { return std::fopen(path.c_str(), "rb"); }

const char kPathSeparator = '/';
const char* const kPathSeparators = "/";

size_t RootLength(const std::string& path) { return !path.empty() && path[0] == '/' ? 1 : 0; }

std::string HostFormOfPath(const std::string& path) { return path; }

}  // namespace platform
}  // namespace hostsim

#endif  // !_WIN32
