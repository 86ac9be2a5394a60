// The host's plug-in data classes as the module implements them. The
// operation slots are the host's interface: slot 0 is the destroying
// operation, slots 1 to 7 the command's operations, in declaration order.
// No C++ destructor is virtual (that would take two slots and need the C++
// run-time); slot 0 is an ordinary virtual operation instead. The host
// calls the slots as member functions of its platform's C++ ABI
// (host/call_conventions.h).
#pragma once

#include "host/call_conventions.h"
#include "host/host_table.h"
#include "host/returned_host_string.h"

class BaseData {
 public:
  // Slot 0. Runs the object's destructor and, when bit 0 of flags is set,
  // releases the object's storage with BlockFree. Returns the object.
  virtual BaseData* Destroy(int32_t flags);
};

class CommandData : public BaseData {
 public:
  // Slot 1. Runs the command on document; non-zero on success.
  virtual int32_t Execute(HostDocument* document);
  // Slot 2. Default: false.
  virtual int32_t ExtraAction(void* argument1, void* argument2);
  // Slot 3. Default: 0 (not enabled).
  virtual int32_t QueryState(HostDocument* document);
  // Slot 4. Default: 0.
  virtual int32_t ExtraRequest(void* argument1, void* argument2);
  // Slot 5. Default: true.
  virtual int32_t ExtraCheck(void* argument);
  // Slot 6. Returns a text by value: an empty text, constructed in the
  // storage the caller provides for the result; the caller destructs it.
#if FLATTEN_TEXT_RESULT_AFTER_THIS
  // The storage is passed after `this` and returned.
  virtual HostString* ExtraText(HostString* result);
#else
  virtual ReturnedHostString ExtraText();
#endif
  // Slot 7. Default: true.
  virtual int32_t ExtraConfirm(void* argument1, void* argument2);
};
