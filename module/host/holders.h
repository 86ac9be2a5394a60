// Holders that end a host object when their scope ends, so that a function
// acquires its texts, paths, bitmaps and blocks and has no release code on
// any of its ways out. Locals are ended in the reverse order of their
// declaration, which is the order the module has always released them in.
// The module has no exceptions: a scope ends only by a return or its end.
#pragma once

#include "host/host.h"
#include "host/memory.h"

// A text constructed in the holder's own storage (empty, or set from an
// ASCII text) and destructed when the holder goes.
class LocalText {
 public:
  LocalText() { Host().text->TextConstruct(&text_); }
  explicit LocalText(const char* ascii) : LocalText() {
    Host().text->TextSetAscii(&text_, ascii, -1, 0);
  }
  ~LocalText() { Host().text->TextDestruct(&text_); }
  LocalText(const LocalText&) = delete;
  LocalText& operator=(const LocalText&) = delete;

  HostString* get() { return &text_; }

 private:
  HostString text_;
};

// Storage for a path that one of the path operations constructs; the holder
// destructs the path when it goes, if one was constructed.
class LocalPath {
 public:
  LocalPath() = default;
  ~LocalPath() {
    if (constructed_) Host().path->PathDestruct(&path_);
  }
  LocalPath(const LocalPath&) = delete;
  LocalPath& operator=(const LocalPath&) = delete;

  // The storage, for an operation that constructs a path in it.
  HostPath* Construct() {
    constructed_ = true;
    return &path_;
  }
  HostPath* get() { return &path_; }
  const HostPath* get() const { return &path_; }

 private:
  HostPath path_;
  bool constructed_ = false;
};

// Ends an object that something else made (a handed-over text, a bitmap, a
// block) with End when the holder goes. End is called whatever the object,
// null included: each End decides what null means to it.
template <typename T, void (*End)(T*)>
class Held {
 public:
  explicit Held(T* object) : object_(object) {}
  ~Held() { End(object_); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

  T* get() const { return object_; }

 private:
  T* object_;
};

inline void DestructText(HostString* text) { Host().text->TextDestruct(text); }
// The host accepts null here and ignores it.
inline void FreeBitmap(HostBitmap* bitmap) { Host().image->ImageFree(bitmap); }

// A text handed over by the caller, destructed here.
using HeldText = Held<HostString, DestructText>;
// A bitmap from ImageAlloc (or null), freed here.
using HeldBitmap = Held<HostBitmap, FreeBitmap>;
// A block from BlockAlloc (or null), freed here.
using HeldBlock = Held<void, BlockFree>;
