/*
 * Opens a module through the platform's library calls and keeps its handle, entry function and
 * path only when both the load and the entry-symbol lookup succeed; every failure leaves a message
 * in error_. Close clears the handle and entry even when unloading fails.
 */
#include "hostsim/module_loader.h"

#include "hostsim/platform.h"

namespace hostsim {

bool LoadedModule::Open(const std::string& path) {
  Close();
  error_.clear();
  std::string why;
  void* handle = platform::OpenLibrary(path, &why);
  if (handle == nullptr) {
    error_ = std::string("cannot load ") + path + ": " + why;
    return false;
  }
  void* entry = platform::LibrarySymbol(handle, HOSTABI_ENTRY_NAME);
  if (entry == nullptr) {
    error_ = path + " does not export tarvik_main";
    platform::CloseLibrary(handle, &why);
    return false;
  }
  handle_ = handle;
  main_ = reinterpret_cast<hostabi_EntryFn>(entry);
  path_ = path;
  return true;
}

bool LoadedModule::Close() {
  if (handle_ == nullptr) return true;
  std::string why;
  const bool closed = platform::CloseLibrary(handle_, &why);
  // Cleared before the result is checked, so a failed unload still leaves IsOpen false.
  handle_ = nullptr;
  main_ = nullptr;
  if (!closed) {
    error_ = std::string("cannot unload ") + path_ + ": " + why;
    return false;
  }
  return true;
}

void* LoadedModule::Symbol(const char* name) const {
  return handle_ != nullptr ? platform::LibrarySymbol(handle_, name) : nullptr;
}

}  // namespace hostsim
