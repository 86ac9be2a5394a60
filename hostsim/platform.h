// The stand-in host's only contact with the operating system: loading a
// library and finding its symbols, mapping large blocks of pages, file
// status and reading, and the form of file paths. Everything else in
// hostsim/ is portable C++. platform_posix.cpp serves Linux and other POSIX
// systems, platform_windows.cpp serves Windows; each compiles to nothing on
// the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace hostsim {
namespace platform {

// ----------------------------------------------------------------- libraries

// Loads a library with all its references bound now and its symbols kept
// to itself; null with *why set when it cannot be loaded.
void* OpenLibrary(const std::string& path, std::string* why);
// The address of an exported symbol, or null.
void* LibrarySymbol(void* library, const char* name);
// Unloads (the library's exit routines run); false with *why set.
bool CloseLibrary(void* library, std::string* why);

// -------------------------------------------------------------------- memory

// length bytes of fresh zeroed read-write pages starting on an alignment
// boundary (a power of two), backed by huge pages when hugePages asks for
// them and the system offers them; null when the system refuses.
void* MapPages(size_t length, size_t alignment, bool hugePages);
// Gives back a block of MapPages with the length it was mapped with.
void UnmapPages(void* block, size_t length);

// --------------------------------------------------------------------- files

// True when path names a regular file; *size is then its length in bytes.
bool RegularFileSize(const std::string& path, uint64_t* size);
// fopen(path, "rb") for a path in UTF-8.
std::FILE* OpenForReading(const std::string& path);

// --------------------------------------------------------------------- paths

// The separator the host writes between a path's components, and the ones
// it reads ('/' on POSIX; '\\' written and both read on Windows).
extern const char kPathSeparator;
extern const char* const kPathSeparators;
inline bool IsPathSeparator(char c) {
  for (const char* s = kPathSeparators; *s != '\0'; ++s)
    if (*s == c) return true;
  return false;
}
// The length of path's root: "/" on POSIX; "C:\\", "C:", "\\" or "/" on
// Windows; 0 for a relative path.
size_t RootLength(const std::string& path);
// The path as the host names a module file it loads: as given on POSIX, the
// complete path in the system's own form on Windows.
std::string HostFormOfPath(const std::string& path);

}  // namespace platform
}  // namespace hostsim
