// The module's state, saved and restored in one place. Tests and the fuzzer
// that call the module's sources directly share one copy of that state (the
// module's globals, linked into the process), so each of them starts from a
// state of its choosing and leaves the process's state as it found it.
#pragma once

#include "host/module_state.h"

class ModuleStateScope {
 public:
  explicit ModuleStateScope(const ModuleState& start) : saved_(Module) { Module = start; }
  ~ModuleStateScope() { Module = saved_; }
  ModuleStateScope(const ModuleStateScope&) = delete;
  ModuleStateScope& operator=(const ModuleStateScope&) = delete;

  // The state at load: everything zero.
  static ModuleState AtLoad() { return ModuleState{}; }
  // A module that has been handed table and nothing else yet.
  static ModuleState WithTable(HostTable* table) {
    ModuleState state{};
    state.hostTable = table;
    return state;
  }

 private:
  ModuleState saved_;
};
