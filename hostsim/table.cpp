// HostTable and its sub-tables, wired once. Cells the module has no business
// calling hold a trap that records the call as a violation instead of
// jumping to null.
#include <type_traits>

#include "hostsim/cells.h"
#include "hostsim/state.h"

namespace hostsim {
namespace detail {
namespace {

intptr_t UnusedCell() {
  Record(Op::UnusedCell, {});
  Violation("a host cell outside the operations of the interface was called");
  return 0;
}

// A cell as the module calls it. A C++ exception (a snapshot or a neighbour
// table short of memory) must not unwind through the module, which has no
// unwind tables: the first is held for RethrowEscaped, and the cell answers
// as a failing host does, with 0 or null.
template <auto Cell>
struct Guarded;
template <typename R, typename... A, R (*Cell)(A...)>
struct Guarded<Cell> {
  static R Call(A... a) noexcept {
    try {
      return Cell(a...);
    } catch (...) {
      HoldEscaped(std::current_exception());
      if constexpr (!std::is_void_v<R>) return R{};
    }
  }
};

// Every pointer-sized cell of a table to the trap; the caller then sets the
// cells in use.
template <typename Table>
Table Trapped() {
  static_assert(sizeof(Table) % sizeof(void*) == 0, "tables are arrays of cells");
  Table table;
  void** cells = reinterpret_cast<void**>(&table);
  for (size_t i = 0; i < sizeof(Table) / sizeof(void*); ++i)
    cells[i] = reinterpret_cast<void*>(&UnusedCell);
  return table;
}

GeneralTable general = [] {
  GeneralTable t = Trapped<GeneralTable>();
  t.FreeMemory = &Guarded<&FreeMemoryCell>::Call;
  t.CommandPreamble = &Guarded<&CommandPreambleCell>::Call;
  t.RegisterPlugin = &Guarded<&RegisterPluginCell>::Call;
  t.FindPlugin = &Guarded<&FindPluginCell>::Call;
  t.LibraryTableOf = &Guarded<&LibraryTableOfCell>::Call;
  t.AllocMemory = &Guarded<&AllocMemoryCell>::Call;
  t.SignalChange = &Guarded<&SignalChangeCell>::Call;
  t.AllocMemoryUncleared = &Guarded<&AllocMemoryUnclearedCell>::Call;
  return t;
}();

TextTable text = [] {
  TextTable t = Trapped<TextTable>();
  t.DefaultText = &S().defaultText;
  t.TextHasContent = &Guarded<&TextHasContentCell>::Call;
  t.TextConstruct = &Guarded<&TextConstructCell>::Call;
  t.TextSetAscii = &Guarded<&TextSetAsciiCell>::Call;
  t.TextDestruct = &Guarded<&TextDestructCell>::Call;
  t.TextCopy = &Guarded<&TextCopyCell>::Call;
  return t;
}();

ImageTable image = [] {
  ImageTable t = Trapped<ImageTable>();
  t.ImageAlloc = &Guarded<&ImageAllocCell>::Call;
  t.ImageFree = &Guarded<&ImageFreeCell>::Call;
  t.ImageLoad = &Guarded<&ImageLoadCell>::Call;
  return t;
}();

PathTable path = [] {
  PathTable t = Trapped<PathTable>();
  t.PathAlloc = &Guarded<&PathAllocCell>::Call;
  t.PathFree = &Guarded<&PathFreeCell>::Call;
  t.PathSetText = &Guarded<&PathSetTextCell>::Call;
  t.PathParentOf = &Guarded<&PathParentOfCell>::Call;
  t.PathJoin = &Guarded<&PathJoinCell>::Call;
  t.PathConstruct = &Guarded<&PathConstructCell>::Call;
  t.PathDestruct = &Guarded<&PathDestructCell>::Call;
  t.PathCopy = &Guarded<&PathCopyCell>::Call;
  return t;
}();

ResourceTable resource = [] {
  ResourceTable t = Trapped<ResourceTable>();
  t.ResourceLoad = &Guarded<&ResourceLoadCell>::Call;
  t.ResourceFree = &Guarded<&ResourceFreeCell>::Call;
  t.ResourceString = &Guarded<&ResourceStringCell>::Call;
  return t;
}();

GeometryTable geometry = [] {
  GeometryTable t = Trapped<GeometryTable>();
  t.ObjectGlobalMatrix = &Guarded<&ObjectGlobalMatrixCell>::Call;
  t.TagDataWritable = &Guarded<&TagDataWritableCell>::Call;
  t.TagDataCount = &Guarded<&TagDataCountCell>::Call;
  t.PolygonSelectionOf = &Guarded<&PolygonSelectionOfCell>::Call;
  t.TagDataReadable = &Guarded<&TagDataReadableCell>::Call;
  return t;
}();

DocumentTable document = [] {
  DocumentTable t = Trapped<DocumentTable>();
  t.ActiveObjectOf = &Guarded<&ActiveObjectOfCell>::Call;
  t.UndoBegin = &Guarded<&UndoBeginCell>::Call;
  t.UndoEnd = &Guarded<&UndoEndCell>::Call;
  t.UndoAdd = &Guarded<&UndoAddCell>::Call;
  return t;
}();

SelectionTable selection = [] {
  SelectionTable t = Trapped<SelectionTable>();
  t.SelectionSegment = &Guarded<&SelectionSegmentCell>::Call;
  return t;
}();

AdjacencyTable adjacency = [] {
  AdjacencyTable t = Trapped<AdjacencyTable>();
  t.AdjacencyBuild = &Guarded<&AdjacencyBuildCell>::Call;
  t.AdjacencyFree = &Guarded<&AdjacencyFreeCell>::Call;
  t.AdjacencyPolygonInfo = &Guarded<&AdjacencyPolygonInfoCell>::Call;
  return t;
}();

ValueTable value = [] {
  ValueTable t = Trapped<ValueTable>();
  t.ValueClear = &Guarded<&ValueClearCell>::Call;
  t.ValueAsInteger = &Guarded<&ValueAsIntegerCell>::Call;
  return t;
}();

NodeTable node = [] {
  NodeTable t = Trapped<NodeTable>();
  t.IsOfType = &Guarded<&IsOfTypeCell>::Call;
  t.SendMessage = &Guarded<&SendMessageCell>::Call;
  t.GetParameter = &Guarded<&GetParameterCell>::Call;
  return t;
}();

HostTable table = [] {
  HostTable t = Trapped<HostTable>();
  t.version = kInterfaceVersionDefault;
  t.general = &general;
  t.text = &text;
  t.image = &image;
  t.path = &path;
  t.resource = &resource;
  t.geometry = &geometry;
  t.document = &document;
  t.selection = &selection;
  t.adjacency = &adjacency;
  t.value = &value;
  t.node = &node;
  return t;
}();

}  // namespace

void ResetTables() {
  table.version = kInterfaceVersionDefault;
  ResetTexts();
  ResetLibrary();
}

}  // namespace detail

HostTable* Table() { return &detail::table; }

void SetVersion(int32_t version) { detail::table.version = version; }

}  // namespace hostsim
