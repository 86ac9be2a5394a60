// RegisterPlugin: the host copies what it keeps (name, record cells, help
// text, whether an icon came with it) before returning.
#include <cstring>

#include "hostsim/cells.h"
#include "hostsim/state.h"

namespace hostsim {
namespace detail {

int32_t RegisterPluginCell(int32_t version, int32_t type, int32_t id, const HostString* name,
                           void* record, int32_t recordSize) {
  // The name is looked up before recording so that the call log carries its text; an unknown name
  // records a violation and leaves the text empty.
  StorageEntry* nameEntry = FindStorage(name, StorageKind::Text, "RegisterPlugin (name)");
  std::string nameText = nameEntry != nullptr ? nameEntry->content : std::string();
  Record(Op::RegisterPlugin, {version, type, id, P(name), P(record), recordSize}, nameText);
  // An injected failure answers 0 before any check or copy, so nothing is kept.
  if (ShouldFail<Op::RegisterPlugin>()) return 0;
  if (record == nullptr) {
    Violation("RegisterPlugin with a null record");
    return 0;
  }
  // A wrong size is reported, but registration goes on with the bytes that fit.
  if (recordSize != int32_t(sizeof(hostabi_CommandPluginRecord)))
    Violation("RegisterPlugin with record size " + std::to_string(recordSize) + " (expected " +
              std::to_string(sizeof(hostabi_CommandPluginRecord)) + ")");
  // A result of 0, set through SetRegisterResult, makes the host refuse after its checks and keep
  // nothing.
  if (S().registerResult == 0) return 0;

  RegisteredPlugin plugin;
  plugin.version = version;
  plugin.type = type;
  plugin.id = id;
  plugin.name = nameText;
  plugin.recordSize = recordSize;
  // A negative size copies nothing and a larger one is clamped to the cells; a short record leaves
  // the rest of the cells as RegisteredPlugin made them.
  size_t bytes = std::min<size_t>(recordSize > 0 ? size_t(recordSize) : 0, sizeof plugin.cells);
  std::memcpy(plugin.cells.data(), record, bytes);
  hostabi_CommandPluginRecord cells = plugin.Record();
  if (cells.help != nullptr) {
    plugin.helpGiven = true;
    StorageEntry* help = FindStorage(reinterpret_cast<const HostString*>(cells.help),
                                     StorageKind::Text, "RegisterPlugin (help)");
    if (help != nullptr) plugin.help = help->content;
  }
  if (cells.icon != nullptr) {
    plugin.iconGiven = true;
    // The icon must be a bitmap the host handed out and has not freed; otherwise only iconGiven is
    // set.
    auto found = S().bitmaps.find(reinterpret_cast<HostBitmap*>(cells.icon));
    if (found == S().bitmaps.end()) {
      Violation("RegisterPlugin with icon " + Hex(cells.icon) + ", which is not a live bitmap");
    } else {
      plugin.iconLoaded = found->second->info.loaded;
      plugin.iconWidth = found->second->info.width;
      plugin.iconHeight = found->second->info.height;
    }
  }
  S().registered.push_back(plugin);
  return S().registerResult;
}

}  // namespace detail

using namespace detail;

hostabi_CommandPluginRecord RegisteredPlugin::Record() const {
  hostabi_CommandPluginRecord record;
  // Copied out rather than cast, so the cell array need not be aligned as the record is.
  std::memcpy(&record, cells.data(), sizeof record);
  return record;
}

const std::vector<RegisteredPlugin>& RegisteredPlugins() { return S().registered; }
void SetRegisterResult(int32_t result) { S().registerResult = result; }

}  // namespace hostsim
