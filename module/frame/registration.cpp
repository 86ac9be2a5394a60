// Registration of the Flatten command on kActionPluginStart. Every text,
// path and bitmap made here is ended on every path; the host copies what it
// keeps during RegisterPlugin.
#include "frame/registration.h"

#include <new>

#include "command/flatten.h"
#include "frame/paths.h"
#include "frame/resource.h"
#include "host/constants.h"
#include "host/holders.h"
#include "host/host.h"
#include "host/memory.h"
#include "host/plugin_record.h"

// ------------------------------------------------------------ forwarders
// The host reaches the command only through these: each takes the command
// object as its first argument and calls the operation in the named slot.
namespace {

CommandData* CommandOf(void* command) { return static_cast<CommandData*>(command); }

// Cell 1: destroys the object (slot 0, flag 1: storage released too).
void ForwardRelease(void* command) {
  if (command == nullptr) return;
  CommandOf(command)->Destroy(1);
}

// Cell 18, slot 1.
int32_t ForwardExecute(void* command, HostDocument* document) {
  return CommandOf(command)->Execute(document);
}

// Cell 19, slot 3.
int32_t ForwardQueryState(void* command, HostDocument* document) {
  return CommandOf(command)->QueryState(document);
}

// Cell 20, slot 5.
int32_t ForwardExtraCheck(void* command, void* argument) {
  return CommandOf(command)->ExtraCheck(argument);
}

// Cell 22, slot 6. The text is returned by value: the host's result storage
// arrives ahead of the command object and the text is constructed in it.
#if FLATTEN_TEXT_RESULT_AFTER_THIS
ReturnedHostString ForwardExtraText(void* command) {
  return ReturnedHostString(
      [command](HostString* storage) { CommandOf(command)->ExtraText(storage); });
}
#else
ReturnedHostString ForwardExtraText(void* command) { return CommandOf(command)->ExtraText(); }
#endif

// Cell 23, slot 4.
int32_t ForwardExtraRequest(void* command, void* argument1, void* argument2) {
  return CommandOf(command)->ExtraRequest(argument1, argument2);
}

// Cell 24, slot 2.
int32_t ForwardExtraAction(void* command, void* argument1, void* argument2) {
  return CommandOf(command)->ExtraAction(argument1, argument2);
}

// Cell 25, slot 7.
int32_t ForwardExtraConfirm(void* command, void* argument1, void* argument2) {
  return CommandOf(command)->ExtraConfirm(argument1, argument2);
}

// --------------------------------------------------------------- helpers

// Loads the file named by iconText from the "res" folder beside the module
// into bitmap; true only when the host reports exactly 1.
bool LoadIcon(HostBitmap* bitmap, const HostString* iconText) {
  LocalPath iconPath;
  PathFromText(iconPath.Construct(), iconText);
  LocalText resText("res");
  LocalPath resPath;
  PathFromText(resPath.Construct(), resText.get());
  LocalPath folder;
  ModuleFolder(folder.Construct());
  LocalPath resFolder;
  PathConcat(resFolder.Construct(), folder.get(), resPath.get());
  LocalPath file;
  PathConcat(file.Construct(), resFolder.get(), iconPath.get());
  return Host().image->ImageLoad(bitmap, file.get(), -1, 0) == 1;
}

}  // namespace

int32_t SubmitCommandRecord(int32_t id, const HostString* name, int32_t info, HostBitmap* icon,
                            const HostString* help, CommandData* command) {
  if (command == nullptr) return false;
  CommandPluginRecord record = {
      .info = info,
      .release = &ForwardRelease,
      .cells2_7 = {},
      .command = command,
      .cells9_15 = {},
      .help = help,
      .icon = icon,
      .execute = &ForwardExecute,
      .queryState = &ForwardQueryState,
      .extraCheck = &ForwardExtraCheck,
      .cell21 = nullptr,
      .extraText = &ForwardExtraText,
      .extraRequest = &ForwardExtraRequest,
      .extraAction = &ForwardExtraAction,
      .extraConfirm = &ForwardExtraConfirm,
      .cells26_47 = {},
  };
  return Host().general->RegisterPlugin(kInterfaceVersion, kPluginTypeCommand, id, name, &record,
                                        static_cast<int32_t>(sizeof record));
}

int32_t RegisterCommandObject(int32_t id, const HostString* name, int32_t info,
                              HostString* iconText, const HostString* help, CommandData* command) {
  const HostTable& host = Host();
  const HeldText heldIconText(iconText);
  if (command == nullptr) return false;
  if (host.text->TextHasContent(iconText) == 0)
    return SubmitCommandRecord(id, name, info, nullptr, help, command);
  // Freed on every path, null included: the host copied the icon during
  // RegisterPlugin if it keeps it.
  const HeldBitmap bitmap(host.image->ImageAlloc());
  if (bitmap.get() == nullptr || !LoadIcon(bitmap.get(), iconText)) return false;
  return SubmitCommandRecord(id, name, info, bitmap.get(), help, command);
}

int32_t RegisterFlatten() {
  const HostTable& host = Host();
  const HostString* resourceName = ResourceText(kCommandNameStringId);
  LocalText name;
  host.text->TextCopy(resourceName, name.get());
  // No name (no resource string): nothing to register, and not a failure.
  if (host.text->TextHasContent(name.get()) == 0) return true;

  CommandData* command = nullptr;
  if (void* block = BlockAlloc(sizeof(Flatten))) command = new (block) Flatten();

  LocalText help("Flatten Polygons");
  // Handed over to RegisterCommandObject, which ends it.
  HostString iconText;
  host.text->TextConstruct(&iconText);
  host.text->TextSetAscii(&iconText, "icon.tif", -1, 0);
  const int32_t result =
      RegisterCommandObject(kCommandId, name.get(), 0, &iconText, help.get(), command);
  // Until RegisterPlugin accepts the record the object is still ours; when
  // registration fails it would otherwise never be released.
  if (result == 0 && command != nullptr) command->Destroy(1);
  return result;
}
