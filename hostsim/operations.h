// The host operations the stand-in host implements, one row each. The Op
// enum, OpName and the list of fallible operations all derive from these
// rows: adding an operation is adding its row (and its cell).
#pragma once

#include <array>
#include <cstddef>

namespace hostsim {

// X(name, fault)
//   name   the operation, as Op::name and OpName; the order of the rows is
//          the order of Op.
//   fault  kNeverFails, or the operation's place in kFallibleOps. The
//          fuzzer's inputs name a fallible operation by its place, so a
//          place never changes; a new fallible operation takes the next one.
// UnusedCell stands for every cell the module has no business calling.
#define HOSTSIM_OPERATIONS(X)              \
  X(FreeMemory, kNeverFails)               \
  X(CommandPreamble, kNeverFails)          \
  X(RegisterPlugin, 10)                    \
  X(FindPlugin, 7)                         \
  X(LibraryTableOf, 8)                     \
  X(AllocMemory, 0)                        \
  X(SignalChange, kNeverFails)             \
  X(AllocMemoryUncleared, 1)               \
  X(TextHasContent, kNeverFails)           \
  X(TextConstruct, kNeverFails)            \
  X(TextSetAscii, kNeverFails)             \
  X(TextDestruct, kNeverFails)             \
  X(TextCopy, kNeverFails)                 \
  X(ImageAlloc, 3)                         \
  X(ImageFree, kNeverFails)                \
  X(ImageLoad, 4)                          \
  X(PathAlloc, 2)                          \
  X(PathFree, kNeverFails)                 \
  X(PathSetText, kNeverFails)              \
  X(PathParentOf, kNeverFails)             \
  X(PathJoin, kNeverFails)                 \
  X(PathConstruct, kNeverFails)            \
  X(PathDestruct, kNeverFails)             \
  X(PathCopy, kNeverFails)                 \
  X(ResourceLoad, 5)                       \
  X(ResourceFree, kNeverFails)             \
  X(ResourceString, kNeverFails)           \
  X(ObjectGlobalMatrix, kNeverFails)       \
  X(TagDataWritable, kNeverFails)          \
  X(TagDataCount, kNeverFails)             \
  X(PolygonSelectionOf, kNeverFails)       \
  X(TagDataReadable, kNeverFails)          \
  X(ActiveObjectOf, kNeverFails)           \
  X(UndoBegin, kNeverFails)                \
  X(UndoEnd, kNeverFails)                  \
  X(UndoAdd, kNeverFails)                  \
  X(SelectionSegment, kNeverFails)         \
  X(AdjacencyBuild, 6)                     \
  X(AdjacencyFree, kNeverFails)            \
  X(AdjacencyPolygonInfo, kNeverFails)     \
  X(ValueClear, kNeverFails)               \
  X(ValueAsInteger, kNeverFails)           \
  X(IsOfType, kNeverFails)                 \
  X(SendMessage, kNeverFails)              \
  X(GetParameter, 9)                       \
  X(ParameterIdConstruct, kNeverFails)     \
  X(ParameterIdDestruct, kNeverFails)      \
  X(ParameterIdSetLevel, kNeverFails)      \
  X(UnusedCell, kNeverFails)

constexpr int kNeverFails = -1;

// One value per host operation, including the library 1000467 cells.
enum class Op : int {
#define HOSTSIM_OP_ENUM(name, fault) name,
  HOSTSIM_OPERATIONS(HOSTSIM_OP_ENUM)
#undef HOSTSIM_OP_ENUM
  Count_
};
constexpr int kOpCount = static_cast<int>(Op::Count_);

namespace detail {
// The fault column, by Op.
constexpr int kFaultPlace[kOpCount] = {
#define HOSTSIM_OP_FAULT(name, fault) fault,
    HOSTSIM_OPERATIONS(HOSTSIM_OP_FAULT)
#undef HOSTSIM_OP_FAULT
};

constexpr int CountFallible() {
  int n = 0;
  for (int place : kFaultPlace) n += place != kNeverFails ? 1 : 0;
  return n;
}

// True when the places are 0, 1, ... each taken once.
constexpr bool PlacesAreDense() {
  for (int wanted = 0; wanted < CountFallible(); ++wanted) {
    int holders = 0;
    for (int place : kFaultPlace) holders += place == wanted ? 1 : 0;
    if (holders != 1) return false;
  }
  return true;
}
static_assert(PlacesAreDense(), "the fault places are 0, 1, 2, ... each taken by one operation");
}  // namespace detail

// Whether a fault can be injected into the operation (FailAt, FailOp); each
// call of a fallible operation counts once in FallibleCount.
constexpr bool IsFallible(Op op) {
  const int index = static_cast<int>(op);
  return index >= 0 && index < kOpCount && detail::kFaultPlace[index] != kNeverFails;
}

// The fallible operations by their place.
inline constexpr std::array<Op, detail::CountFallible()> kFallibleOps = [] {
  std::array<Op, detail::CountFallible()> ops{};
  for (int index = 0; index < kOpCount; ++index)
    if (detail::kFaultPlace[index] != kNeverFails)
      ops[size_t(detail::kFaultPlace[index])] = static_cast<Op>(index);
  return ops;
}();

const char* OpName(Op op);

}  // namespace hostsim
