// The platform layer on Windows: LoadLibraryW, VirtualAlloc, wide-character
// file calls. Paths arrive in UTF-8 and go to the system in UTF-16.
#if defined(_WIN32)

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <sys/stat.h>

#include <vector>

#include "hostsim/platform.h"

namespace hostsim {
namespace platform {
namespace {

std::wstring Wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(size_t(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), length);
  return wide;
}

std::string Narrow(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::string();
  std::string text(size_t(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), text.data(), length, nullptr,
                      nullptr);
  return text;
}

// The system's text for the calling thread's last error.
std::string LastErrorText() {
  const DWORD code = GetLastError();
  wchar_t* message = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::wstring text = length > 0 ? std::wstring(message, length) : std::wstring();
  if (message != nullptr) LocalFree(message);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
    text.pop_back();
  return "error " + std::to_string(code) + (text.empty() ? "" : " (" + Narrow(text) + ")");
}

}  // namespace

void* OpenLibrary(const std::string& path, std::string* why) {
  // No dialog box for a library that cannot be found or loaded: the error
  // comes back to the caller instead.
  const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE library = LoadLibraryW(Wide(path).c_str());
  if (library == nullptr) *why = LastErrorText();
  SetErrorMode(previous);
  return reinterpret_cast<void*>(library);
}

void* LibrarySymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

bool CloseLibrary(void* library, std::string* why) {
  if (FreeLibrary(static_cast<HMODULE>(library))) return true;
  *why = LastErrorText();
  return false;
}

void* MapPages(size_t length, size_t alignment, bool hugePages) {
  // Large pages need a privilege a test process does not hold; blocks are
  // aligned to the allocation granularity (64 KiB), which is all the
  // alignment asked for is used for on Windows.
  (void)alignment;
  (void)hugePages;
  return VirtualAlloc(nullptr, length, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void UnmapPages(void* block, size_t length) {
  (void)length;
  VirtualFree(block, 0, MEM_RELEASE);
}

bool RegularFileSize(const std::string& path, uint64_t* size) {
  struct _stat64 info;
  if (_wstat64(Wide(path).c_str(), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG ||
      info.st_size < 0)
    return false;
  *size = uint64_t(info.st_size);
  return true;
}

std::FILE* OpenForReading(const std::string& path) { return _wfopen(Wide(path).c_str(), L"rb"); }

const char kPathSeparator = '\\';
const char* const kPathSeparators = "\\/";

size_t RootLength(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
    return path.size() >= 3 && IsPathSeparator(path[2]) ? 3 : 2;
  return !path.empty() && IsPathSeparator(path[0]) ? 1 : 0;
}

std::string HostFormOfPath(const std::string& path) {
  const std::wstring wide = Wide(path);
  const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) return path;
  std::vector<wchar_t> full(length);
  const DWORD written = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
  if (written == 0 || written >= length) return path;
  return Narrow(std::wstring(full.data(), written));
}

}  // namespace platform
}  // namespace hostsim

#endif  // _WIN32
