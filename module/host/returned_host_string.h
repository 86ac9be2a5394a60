// A HostString that the module returns to the host by value.
//
// The host calls an operation that yields a text by value with storage of its
// own for the result, and destructs the text later. The text must be
// constructed in exactly that storage: the host knows the text by its
// address. The type is therefore not copyable (nor movable), which makes
// both the language and the platform's calling convention return it in the
// caller's storage: the caller passes the storage's address as a hidden
// argument, and a prvalue of this type is constructed right there, never
// copied. Which register or stack slot carries the storage on each platform,
// and why slot 6 takes it as an explicit parameter on Windows:
// host/call_conventions.h.
#pragma once

#include "host/host_types.h"

// Constructs an empty text (TextConstruct) in storage and returns storage.
// Needs the host table.
HostString* ConstructEmptyText(HostString* storage);

class ReturnedHostString {
 public:
  // Constructs an empty text in this object's own storage, that is, in the
  // caller's result storage.
  ReturnedHostString();
  // Has fill(HostString*) construct the text in this object's own storage.
  template <typename Fill>
  explicit ReturnedHostString(Fill fill) {
    fill(&text_);
  }
  ReturnedHostString(const ReturnedHostString&) = delete;
  ReturnedHostString& operator=(const ReturnedHostString&) = delete;

 private:
  HostString text_;
};

// The host reserves exactly a HostString for the result.
static_assert(sizeof(ReturnedHostString) == sizeof(HostString), "returned text size");
static_assert(alignof(ReturnedHostString) == alignof(HostString), "returned text alignment");
