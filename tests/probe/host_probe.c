/* host_probe.c: a plain-C host that drives the module's whole life cycle.
 *
 * The probe is written from the host's interface description and
 * hostsim/host_abi.h alone; it
 * shares no code and no declaration with the module or the stand-in host.
 * It loads flatten.so with dlopen (flatten.dll with LoadLibraryW), serves every host cell the module calls
 * with a small host of its own that checks as it serves (allocation ledger,
 * construct/destruct balance of texts, paths and parameter ids, undo bracket,
 * points writable only inside the undo step), and calls the module the way a
 * C host compiled for the platform's System V ABI calls it:
 *
 *   tarvik_main: action 1, message 0, action 4, message 2, message 1, action 2
 *   every record cell: 18 execute, 19 queryState, 20 extraCheck,
 *     22 extraText (by value: hidden result pointer first), 23 extraRequest,
 *     24 extraAction, 25 extraConfirm, 1 release with a null object, then
 *     1 release of the command
 *   the command object's operation table: slots 1-5 and 7 directly, slot 6
 *     as the object's own by-value operation (result storage first)
 *   tarvik_main action 3, then dlclose (the module's exit routine).
 *
 * After every call it checks the result, that the command object is intact
 * (its whole block, hence its operation table pointer, and the operation
 * table itself unchanged) and the host-object ledger.
 *
 * Each life cycle runs in a child (forked; on Windows the probe started
 * again for that life cycle); the parent reports a crash with the call into
 * the module that was running, the last host cell the module entered and
 * the signal or exception. On POSIX each step is first tried in a forked
 * copy, so that a failing step is reported and the others still run.
 * Operating-system calls live in probe_system.c. On the 32-bit variant the life cycle runs once
 * with plain C calls and once per stack skew 0, 4, 8, 12 with every call
 * into the module made through skew_call_i386.S, which also checks how many
 * bytes each callee pops.
 *
 * Usage: host_probe [--mode c|skew0|skew4|skew8|skew12] path/to/flatten.so
 * Exit 0 when every run passes, 1 on any failure, 2 on usage errors.
 */
#define _GNU_SOURCE
#include "host_abi.h"

#include "probe_system.h"

#include <math.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The stack-skew runs go through skew_call_i386.S, an i386 ELF object:
 * Linux i386 only. */
#if defined(__i386__) && !defined(_WIN32)
#define PROBE_SKEW_RUNS 1
#endif

#if defined(__i386__)
/* The architecture name opens every FAIL, VIOLATION, CRASH and PASS line and the banner, so output
   from different build variants can be told apart. */
#define PROBE_ARCH "i386"
/* Host cells may be entered with whatever stack the module passes on; a
 * host callback must not fault on it, so each one realigns for itself. */
#define HOST_CB __attribute__((force_align_arg_pointer))
/* Calls fn with the stack skewed by the given number of bytes and nargs 32-bit arguments, returns
   eax and stores in bytes_popped how much the callee removed on return. skewed() turns a wrong pop
   count into a failure. */
uint32_t probe_skewed_call(void* fn, uint32_t skew, const uint32_t* args, uint32_t nargs,
                           int32_t* bytes_popped);
/* Used once, in run_lifecycle, as the callee of a skewed call: the esp it returns plus the skew
   must be a multiple of 16. For example, with skew 4 a witness esp ending in 0xFC passes, because
   0xFC + 4 ends in 0x00. */
uint32_t probe_esp_witness(void);
#elif defined(__x86_64__)
/* x86-64 covers both System V and Windows. Only the register pair that carries the hidden result
   pointer and the command differs between the two. */
#define PROBE_ARCH "x86-64"
#define HOST_CB
/* probe_sret_call(fn, storage, command): calls fn with rdi = storage (the
 * hidden result pointer) and rsi = command, exactly as a C caller of a
 * function returning a struct in memory does, and returns rax (which the
 * ABI says must hold the storage address). A tail jump: the stack stays as
 * the C caller aligned it. On Windows x64 the same call passes rcx =
 * storage and rdx = command (the caller's shadow space stays in place). */
#if defined(_WIN32)
#define PROBE_SRET_STORAGE "rcx"
/* The two register names are pasted into call_text's messages, so a failure says which register
   held which argument. */
#define PROBE_SRET_COMMAND "rdx"
/* On Windows the trampoline's own three arguments arrive in rcx, rdx and r8 (fn, storage,
   command). Each is moved down one register, so fn starts with rcx = storage and rdx = command,
   and the return address is still the C caller's. */
__asm__(".text\n"
        ".globl probe_sret_call\n"
        "probe_sret_call:\n"
        "  movq %rcx, %rax\n"
        "  movq %rdx, %rcx\n"
        "  movq %r8, %rdx\n"
        "  jmp *%rax\n");
#else
/* The same two names for the System V convention, used by call_text's messages. */
#define PROBE_SRET_STORAGE "rdi"
#define PROBE_SRET_COMMAND "rsi"
/* Here fn, storage and command arrive in rdi, rsi and rdx. fn is parked in rax and the other two
   move to rdi and rsi before the jump. The callee's return then overwrites rax, which call_text
   compares with the storage address. */
__asm__(".text\n"
        ".globl probe_sret_call\n"
        ".hidden probe_sret_call\n"
        ".type probe_sret_call, @function\n"
        "probe_sret_call:\n"
        "  movq %rdi, %rax\n"
        "  movq %rsi, %rdi\n"
        "  movq %rdx, %rsi\n"
        "  jmp *%rax\n"
        ".size probe_sret_call, .-probe_sret_call\n");
#endif
/* The C-side prototype of the assembly trampoline. The returned pointer is whatever the callee
   left in the result register. */
void* probe_sret_call(void* fn, void* storage, void* command);
#elif defined(__aarch64__)
/* aarch64 uses the AAPCS64 indirect result register x8 for by-value struct results, so it needs
   its own trampoline. */
#define PROBE_ARCH "aarch64"
#define HOST_CB
/* probe_sret_call(fn, storage, command): calls fn with x8 = storage (the
 * indirect result register) and x0 = command, exactly as a C caller of a
 * function returning a struct in memory does (AAPCS64). Unlike x86-64, the
 * ABI leaves x0 on return unspecified, so the result is not checked. A tail
 * branch: the stack stays as the C caller aligned it. */
__asm__(".text\n"
        ".globl probe_sret_call\n"
        ".hidden probe_sret_call\n"
        ".type probe_sret_call, %function\n"
        "probe_sret_call:\n"
        "  mov x16, x0\n"
        "  mov x8, x1\n"
        "  mov x0, x2\n"
        "  br x16\n"
        ".size probe_sret_call, .-probe_sret_call\n");
/* Prototype of the aarch64 trampoline. On this architecture call_text ignores the returned value. */
void* probe_sret_call(void* fn, void* storage, void* command);
/* The register names used in call_text's messages on aarch64: x8 carries the storage, x0 carries
   the command. */
#define PROBE_SRET_STORAGE "x8"
#define PROBE_SRET_COMMAND "x0"
#else
#error "the probe knows the x86-64 and i386 System V ABIs and AAPCS64 only"
#endif

/* A 32-bit result with junk in the upper half of rax (x86-64) or x0 (aarch64) / in edx
 * (i386): the caller must read only the low 32 bits. */
typedef uint64_t wide32;
/* Keeps the low 32 bits of v and sets the upper half to 0xDEADBEEF. For example W32(1) is
   0xDEADBEEF00000001 and W32(-1) is 0xDEADBEEFFFFFFFFF, because v is cut to 32 bits first. A
   module that reads the whole 64-bit register sees a wrong value. */
#define W32(v) ((uint64_t)0xDEADBEEF00000000ull | (uint64_t)(uint32_t)(int32_t)(v))

/* ------------------------------------------------------- crash context */

typedef struct CrashContext {
  /* Copied from the Run label by run_child before the child starts. */
  char run[64];          /* which life cycle */
  /* Set by enter_module and rewritten by leave_module, so after a crash the parent can name the
     call in progress, or say that the probe's own checks were running. */
  char module_call[256]; /* the call into the module in progress */
  /* Cleared at each enter_module, so it only ever names a cell entered during the current call. */
  char host_call[64];    /* the last host cell the module entered */
  /* Raised for the length of each call into the module. host_enter reports a violation for any
     host cell reached while it is down. */
  int in_module;
  /* Mirrors the page protection set by points_writable. run_child uses it to add a note when an
     access crash happens during an Execute call. */
  int points_writable;   /* the mesh's points page was writable */
  /* Set just before the final fail of a life cycle whose steps were reported one by one, so the
     parent prints a short summary instead of the exit status. */
  int reported;          /* the child has reported its failures itself */
} CrashContext;
/* Points into a block from probe_shared_block, allocated in main before any child is started.
   Writes a child makes just before it crashes can therefore still be read by the parent. */
static CrashContext* ctx; /* shared with the parent */

/* ---------------------------------------------------------- the host */

enum { MAX_BLOCKS = 256, MAX_OBJS = 256, MAX_LOG = 512, MAX_PATHBLOCKS = 64 };
/* The first four bytes that stamp writes into a constructed object, one value per kind, so storage
   of the wrong kind does not compare equal. */
enum { MAGIC_TEXT = 0x54585431u, MAGIC_PATH = 0x50544831u, MAGIC_PID = 0x50494431u };

/* One entry per AllocMemory or AllocMemoryUncleared call. Entries are never removed; FreeMemory
   only clears live. So MAX_BLOCKS limits the total number of allocations in a life cycle, and
   reaching it fails the run. */
typedef struct Block {
  void* addr;
  size_t size;
  int live;
  /* snapshot_command requires this flag to be set for the command object's block. */
  int cleared; /* from AllocMemory (zero-filled) rather than ...Uncleared */
} Block;

/* The three kinds of host object whose construction and destruction the module must balance.
   checkpoint counts each kind separately. */
typedef enum ObjKind { OBJ_TEXT, OBJ_PATH, OBJ_PARAMID } ObjKind;
/* A ledger record. It is found by kind, address and live together, so storage may be constructed
   again at the same address once the earlier object is destructed. */
typedef struct HostObj {
  ObjKind kind;
  void* addr;
  int live;
  /* Set for the probe's own texts and module path. obj_destruct and the setter cells report a
     violation when the module changes or destructs such an object. */
  int host_owned; /* made by the probe itself: the module must not destruct it */
  /* A fresh value from g.serial for each construction. It is mixed into the stamp, so bytes copied
     from another object do not pass stamp_intact. */
  uint32_t serial;
  char* str;      /* text or path content */
  int32_t number; /* parameter id: the level's number, -1 before SetLevel */
} HostObj;

typedef struct PathBlock {
  hostabi_HostPath* addr;
  int live;
  /* The two kinds of path storage are released differently, and PathFree checks which rule
     applies. */
  int from_parent; /* from PathParentOf: constructed, released by PathFree alone */
} PathBlock;

struct hostabi_Bitmap {
  uint32_t magic;
  int live;
};
struct hostabi_Resource {
  uint32_t magic;
  int live;
};
struct hostabi_Library {
  uint32_t magic;
};
/* Segments are inclusive [first, last] pairs, read by SelectionSegment and polygon_selected. Only
   the first nseg of the 8 are used. */
struct hostabi_Selection {
  uint32_t magic;
  int32_t nseg;
  int32_t seg[8][2];
};
/* Points and polygons live on pages of their own, so their protection can be changed without
   touching anything else. polys stays read-only; points is writable only between UndoAdd and
   UndoEnd. */
struct hostabi_Object {
  uint32_t magic;
  int32_t type;
  int32_t npoints, npolys;
  hostabi_Vector* points;   /* own mmap'd pages: read-only outside the undo step */
  hostabi_Polygon* polys;   /* own mmap'd pages: always read-only */
  size_t points_map, polys_map;
  hostabi_Selection sel;
  hostabi_Matrix matrix;
};
/* GetParameter reads param only when readable is set. active is what ActiveObjectOf returns, and
   it may be null or the non-polygon object. */
struct hostabi_Document {
  uint32_t magic;
  int32_t param;   /* parameter 1019 */
  int readable;    /* GetParameter succeeds */
  hostabi_Object* active;
  /* undo_open catches nested or unmatched brackets. undo_steps counts completed brackets and
     undo_adds counts UndoAdd calls; step_execute checks undo_steps. */
  int undo_open, undo_steps, undo_adds;
};
/* neighbours comes first so that a pointer to a record can be handed out as a
   hostabi_PolygonAdjacency. The more words hold non-zero values from AdjacencyBuild. */
typedef struct AdjRecord {
  int32_t neighbours[4];
  int32_t more[4]; /* the host's further fields, not read by the module */
} AdjRecord;
/* AdjacencyFree frees the records but keeps this header, so a second free is still recognised as a
   dead table. */
struct hostabi_Adjacency {
  uint32_t magic;
  int live;
  int32_t count;
  AdjRecord* recs;
};

/* All probe state is held in the single global g. Each life cycle runs in a child of its own, so g
   starts from what the parent set in main: the module path and its folder. */
typedef struct Host {
  const char* label;
  /* A negative value means the module is called directly. Otherwise every call goes through
     probe_skewed_call with this skew, which is possible only where PROBE_SKEW_RUNS is defined. */
  int skew; /* -1: plain C calls; else the trampoline's skew (i386) */
  char module_path[4096];
  char module_dir[4096];

  hostabi_HostTable table;
  hostabi_GeneralTable general;
  hostabi_TextTable text;
  hostabi_ImageTable image;
  hostabi_PathTable path;
  hostabi_ResourceTable resource;
  hostabi_GeometryTable geometry;
  hostabi_DocumentTable document;
  hostabi_SelectionTable selection;
  hostabi_AdjacencyTable adjacency;
  hostabi_ValueTable value;
  hostabi_NodeTable node;
  hostabi_ParameterLibraryTable libtable;
  struct hostabi_Library library;

  /* The ledgers below only grow. Each one fails the run when its fixed capacity is reached,
     instead of overwriting older entries. */
  Block blocks[MAX_BLOCKS];
  int nblocks;
  HostObj objs[MAX_OBJS];
  int nobjs;
  uint32_t serial;
  PathBlock pathblocks[MAX_PATHBLOCKS];
  int npathblocks;
  hostabi_Bitmap* bitmaps[16];
  int nbitmaps;
  hostabi_Adjacency* adjs[16];
  int nadjs;
  /* Values filled by GetParameter and not yet cleared. checkpoint requires the list to be empty
     after every call. */
  void* filled_values[16];
  int nfilled;

  /* host-owned things */
  hostabi_HostString default_text, name_text, empty_text;
  hostabi_HostPath module_path_obj;
  struct hostabi_Resource res;
  int resource_loads;
  int find_plugin_calls, library_table_calls;

  hostabi_Object mesh, other;
  /* A copy taken before any call into the module. UndoAdd, check_region and
     check_mesh_after_execute compare the live points against it. */
  hostabi_Vector* original_points;
  /* host_doc fails past 12 documents. run_lifecycle fills nine, and the steps use them by index. */
  hostabi_Document docs[12];
  int ndocs;

  /* registration */
  int register_calls;
  /* RegisterPlugin copies the record here because the module's record is only valid during that
     call. The steps read cells from this copy. */
  hostabi_CommandPluginRecord rec;
  hostabi_Bitmap* registered_icon;
  void* module_base;

  /* command object */
  hostabi_Command* cmd;
  /* A byte copy of the whole command block, taken after registration. While it is non-null,
     check_command_intact compares the live object with it. */
  unsigned char* cmd_snapshot;
  size_t cmd_size;
  hostabi_CommandOps ops_snapshot;

  /* the call in progress */
  const char* current;
  /* The names of the host cells entered during the current call, in order. enter_module resets it,
     and entries past MAX_LOG are dropped. */
  const char* log[MAX_LOG];
  int nlog;
  /* The address of the most recent TextConstruct. call_text compares it with the result storage to
     see where the module built a by-value text. */
  void* last_text_construct;
  int text_constructs;
  int matrix_calls, message_calls, signal_calls, preamble_calls;

  /* Counted by violation() and turned into a failure at the next checkpoint. */
  int violations;
  /* Set only in the copy that tries a step, to keep the region report from printing twice. */
  int trial; /* in a step's trial child: quiet */
} Host;

static Host g;

/* --------------------------------------------------------- reporting */

static void fail(const char* fmt, ...) __attribute__((noreturn, format(PROBE_PRINTF_FORMAT, 1, 2)));
/* Every failure ends the process with status 1 through probe_exit_now. The parent reads that
   status, or a step's trial copy reports it to run_step. */
static void fail(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  fprintf(stdout, "FAIL [%s %s] %s: ", PROBE_ARCH, g.label, g.current ? g.current : "(setup)");
  vfprintf(stdout, fmt, ap);
  fprintf(stdout, "\n");
  va_end(ap);
  fflush(stdout);
  probe_exit_now(1);
}

/* A misuse seen inside a host cell: reported at once, failed at the next
 * checkpoint (so the call can finish and the first one is kept in view). */
static void violation(const char* fmt, ...) __attribute__((format(PROBE_PRINTF_FORMAT, 1, 2)));
/* Does not stop the module call in progress, so the module can return normally. The first misuse
   stays visible above later output. */
static void violation(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  fprintf(stdout, "VIOLATION [%s %s] during %s, in host cell %s: ", PROBE_ARCH, g.label,
          g.current ? g.current : "(no module call)", ctx->host_call);
  vfprintf(stdout, fmt, ap);
  fprintf(stdout, "\n");
  va_end(ap);
  g.violations++;
}

/* Called first in every host cell. It records the cell for crash reports and for the order checks
   in the steps. */
static void host_enter(const char* cell) {
  snprintf(ctx->host_call, sizeof ctx->host_call, "%s", cell);
  if (g.nlog < MAX_LOG) g.log[g.nlog++] = cell;
  if (!ctx->in_module) violation("host cell %s called while no call into the module runs", cell);
}

/* Returns the first position at or after from where cell appears, or -1. step_execute compares
   these positions to check call order. */
static int log_index(const char* cell, int from) {
  for (int i = from; i < g.nlog; i++)
    if (strcmp(g.log[i], cell) == 0) return i;
  return -1;
}
static int log_count(const char* cell) {
  int n = 0;
  for (int i = 0; i < g.nlog; i++) n += strcmp(g.log[i], cell) == 0;
  return n;
}
static void print_log(void) {
  fprintf(stdout, "  host cells called:");
  for (int i = 0; i < g.nlog; i++) fprintf(stdout, " %s", g.log[i]);
  fprintf(stdout, "\n");
}

/* ------------------------------------------------- stamped storage */

static size_t kind_size(ObjKind k) {
  /* Sizes come from the host ABI header. stamp and stamp_intact touch exactly this many bytes, so
     a module that reserves too little storage damages whatever lies after it. */
  return k == OBJ_TEXT ? sizeof(hostabi_HostString)
         : k == OBJ_PATH ? sizeof(hostabi_HostPath)
                         : sizeof(hostabi_ParameterId);
}
static uint32_t kind_magic(ObjKind k) {
  return k == OBJ_TEXT ? MAGIC_TEXT : k == OBJ_PATH ? MAGIC_PATH : MAGIC_PID;
}
static const char* kind_name(ObjKind k) {
  return k == OBJ_TEXT ? "HostString" : k == OBJ_PATH ? "HostPath" : "ParameterId";
}

/* Every byte of the documented size is written, so storage the module
 * reserves too small shows as damage next to it, and every byte is checked
 * on each use, so a module that writes into host storage is caught. */
static void stamp(void* addr, ObjKind k, uint32_t serial) {
  /* Bytes 0-3 hold the kind's magic, bytes 4-7 the serial, and every later byte i holds i*37 +
     serial truncated to a byte. For example, serial 3 gives byte 8 = (296 + 3) & 0xFF = 43. */
  unsigned char* b = (unsigned char*)addr;
  uint32_t magic = kind_magic(k);
  memcpy(b, &magic, 4);
  memcpy(b + 4, &serial, 4);
  for (size_t i = 8; i < kind_size(k); i++) b[i] = (unsigned char)(i * 37u + serial);
}
/* Builds the expected stamp in a 64-byte buffer and compares, so kind_size must not exceed 64 for
   any kind. */
static int stamp_intact(const void* addr, ObjKind k, uint32_t serial) {
  unsigned char expect[64];
  stamp(expect, k, serial);
  return memcmp(addr, expect, kind_size(k)) == 0;
}

/* A linear search that skips dead records, so a destructed address no longer matches. */
static HostObj* obj_find(ObjKind k, const void* addr) {
  for (int i = 0; i < g.nobjs; i++)
    if (g.objs[i].live && g.objs[i].kind == k && g.objs[i].addr == addr) return &g.objs[i];
  return NULL;
}

/* Null storage is refused with a violation. A misaligned or already-live address is only reported,
   and the construction still goes on. Each construction starts with an empty string and number -1. */
static HostObj* obj_construct(ObjKind k, void* addr, int host_owned) {
  if (addr == NULL) {
    violation("%s construct in null storage", kind_name(k));
    return NULL;
  }
  if ((uintptr_t)addr % sizeof(void*) != 0)
    violation("%s storage %p is not pointer-aligned", kind_name(k), addr);
  if (obj_find(k, addr))
    violation("%s constructed twice at %p without a destruct in between", kind_name(k), addr);
  if (g.nobjs == MAX_OBJS) fail("probe: too many host objects");
  HostObj* o = &g.objs[g.nobjs++];
  memset(o, 0, sizeof *o);
  o->kind = k;
  o->addr = addr;
  o->live = 1;
  o->host_owned = host_owned;
  o->serial = ++g.serial;
  o->str = strdup("");
  o->number = -1;
  stamp(addr, k, o->serial);
  return o;
}

/* The live object at addr, with its storage checked; NULL (and a
 * violation) when there is none. */
static HostObj* obj_use(ObjKind k, const void* addr, const char* role) {
  /* Every use of an object checks its whole stamp again, so a module that writes into host storage
     is caught at the next call that names the object. */
  HostObj* o = obj_find(k, addr);
  if (!o) {
    violation("%s %p is not a live %s the host constructed", role, addr, kind_name(k));
    return NULL;
  }
  if (!stamp_intact(addr, k, o->serial))
    violation("%s %p: the host's %s storage was overwritten by the module", role, addr,
              kind_name(k));
  return o;
}

/* Fills the storage with 0xDD after destruction, so a later use of the stale storage fails its
   stamp check or is reported as not live. The record stays in the ledger, marked dead. */
static void obj_destruct(ObjKind k, void* addr, const char* role) {
  HostObj* o = obj_use(k, addr, role);
  if (!o) return;
  if (o->host_owned)
    violation("%s %p is host-owned; the module must not destruct it", role, addr);
  o->live = 0;
  free(o->str);
  o->str = NULL;
  memset(addr, 0xDD, kind_size(k));
}

/* The copy is made before the old string is freed, so s may point at o->str itself. */
static void obj_set_str(HostObj* o, const char* s) {
  char* copy = strdup(s);
  free(o->str);
  o->str = copy;
}

/* Host-owned objects are excluded, so the probe's default, name and empty texts and the module
   path never count against the module's balance. */
static int live_module_objs(ObjKind k) {
  int n = 0;
  for (int i = 0; i < g.nobjs; i++) n += g.objs[i].live && !g.objs[i].host_owned && g.objs[i].kind == k;
  return n;
}

/* ------------------------------------------------- General (table 1) */

static Block* block_find(const void* p) {
  /* Blocks are found by their exact start address. A pointer into the middle of a block does not
     match. */
  for (int i = 0; i < g.nblocks; i++)
    if (g.blocks[i].live && g.blocks[i].addr == p) return &g.blocks[i];
  return NULL;
}
static int live_blocks(void) {
  int n = 0;
  for (int i = 0; i < g.nblocks; i++) n += g.blocks[i].live;
  return n;
}

/* AllocMemory and AllocMemoryUncleared share this path. line must be 0 and file null. Size 0 is
   reported but still served with one byte. Anything above 256 MiB is reported and gets NULL.
   Uncleared memory is filled with 0xA5, so a module that relies on zeroed memory reads non-zero
   bytes. */
static void* block_alloc(const char* cell, size_t size, int32_t line, const char* file, int cleared) {
  host_enter(cell);
  if (line != 0 || file != NULL)
    violation("%s(%zu, %d, %p): expected (size, 0, null)", cell, size, line, (const void*)file);
  if (size == 0) violation("%s of 0 bytes (the module raises 0 to 1)", cell);
  if (size > ((size_t)1 << 28)) {
    violation("%s of %zu bytes: far more than the probe's tiny mesh needs", cell, size);
    return NULL;
  }
  if (g.nblocks == MAX_BLOCKS) fail("probe: too many blocks");
  void* p = malloc(size ? size : 1);
  if (!p) fail("probe: out of memory");
  if (cleared)
    memset(p, 0, size);
  else
    memset(p, 0xA5, size); /* unspecified contents */
  Block* b = &g.blocks[g.nblocks++];
  b->addr = p;
  b->size = size;
  b->live = 1;
  b->cleared = cleared;
  return p;
}

/* Zero-filled memory. snapshot_command requires the command object to come from this cell. */
static HOST_CB void* h_AllocMemory(size_t size, int32_t line, const char* file) {
  return block_alloc("AllocMemory", size, line, file, 1);
}
static HOST_CB void* h_AllocMemoryUncleared(size_t size, int32_t line, const char* file) {
  return block_alloc("AllocMemoryUncleared", size, line, file, 0);
}
/* Overwrites the block with 0xDB before freeing it. An unknown or already-freed pointer is
   reported and left alone. */
static HOST_CB void h_FreeMemory(void* block) {
  host_enter("FreeMemory");
  Block* b = block_find(block);
  if (!b) {
    violation("FreeMemory(%p): not a live block from AllocMemory/AllocMemoryUncleared", block);
    return;
  }
  b->live = 0;
  memset(block, 0xDB, b->size);
  free(block);
}
/* Must be the first host cell of Execute, which step_execute checks through the log. */
static HOST_CB void h_CommandPreamble(void) {
  host_enter("CommandPreamble");
  g.preamble_calls++;
}
/* Only the flag value 0 is accepted. The counter lets step_execute require exactly one call. */
static HOST_CB wide32 h_SignalChange(int32_t flags) {
  host_enter("SignalChange");
  if (flags != 0) violation("SignalChange(%d): expected 0", flags);
  g.signal_calls++;
  return W32(1);
}

/* Hands out the probe's library handle only for the parameter library id; any other id gets NULL.
   The call count lets step_query_state check that the lookup is cached. */
static HOST_CB hostabi_Library* h_FindPlugin(int32_t id, int32_t kind) {
  host_enter("FindPlugin");
  g.find_plugin_calls++;
  if (kind != HOSTABI_FIND_PLUGIN_KIND)
    violation("FindPlugin(%d, %d): expected the second argument 28", id, kind);
  return id == HOSTABI_PARAMETER_LIBRARY ? &g.library : NULL;
}
/* The handle must be the one FindPlugin returned. On success the table handed back is g.libtable,
   whose cells are the parameter id cells. */
static HOST_CB wide32 h_LibraryTableOf(hostabi_Library* lib, int32_t* a, int32_t* b, void** table) {
  host_enter("LibraryTableOf");
  g.library_table_calls++;
  if (lib != &g.library) {
    violation("LibraryTableOf(%p): not the handle FindPlugin gave (%p)", (void*)lib, (void*)&g.library);
    return W32(0);
  }
  if (!a || !b || !table) {
    violation("LibraryTableOf: null out argument (%p, %p, %p)", (void*)a, (void*)b, (void*)table);
    return W32(0);
  }
  *a = 7;
  *b = 9;
  *table = &g.libtable;
  return W32(1);
}

static void check_record(const hostabi_CommandPluginRecord* rec);

/* Checks every scalar argument together against the expected registration. It then requires the
   name to be the probe's resource string, which the module can only have obtained from
   ResourceString. */
static HOST_CB wide32 h_RegisterPlugin(int32_t version, int32_t type, int32_t id,
                                       const hostabi_HostString* name, void* record,
                                       int32_t size) {
  host_enter("RegisterPlugin");
  g.register_calls++;
  if (version != HOSTABI_INTERFACE_VERSION || type != HOSTABI_PLUGIN_TYPE_COMMAND ||
      id != HOSTABI_COMMAND_ID || size != (int32_t)sizeof(hostabi_CommandPluginRecord))
    violation("RegisterPlugin(%d, %d, %d, name, record, %d): expected (11000, 7, 1022021, name, "
              "record, %d)", version, type, id, size, (int)sizeof(hostabi_CommandPluginRecord));
  HostObj* n = obj_use(OBJ_TEXT, name, "RegisterPlugin name");
  if (n && strcmp(n->str, "Flatten Polygons Probe") != 0)
    violation("RegisterPlugin name \"%s\": expected resource string 10000, \"Flatten Polygons Probe\"",
              n->str);
  if (!record) {
    violation("RegisterPlugin: null record");
    return W32(0);
  }
  /* valid during this call only: copy it, check the copy */
  memcpy(&g.rec, record, sizeof g.rec);
  check_record(&g.rec);
  return W32(1);
}

/* ---------------------------------------------------- Text (table 5) */

static HOST_CB wide32 h_TextHasContent(const hostabi_HostString* s) {
  host_enter("TextHasContent");
  HostObj* o = obj_use(OBJ_TEXT, s, "TextHasContent text");
  return W32(o && o->str[0] != 0);
}
/* The address is remembered even if construction is refused, so call_text can report where the
   module tried to build a by-value result. */
static HOST_CB void h_TextConstruct(hostabi_HostString* s) {
  host_enter("TextConstruct");
  g.last_text_construct = s;
  g.text_constructs++;
  obj_construct(OBJ_TEXT, s, 0);
}
/* Only a count of -1 and encoding 0 are accepted. The content is stored only for a live text, and
   changing a host-owned text is reported. */
static HOST_CB void h_TextSetAscii(hostabi_HostString* s, const char* ascii, int32_t count,
                                   int32_t encoding) {
  host_enter("TextSetAscii");
  HostObj* o = obj_use(OBJ_TEXT, s, "TextSetAscii text");
  if (count != -1 || encoding != 0)
    violation("TextSetAscii(text, \"%s\", %d, %d): expected -1 and 0", ascii ? ascii : "(null)",
              count, encoding);
  if (!ascii) {
    violation("TextSetAscii: null text");
    return;
  }
  if (o) {
    if (o->host_owned) violation("TextSetAscii on a host-owned text");
    obj_set_str(o, ascii);
  }
}
static HOST_CB void h_TextDestruct(hostabi_HostString* s) {
  host_enter("TextDestruct");
  obj_destruct(OBJ_TEXT, s, "TextDestruct text");
}
/* Copies content only when both texts are live. Writing into a host-owned destination is reported
   but still happens. */
static HOST_CB void h_TextCopy(const hostabi_HostString* src, hostabi_HostString* dst) {
  host_enter("TextCopy");
  HostObj* a = obj_use(OBJ_TEXT, src, "TextCopy source");
  HostObj* b = obj_use(OBJ_TEXT, dst, "TextCopy destination");
  if (b && b->host_owned) violation("TextCopy into a host-owned text %p", (void*)dst);
  if (a && b) obj_set_str(b, a->str);
}

/* --------------------------------------------------- Image (table 6) */

static int bitmap_live(const hostabi_Bitmap* b) {
  for (int i = 0; i < g.nbitmaps; i++)
    if (g.bitmaps[i] == b && b->live) return 1;
  return 0;
}
static int live_bitmaps(void) {
  int n = 0;
  for (int i = 0; i < g.nbitmaps; i++) n += g.bitmaps[i]->live;
  return n;
}
/* Bitmaps are calloc'd and never released by the probe, so after ImageFree the record's icon
   pointer can still be read and checked. */
static HOST_CB hostabi_Bitmap* h_ImageAlloc(void) {
  host_enter("ImageAlloc");
  if (g.nbitmaps == 16) fail("probe: too many bitmaps");
  hostabi_Bitmap* b = (hostabi_Bitmap*)calloc(1, sizeof *b);
  b->magic = 0x424D5031u;
  b->live = 1;
  g.bitmaps[g.nbitmaps++] = b;
  return b;
}
/* ImageFree of null is accepted silently. Any other pointer must be a live bitmap. */
static HOST_CB void h_ImageFree(hostabi_Bitmap* b) {
  host_enter("ImageFree");
  if (!b) return;
  if (!bitmap_live(b)) {
    violation("ImageFree(%p): not a live bitmap", (void*)b);
    return;
  }
  b->live = 0; /* kept allocated: the record still names it for the checks */
}
/* The path must be the module's folder joined with res and icon.tif. For example, a module at
   /x/flatten.so must load /x/res/icon.tif. The return value is exactly 1 on success. */
static HOST_CB wide32 h_ImageLoad(hostabi_Bitmap* b, const hostabi_HostPath* path, int32_t frame,
                                  int32_t flags) {
  host_enter("ImageLoad");
  if (!bitmap_live(b)) violation("ImageLoad: %p is not a live bitmap", (void*)b);
  if (frame != -1 || flags != 0) violation("ImageLoad(bitmap, path, %d, %d): expected -1, 0", frame, flags);
  HostObj* p = obj_use(OBJ_PATH, path, "ImageLoad path");
  char expect[4200];
  snprintf(expect, sizeof expect, "%s%cres%cicon.tif", g.module_dir, PROBE_PATH_SEPARATOR, PROBE_PATH_SEPARATOR);
  if (p && strcmp(p->str, expect) != 0) {
    violation("ImageLoad path \"%s\": expected \"%s\"", p->str, expect);
    return W32(0);
  }
  return W32(1); /* exactly 1: read */
}

/* ---------------------------------------------------- Path (table 9) */

static PathBlock* pathblock_find(const void* p) {
  for (int i = 0; i < g.npathblocks; i++)
    if (g.pathblocks[i].live && g.pathblocks[i].addr == p) return &g.pathblocks[i];
  return NULL;
}
static int live_pathblocks(void) {
  int n = 0;
  for (int i = 0; i < g.npathblocks; i++) n += g.pathblocks[i].live;
  return n;
}
/* Fills new storage with 0xEE, so a module that uses path storage before PathConstruct reads junk
   rather than a valid stamp. */
static hostabi_HostPath* pathblock_new(int from_parent) {
  if (g.npathblocks == MAX_PATHBLOCKS) fail("probe: too many path blocks");
  hostabi_HostPath* p = (hostabi_HostPath*)malloc(sizeof *p);
  memset(p, 0xEE, sizeof *p);
  PathBlock* b = &g.pathblocks[g.npathblocks++];
  b->addr = p;
  b->live = 1;
  b->from_parent = from_parent;
  return p;
}
static HOST_CB hostabi_HostPath* h_PathAlloc(void) {
  host_enter("PathAlloc");
  return pathblock_new(0);
}
/* The two kinds of storage follow opposite rules. Storage from PathParentOf arrives constructed
   and must reach PathFree still constructed; PathFree destructs it. Storage from PathAlloc must
   already have been destructed, and if it was not, the leftover object is marked dead here after
   the violation. */
static HOST_CB void h_PathFree(hostabi_HostPath* p) {
  host_enter("PathFree");
  PathBlock* b = pathblock_find(p);
  if (!b) {
    violation("PathFree(%p): not live storage from PathAlloc or PathParentOf", (void*)p);
    return;
  }
  HostObj* o = obj_find(OBJ_PATH, p);
  if (b->from_parent) {
    if (!o)
      violation("PathFree(%p): a PathParentOf result must be released by PathFree alone, "
                "but it was destructed first", (void*)p);
    else
      obj_destruct(OBJ_PATH, p, "PathFree (PathParentOf result)");
  } else if (o) {
    violation("PathFree(%p): storage from PathAlloc still holds a constructed path "
              "(PathDestruct missing)", (void*)p);
    o->live = 0;
  }
  b->live = 0;
  free(p);
}
static HOST_CB void h_PathConstruct(hostabi_HostPath* p) {
  host_enter("PathConstruct");
  obj_construct(OBJ_PATH, p, 0);
}
static HOST_CB void h_PathDestruct(hostabi_HostPath* p) {
  host_enter("PathDestruct");
  obj_destruct(OBJ_PATH, p, "PathDestruct path");
}
static HOST_CB void h_PathCopy(const hostabi_HostPath* src, hostabi_HostPath* dst) {
  host_enter("PathCopy");
  HostObj* a = obj_use(OBJ_PATH, src, "PathCopy source");
  HostObj* b = obj_use(OBJ_PATH, dst, "PathCopy destination");
  if (b && b->host_owned) violation("PathCopy into a host-owned path");
  if (a && b) obj_set_str(b, a->str);
}
static HOST_CB void h_PathSetText(hostabi_HostPath* p, const hostabi_HostString* s) {
  host_enter("PathSetText");
  HostObj* a = obj_use(OBJ_PATH, p, "PathSetText path");
  HostObj* t = obj_use(OBJ_TEXT, s, "PathSetText text");
  if (a && a->host_owned) violation("PathSetText on a host-owned path");
  if (a && t) obj_set_str(a, t->str);
}
/* Returns a pointer to the last separator in path, or NULL when there is none. */
static const char* last_separator(const char* path) {
  const char* last = NULL;
  for (const char* c = path; *c; c++)
    if (probe_is_separator(*c)) last = c;
  return last;
}
/* Returns NULL when the path has no separator. Otherwise it returns new storage from the
   PathParentOf pool holding the text before the last separator. For example, "/a/b" gives "/a",
   and "/x" gives "/" because a zero length is raised to 1. */
static HOST_CB hostabi_HostPath* h_PathParentOf(const hostabi_HostPath* p) {
  host_enter("PathParentOf");
  HostObj* a = obj_use(OBJ_PATH, p, "PathParentOf path");
  if (!a) return NULL;
  const char* slash = last_separator(a->str);
  if (!slash) return NULL;
  hostabi_HostPath* r = pathblock_new(1);
  HostObj* o = obj_construct(OBJ_PATH, r, 0);
  size_t n = (size_t)(slash - a->str);
  if (!n) n = 1;
  char* s = (char*)malloc(n + 1);
  memcpy(s, a->str, n);
  s[n] = 0;
  obj_set_str(o, s);
  free(s);
  return r;
}
/* An empty side yields the other side unchanged. A separator is added only when the head does not
   already end in one. For example, "/a" + "res" and "/a/" + "res" both give "/a/res". */
static HOST_CB void h_PathJoin(hostabi_HostPath* p, const hostabi_HostPath* tail) {
  host_enter("PathJoin");
  HostObj* a = obj_use(OBJ_PATH, p, "PathJoin path");
  HostObj* t = obj_use(OBJ_PATH, tail, "PathJoin tail");
  if (!a || !t) return;
  if (a->host_owned) violation("PathJoin on a host-owned path");
  size_t la = strlen(a->str), lt = strlen(t->str);
  char* s = (char*)malloc(la + lt + 2);
  if (la == 0)
    memcpy(s, t->str, lt + 1);
  else if (lt == 0)
    memcpy(s, a->str, la + 1);
  else
  {
    size_t at = la;
    memcpy(s, a->str, la);
    if (!probe_is_separator(a->str[la - 1])) s[at++] = PROBE_PATH_SEPARATOR;
    memcpy(s + at, t->str, lt + 1);
  }
  free(a->str);
  a->str = s;
}

/* ------------------------------------------------ Resource (table 15) */

static HOST_CB hostabi_Resource* h_ResourceLoad(const hostabi_HostPath* folder) {
  host_enter("ResourceLoad");
  g.resource_loads++;
  HostObj* f = obj_use(OBJ_PATH, folder, "ResourceLoad folder");
  if (f && strcmp(f->str, g.module_dir) != 0)
    violation("ResourceLoad folder \"%s\": expected the module's folder \"%s\"", f->str, g.module_dir);
  if (g.res.live) violation("ResourceLoad while the resource is still held");
  g.res.live = 1;
  return &g.res;
}
static HOST_CB void h_ResourceFree(hostabi_Resource* r) {
  host_enter("ResourceFree");
  if (r != &g.res || !g.res.live) {
    violation("ResourceFree(%p): not the live resource", (void*)r);
    return;
  }
  g.res.live = 0;
}
/* Only the command-name id yields the name text; every other id yields the host-owned empty text.
   Both results belong to the host. */
static HOST_CB const hostabi_HostString* h_ResourceString(hostabi_Resource* r, int32_t id) {
  host_enter("ResourceString");
  if (r != &g.res || !g.res.live) violation("ResourceString(%p, %d): not the live resource", (void*)r, id);
  return id == HOSTABI_COMMAND_NAME_STRING ? &g.name_text : &g.empty_text;
}

/* ------------------------------------------------ Geometry (table 18) */

static hostabi_Object* object_check(hostabi_Object* o, const char* role) {
  if (o != &g.mesh && o != &g.other) {
    violation("%s %p is not an object of the probe's documents", role, (void*)o);
    return NULL;
  }
  return o;
}
/* An unknown object gets an all-zero matrix after its violation. */
static HOST_CB hostabi_Matrix h_ObjectGlobalMatrix(hostabi_Object* o) {
  host_enter("ObjectGlobalMatrix");
  g.matrix_calls++;
  hostabi_Matrix m;
  memset(&m, 0, sizeof m);
  if (object_check(o, "ObjectGlobalMatrix object")) m = o->matrix;
  return m;
}
/* Hands out the points pointer whatever the current page protection is. A write before UndoAdd or
   after UndoEnd therefore traps, and run_child explains the crash with a note. */
static HOST_CB void* h_TagDataWritable(hostabi_Object* o, int32_t tag, int32_t flags) {
  host_enter("TagDataWritable");
  if (!object_check(o, "TagDataWritable object")) return NULL;
  if (tag != HOSTABI_TAG_POINTS || flags != 0)
    violation("TagDataWritable(object, %d, %d): expected (object, 5600, 0)", tag, flags);
  return o->points;
}
/* Counts are served for the polygon and point tags only. Any other tag is reported and gets 0. */
static HOST_CB wide32 h_TagDataCount(hostabi_Object* o, int32_t tag) {
  host_enter("TagDataCount");
  if (!object_check(o, "TagDataCount object")) return W32(0);
  if (tag == HOSTABI_TAG_POLYGONS) return W32(o->npolys);
  if (tag == HOSTABI_TAG_POINTS) return W32(o->npoints);
  violation("TagDataCount(object, %d): expected 5604 or 5600", tag);
  return W32(0);
}
static HOST_CB hostabi_Selection* h_PolygonSelectionOf(hostabi_Object* o) {
  host_enter("PolygonSelectionOf");
  if (!object_check(o, "PolygonSelectionOf object")) return NULL;
  return &o->sel;
}
static HOST_CB const void* h_TagDataReadable(hostabi_Object* o, int32_t tag, int32_t flags) {
  host_enter("TagDataReadable");
  if (!object_check(o, "TagDataReadable object")) return NULL;
  if (tag != HOSTABI_TAG_POLYGONS || flags != 0)
    violation("TagDataReadable(object, %d, %d): expected (object, 5604, 0)", tag, flags);
  return o->polys;
}

/* ------------------------------------------------ Document (table 19) */

static hostabi_Document* doc_check(hostabi_Document* d, const char* role) {
  for (int i = 0; i < g.ndocs; i++)
    if (d == &g.docs[i]) return d;
  violation("%s %p is not one of the probe's documents", role, (void*)d);
  return NULL;
}
/* Changes the protection of the points pages and mirrors the state into the shared context for the
   parent's crash note. A failure to change protection ends the run. */
static void points_writable(hostabi_Object* o, int w) {
  if (probe_pages_protect(o->points, o->points_map, w) != 0)
    fail("probe: mprotect: %s", probe_system_error());
  ctx->points_writable = w;
}
static HOST_CB hostabi_Object* h_ActiveObjectOf(hostabi_Document* d) {
  host_enter("ActiveObjectOf");
  if (!doc_check(d, "ActiveObjectOf document")) return NULL;
  return d->active;
}
/* Nested brackets are reported, but the step still opens. */
static HOST_CB wide32 h_UndoBegin(hostabi_Document* d) {
  host_enter("UndoBegin");
  if (!doc_check(d, "UndoBegin document")) return W32(0);
  if (d->undo_open) violation("UndoBegin while an undo step is open");
  d->undo_open = 1;
  return W32(1);
}
/* The points must still equal the originals when the change is recorded. Only then do the mesh's
   points pages become writable, so the module can move points only between UndoAdd and UndoEnd. */
static HOST_CB wide32 h_UndoAdd(hostabi_Document* d, int32_t kind, hostabi_Object* o) {
  host_enter("UndoAdd");
  if (!doc_check(d, "UndoAdd document")) return W32(0);
  if (!d->undo_open) violation("UndoAdd outside an undo step");
  if (kind != HOSTABI_UNDO_CHANGE || o != d->active)
    violation("UndoAdd(document, %d, %p): expected (document, 40, active object %p)", kind, (void*)o,
              (void*)d->active);
  d->undo_adds++;
  if (o == &g.mesh) {
    if (memcmp(g.mesh.points, g.original_points, sizeof(hostabi_Vector) * (size_t)g.mesh.npoints) != 0)
      violation("UndoAdd: the object's points changed before it was recorded");
    points_writable(&g.mesh, 1);
  }
  return W32(1);
}
/* Closes the bracket and makes the mesh's points read-only again, but only when the document's
   active object is the mesh. */
static HOST_CB wide32 h_UndoEnd(hostabi_Document* d) {
  host_enter("UndoEnd");
  if (!doc_check(d, "UndoEnd document")) return W32(0);
  if (!d->undo_open) violation("UndoEnd without an open undo step");
  d->undo_open = 0;
  d->undo_steps++;
  if (d->active == &g.mesh) points_writable(&g.mesh, 0);
  return W32(1);
}

/* ----------------------------------------------- Selection (table 23) */

static HOST_CB wide32 h_SelectionSegment(hostabi_Selection* s, int32_t n, int32_t* first, int32_t* last) {
  host_enter("SelectionSegment");
  if (s != &g.mesh.sel && s != &g.other.sel) {
    violation("SelectionSegment(%p): not an object's polygon selection", (void*)s);
    return W32(0);
  }
  if (n < 0) violation("SelectionSegment(selection, %d): negative segment number", n);
  if (!first || !last) {
    violation("SelectionSegment: null out argument");
    return W32(0);
  }
  if (n < 0 || n >= s->nseg) return W32(0);
  *first = s->seg[n][0];
  *last = s->seg[n][1];
  return W32(1);
}

/* ----------------------------------------------- Adjacency (table 30) */

static int polygon_selected(const hostabi_Selection* s, int32_t p) {
  for (int i = 0; i < s->nseg; i++)
    if (p >= s->seg[i][0] && p <= s->seg[i][1]) return 1;
  return 0;
}
/* Side k runs from corner k to corner k+1, and side 3 wraps back to a. For the triangle, whose c
   equals d, side 2 has both ends the same. */
static void polygon_side(const hostabi_Polygon* q, int side, int32_t* u, int32_t* v) {
  int32_t c[4] = {q->a, q->b, q->c, q->d};
  *u = c[side];
  *v = c[(side + 1) % 4];
}
/* Must be called with exactly the mesh's point count, polygons, polygon count and selection. Every
   selected polygon gets, per side, the last selected polygon sharing that edge in either
   direction; all other entries stay -1. For example, polygon 0 (0,1,10,9) side 1 is (1,10), and
   polygon 1 (1,2,11,10) side 3 is (10,1), so polygon 0's neighbours[1] is 1. */
static HOST_CB hostabi_Adjacency* h_AdjacencyBuild(int32_t npoints, const hostabi_Polygon* polys,
                                                   int32_t npolys, hostabi_Selection* sel) {
  host_enter("AdjacencyBuild");
  hostabi_Object* o = &g.mesh;
  if (npoints != o->npoints || polys != o->polys || npolys != o->npolys || sel != &o->sel) {
    violation("AdjacencyBuild(%d, %p, %d, %p): expected (%d, %p, %d, %p)", npoints, (const void*)polys,
              npolys, (void*)sel, o->npoints, (void*)o->polys, o->npolys, (void*)&o->sel);
    return NULL;
  }
  if (g.nadjs == 16) fail("probe: too many neighbour tables");
  hostabi_Adjacency* a = (hostabi_Adjacency*)calloc(1, sizeof *a);
  a->magic = 0x41444A31u;
  a->live = 1;
  a->count = npolys;
  a->recs = (AdjRecord*)calloc((size_t)npolys, sizeof(AdjRecord));
  for (int32_t p = 0; p < npolys; p++) {
    for (int k = 0; k < 4; k++) a->recs[p].neighbours[k] = -1;
    for (int k = 0; k < 4; k++) a->recs[p].more[k] = 0x7777 + k;
    if (!polygon_selected(sel, p)) continue;
    for (int side = 0; side < 4; side++) {
      int32_t u, v;
      polygon_side(&polys[p], side, &u, &v);
      /* Skips the triangle's collapsed side, so it never matches another polygon's collapsed side. */
      if (u == v) continue; /* a triangle's degenerate side */
      for (int32_t q = 0; q < npolys; q++) {
        if (q == p || !polygon_selected(sel, q)) continue;
        for (int s2 = 0; s2 < 4; s2++) {
          int32_t x, y;
          polygon_side(&polys[q], s2, &x, &y);
          if (x != y && ((x == u && y == v) || (x == v && y == u))) a->recs[p].neighbours[side] = q;
        }
      }
    }
  }
  g.adjs[g.nadjs++] = a;
  return a;
}
static int adj_live(const hostabi_Adjacency* a) {
  for (int i = 0; i < g.nadjs; i++)
    if (g.adjs[i] == a && a->live) return 1;
  return 0;
}
static int live_adjs(void) {
  int n = 0;
  for (int i = 0; i < g.nadjs; i++) n += g.adjs[i]->live;
  return n;
}
/* Null is accepted silently. The records are freed but the header stays, so adj_live can recognise
   a second free. */
static HOST_CB void h_AdjacencyFree(hostabi_Adjacency* a) {
  host_enter("AdjacencyFree");
  if (!a) return;
  if (!adj_live(a)) {
    violation("AdjacencyFree(%p): not a live neighbour table", (void*)a);
    return;
  }
  a->live = 0;
  free(a->recs);
  a->recs = NULL;
}
/* The table must be live and p must be in 0..count-1. The pointer handed out is the record itself,
   whose first four words are the neighbours. */
static HOST_CB const hostabi_PolygonAdjacency* h_AdjacencyPolygonInfo(hostabi_Adjacency* a, int32_t p) {
  host_enter("AdjacencyPolygonInfo");
  if (!adj_live(a)) {
    violation("AdjacencyPolygonInfo(%p, %d): not a live neighbour table", (void*)a, p);
    return NULL;
  }
  if (p < 0 || p >= a->count) {
    violation("AdjacencyPolygonInfo(table, %d): polygon index out of range 0..%d", p, a->count - 1);
    return NULL;
  }
  return (const hostabi_PolygonAdjacency*)(const void*)&a->recs[p];
}

/* --------------------------------------------------- Value (table 38) */
/* The probe's value layout: kind in the first 32-bit word, payload in the
 * pointer-sized word at offset sizeof(void*). */

static int filled_find(const void* v) {
  for (int i = 0; i < g.nfilled; i++)
    if (g.filled_values[i] == v) return i;
  return -1;
}
/* A value GetParameter filled is removed by moving the last entry into its place. Any other value
   must already be empty, with kind 0 in its first word. Either way all its bytes are zeroed. */
static HOST_CB void h_ValueClear(hostabi_HostValue* v) {
  host_enter("ValueClear");
  if (!v) {
    violation("ValueClear(null)");
    return;
  }
  int i = filled_find(v);
  if (i >= 0) {
    g.filled_values[i] = g.filled_values[--g.nfilled];
  } else {
    int32_t kind;
    memcpy(&kind, v->bytes, 4);
    if (kind != 0) violation("ValueClear(%p): neither filled by the host nor empty (kind %d)", (void*)v, kind);
  }
  memset(v->bytes, 0, sizeof v->bytes);
}
/* Reads the 32-bit payload at offset sizeof(void*), which is 8 on 64-bit and 4 on 32-bit,
   following the layout described above the value cells. */
static HOST_CB wide32 h_ValueAsInteger(const hostabi_HostValue* v) {
  host_enter("ValueAsInteger");
  if (filled_find(v) < 0) {
    violation("ValueAsInteger(%p): not a value GetParameter filled", (const void*)v);
    return W32(0);
  }
  int32_t x;
  memcpy(&x, v->bytes + sizeof(void*), 4);
  return W32(x);
}

/* ---------------------------------------------------- Node (table 39) */

static HOST_CB wide32 h_IsOfType(hostabi_Object* o, int32_t type) {
  host_enter("IsOfType");
  if (!object_check(o, "IsOfType object")) return W32(0);
  if (type != HOSTABI_TYPE_POLYGON_OBJECT) violation("IsOfType(object, %d): expected 5100", type);
  return W32(o->type == type);
}
/* Reports a wrong object but carries on and returns 1, so Execute can still finish and reach its
   ordering checks. */
static HOST_CB wide32 h_SendMessage(hostabi_Object* o, int32_t msg, void* data) {
  host_enter("SendMessage");
  g.message_calls++;
  object_check(o, "SendMessage object");
  if (msg != HOSTABI_MSG_POINTS_CHANGED || data != NULL)
    violation("SendMessage(object, %d, %p): expected (object, 5, null)", msg, data);
  return W32(1);
}
/* The node must be a probe document and the id a live parameter id set to the state parameter. The
   out value must be empty and not already filled. An unreadable document returns 0 and leaves the
   value untouched. Otherwise the value gets kind 1 and the parameter as payload, and it stays on
   the filled list until ValueClear. */
static HOST_CB wide32 h_GetParameter(void* node, const hostabi_ParameterId* id, hostabi_HostValue* out,
                                     int32_t flags) {
  host_enter("GetParameter");
  hostabi_Document* d = doc_check((hostabi_Document*)node, "GetParameter node");
  HostObj* p = obj_use(OBJ_PARAMID, id, "GetParameter id");
  if (flags != 0) violation("GetParameter(node, id, value, %d): expected 0", flags);
  if (p && p->number != HOSTABI_STATE_PARAMETER)
    violation("GetParameter: the id names parameter %d, expected 1019", p->number);
  if (!out) {
    violation("GetParameter: null value");
    return W32(0);
  }
  int32_t kind;
  memcpy(&kind, out->bytes, 4);
  if (kind != 0) violation("GetParameter: the value's first word is %d, expected an empty value (0)", kind);
  if (filled_find(out) >= 0) violation("GetParameter into a value still filled (ValueClear missing)");
  if (!d || !d->readable) return W32(0);
  memset(out->bytes, 0, sizeof out->bytes);
  kind = 1;
  memcpy(out->bytes, &kind, 4);
  memcpy(out->bytes + sizeof(void*), &d->param, 4);
  /* The filled list holds at most 16 values; more are filled but not tracked. */
  if (g.nfilled < 16) g.filled_values[g.nfilled++] = out;
  return W32(1);
}

/* -------------------------------------- extension library 1000467 */

static HOST_CB void h_ParameterIdConstruct(hostabi_ParameterId* id) {
  host_enter("ParameterIdConstruct");
  obj_construct(OBJ_PARAMID, id, 0);
}
static HOST_CB void h_ParameterIdDestruct(hostabi_ParameterId* id) {
  host_enter("ParameterIdDestruct");
  obj_destruct(OBJ_PARAMID, id, "ParameterIdDestruct id");
}
static HOST_CB void h_ParameterIdSetLevel(hostabi_ParameterId* id, const hostabi_ParameterLevel* level) {
  host_enter("ParameterIdSetLevel");
  HostObj* o = obj_use(OBJ_PARAMID, id, "ParameterIdSetLevel id");
  /* Any address below 65536 is taken as a small integer passed where a pointer was expected, and
     is reported instead of being read. */
  if ((uintptr_t)level < 65536) {
    violation("ParameterIdSetLevel(id, %p): the level argument is not an address (a level "
              "passed by value?)", (const void*)level);
    return;
  }
  if (level->id != HOSTABI_STATE_PARAMETER || level->type != 0 || level->creator != 0)
    violation("ParameterIdSetLevel(id, {%d, %d, %d}): expected {1019, 0, 0}", level->id, level->type,
              level->creator);
  /* The level's id is kept, so GetParameter can check which parameter the id names. */
  if (o) o->number = level->id;
}

/* ---------------------------------------------------------- set-up */

#define CELL(member, fn) ((member) = (__typeof__(member))(void (*)(void))(fn))

/* Zeroes every host table first, so any cell the probe does not fill is null. */
static void host_tables(void) {
  memset(&g.table, 0, sizeof g.table);
  g.table.version = HOSTABI_INTERFACE_VERSION;
#if HOSTABI_64BIT
  /* cell 0 is a 32-bit integer in a pointer-sized cell: the rest is padding
   * a C host leaves undefined; fill it with junk. */
  memset((unsigned char*)&g.table + 4, 0xA7, sizeof(void*) - 4);
#endif
  g.table.general = &g.general;
  g.table.text = &g.text;
  g.table.image = &g.image;
  g.table.path = &g.path;
  g.table.resource = &g.resource;
  g.table.geometry = &g.geometry;
  g.table.document = &g.document;
  g.table.selection = &g.selection;
  g.table.adjacency = &g.adjacency;
  g.table.value = &g.value;
  g.table.node = &g.node;

  CELL(g.general.FreeMemory, h_FreeMemory);
  CELL(g.general.CommandPreamble, h_CommandPreamble);
  CELL(g.general.RegisterPlugin, h_RegisterPlugin);
  CELL(g.general.FindPlugin, h_FindPlugin);
  CELL(g.general.LibraryTableOf, h_LibraryTableOf);
  CELL(g.general.AllocMemory, h_AllocMemory);
  CELL(g.general.SignalChange, h_SignalChange);
  CELL(g.general.AllocMemoryUncleared, h_AllocMemoryUncleared);

  g.text.DefaultText = &g.default_text;
  CELL(g.text.TextHasContent, h_TextHasContent);
  CELL(g.text.TextConstruct, h_TextConstruct);
  CELL(g.text.TextSetAscii, h_TextSetAscii);
  CELL(g.text.TextDestruct, h_TextDestruct);
  CELL(g.text.TextCopy, h_TextCopy);

  CELL(g.image.ImageAlloc, h_ImageAlloc);
  CELL(g.image.ImageFree, h_ImageFree);
  CELL(g.image.ImageLoad, h_ImageLoad);

  CELL(g.path.PathAlloc, h_PathAlloc);
  CELL(g.path.PathFree, h_PathFree);
  CELL(g.path.PathSetText, h_PathSetText);
  CELL(g.path.PathParentOf, h_PathParentOf);
  CELL(g.path.PathJoin, h_PathJoin);
  CELL(g.path.PathConstruct, h_PathConstruct);
  CELL(g.path.PathDestruct, h_PathDestruct);
  CELL(g.path.PathCopy, h_PathCopy);

  CELL(g.resource.ResourceLoad, h_ResourceLoad);
  CELL(g.resource.ResourceFree, h_ResourceFree);
  CELL(g.resource.ResourceString, h_ResourceString);

  CELL(g.geometry.ObjectGlobalMatrix, h_ObjectGlobalMatrix);
  CELL(g.geometry.TagDataWritable, h_TagDataWritable);
  CELL(g.geometry.TagDataCount, h_TagDataCount);
  CELL(g.geometry.PolygonSelectionOf, h_PolygonSelectionOf);
  CELL(g.geometry.TagDataReadable, h_TagDataReadable);

  CELL(g.document.ActiveObjectOf, h_ActiveObjectOf);
  CELL(g.document.UndoBegin, h_UndoBegin);
  CELL(g.document.UndoEnd, h_UndoEnd);
  CELL(g.document.UndoAdd, h_UndoAdd);

  CELL(g.selection.SelectionSegment, h_SelectionSegment);

  CELL(g.adjacency.AdjacencyBuild, h_AdjacencyBuild);
  CELL(g.adjacency.AdjacencyFree, h_AdjacencyFree);
  CELL(g.adjacency.AdjacencyPolygonInfo, h_AdjacencyPolygonInfo);

  CELL(g.value.ValueClear, h_ValueClear);
  CELL(g.value.ValueAsInteger, h_ValueAsInteger);

  CELL(g.node.IsOfType, h_IsOfType);
  CELL(g.node.SendMessage, h_SendMessage);
  CELL(g.node.GetParameter, h_GetParameter);

  memset(&g.libtable, 0, sizeof g.libtable);
  /* The library table carries a header word of 1 and its own size before its cells. */
  g.libtable.header = 1;
  g.libtable.declaredSize = (int32_t)sizeof g.libtable;
  CELL(g.libtable.ParameterIdConstruct, h_ParameterIdConstruct);
  CELL(g.libtable.ParameterIdDestruct, h_ParameterIdDestruct);
  CELL(g.libtable.ParameterIdSetLevel, h_ParameterIdSetLevel);
  g.library.magic = 0x4C494231u;
  g.res.magic = 0x52455331u;
}

/* Constructs a host-owned text. The module may read it but must not change or destruct it. */
static void host_text(hostabi_HostString* s, const char* content) {
  HostObj* o = obj_construct(OBJ_TEXT, s, 1);
  obj_set_str(o, content);
}

/* The mesh: a grid of 8 x 3 quads on 9 x 4 points, bumpy, the right part
 * tilted. Two separate regions of selected polygons, A (columns 0-1) and
 * B (columns 6-7, its last polygon a triangle), with unselected columns
 * 2-5 between them:
 *
 *   row 2:  16 17 | 18 19 20 21 | 22 23(tri)
 *   row 1:   8  9 | 10 11 12 13 | 14 15
 *   row 0:   0  1 |  2  3  4  5 |  6  7
 *            A      unselected     B
 *
 * Points in columns 3-5 belong to no selected polygon and must not move. */
enum { GRID_COLS = 8, GRID_ROWS = 3, GRID_POINTS = (GRID_COLS + 1) * (GRID_ROWS + 1),
       /* 9 x 4 = 36 points and 8 x 3 = 24 polygons. Point (i, j) has index j*9 + i, and polygon
          (i, j) has index j*8 + i. */
       GRID_POLYS = GRID_COLS * GRID_ROWS };

/* Any allocation failure ends the run, so callers never see NULL. */
static void* map_pages(size_t bytes, size_t* mapped) {
  void* p = probe_pages(bytes, mapped);
  if (!p) fail("probe: mmap: %s", probe_system_error());
  return p;
}

/* Builds the mesh described above. The coordinate formulas vary x and z a little from point to
   point, so neither region starts flat, which check_region requires. */
static void host_mesh(void) {
  hostabi_Object* o = &g.mesh;
  memset(o, 0, sizeof *o);
  o->magic = 0x4F424A31u;
  o->type = HOSTABI_TYPE_POLYGON_OBJECT;
  o->npoints = GRID_POINTS;
  o->npolys = GRID_POLYS;
  o->points = (hostabi_Vector*)map_pages(sizeof(hostabi_Vector) * GRID_POINTS, &o->points_map);
  o->polys = (hostabi_Polygon*)map_pages(sizeof(hostabi_Polygon) * GRID_POLYS, &o->polys_map);
  for (int j = 0; j <= GRID_ROWS; j++)
    for (int i = 0; i <= GRID_COLS; i++) {
      hostabi_Vector* v = &o->points[j * (GRID_COLS + 1) + i];
      /* For example, point (1, 0) gets (7 % 11 - 5) * 0.013 = 0.026, and point (0, 0) gets -0.065. */
      float bump = (float)((i * 7 + j * 13) % 11 - 5) * 0.013f;
      /* Shifts x by 0, 0.1, 0.2 or 0.3. For example, point (1, 0) gets x = 1.1, because (5 + 0) %
         4 = 1. */
      v->x = (float)i + 0.1f * (float)((i * 5 + j * 3) % 4);
      v->y = (float)j * 1.25f;
      /* Columns 5 and up rise by 0.4 per column, so region B's points at i = 6..8 are lifted by
         0.4 to 1.2 on top of their bump. */
      v->z = bump + (i >= 5 ? 0.4f * (float)(i - 5) : 0.0f);
    }
  for (int j = 0; j < GRID_ROWS; j++)
    for (int i = 0; i < GRID_COLS; i++) {
      hostabi_Polygon* q = &o->polys[j * GRID_COLS + i];
      /* a and b lie on row j, and c and d are the same columns on row j + 1. For example, polygon
         9 (i = 1, j = 1) is (10, 11, 20, 19). */
      q->a = j * (GRID_COLS + 1) + i;
      q->b = q->a + 1;
      q->c = q->b + GRID_COLS + 1;
      q->d = q->a + GRID_COLS + 1;
    }
  /* Polygon 23 (i = 7, j = 2) becomes (25, 26, 35, 35). */
  o->polys[23].d = o->polys[23].c; /* a triangle */
  /* Each segment runs across a row's end into the next row's start. {6, 9} covers 6 and 7 of
     region B and 8 and 9 of region A, and {14, 17} covers 14 and 15 of B and 16 and 17 of A.
     Together the four segments select exactly A = 0, 1, 8, 9, 16, 17 and B = 6, 7, 14, 15, 22, 23. */
  static const int32_t segs[][2] = {{0, 1}, {6, 9}, {14, 17}, {22, 23}};
  o->sel.magic = 0x53454C31u;
  o->sel.nseg = 4;
  memcpy(o->sel.seg, segs, sizeof segs);
  /* a rotation (det +1, entries -1/3 (1 2 2; 2 1 -2; 2 -2 1)) with the
   * axes scaled unequally, and an offset */
  static const float r[3][3] = {{1, 2, 2}, {2, 1, -2}, {2, -2, 1}};
  static const float scale[3] = {1.0f, 1.5f, 0.75f};
  /* Each axis is minus a column of r, divided by 3 and multiplied by its own scale. For example,
     axisY = -(2, 1, -2) / 3 * 1.5 = (-1, -0.5, 1). */
  hostabi_Vector* axes[3] = {&o->matrix.axisX, &o->matrix.axisY, &o->matrix.axisZ};
  for (int k = 0; k < 3; k++) {
    axes[k]->x = -r[0][k] / 3.0f * scale[k];
    axes[k]->y = -r[1][k] / 3.0f * scale[k];
    axes[k]->z = -r[2][k] / 3.0f * scale[k];
  }
  o->matrix.offset.x = 5.0f;
  o->matrix.offset.y = -3.0f;
  o->matrix.offset.z = 2.0f;
  /* The polygons stay read-only for the whole life cycle. */
  if (probe_pages_protect(o->polys, o->polys_map, 0) != 0) fail("probe: mprotect: %s", probe_system_error());
  /* The points start read-only. Only UndoAdd opens them for writing. */
  points_writable(o, 0);
  /* Copied after the protection change, from the values just written. */
  g.original_points = (hostabi_Vector*)malloc(sizeof(hostabi_Vector) * GRID_POINTS);
  memcpy(g.original_points, o->points, sizeof(hostabi_Vector) * GRID_POINTS);

  /* an object that is not a polygon object */
  memset(&g.other, 0, sizeof g.other);
  g.other.magic = 0x4F424A32u;
  /* Its type differs from the polygon object type, so IsOfType returns 0 for it and Execute must
     stop early. */
  g.other.type = 5200;
}

/* Documents are used by index, so the order of host_doc calls in run_lifecycle matters. */
static hostabi_Document* host_doc(int32_t param, int readable, hostabi_Object* active) {
  if (g.ndocs == 12) fail("probe: too many documents");
  hostabi_Document* d = &g.docs[g.ndocs++];
  memset(d, 0, sizeof *d);
  d->magic = 0x444F4331u;
  d->param = param;
  d->readable = readable;
  d->active = active;
  return d;
}

/* ------------------------------------------------ calls into the module */

static hostabi_EntryFn entry;

/* Resets the log for each call and clears the last host cell, so the order checks and crash
   reports cover only this call. */
static void enter_module(const char* what) {
  g.current = what;
  snprintf(ctx->module_call, sizeof ctx->module_call, "%s", what);
  ctx->host_call[0] = 0;
  g.nlog = 0;
  ctx->in_module = 1;
}
/* After this, a crash is reported against the probe's own checks for the call just made, not
   against the module. */
static void leave_module(void) {
  ctx->in_module = 0;
  snprintf(ctx->module_call, sizeof ctx->module_call, "(the probe's own checks after %s)", g.current);
}

#if defined(PROBE_SKEW_RUNS)
/* A plain cdecl function must pop 0 bytes. A function returning a struct by value must pop the
   4-byte hidden result pointer. Anything else fails the run. */
static uint32_t skewed(void* fn, const uint32_t* args, uint32_t n, int32_t expect_pop) {
  int32_t popped = -1;
  uint32_t r = probe_skewed_call(fn, (uint32_t)g.skew, args, n, &popped);
  if (popped != expect_pop)
    fail("the callee popped %d bytes of arguments on return, expected %d (%s)", popped, expect_pop,
         expect_pop ? "a by-value struct result: the callee pops the hidden result pointer, ret $4"
                    : "a cdecl function pops nothing");
  return r;
}
/* Addresses fit in 32 bits on the i386 variant, the only one with skewed calls. */
#define U32(p) ((uint32_t)(uintptr_t)(p))
#endif

/* The same call either directly through the entry pointer or through the skew trampoline with the
   four arguments as 32-bit words. Without the trampoline the skewed branch yields 0, but main
   never selects a skewed run there. */
static int32_t call_entry(const char* what, int32_t action, void* p1, void* p2, void* p3) {
  int32_t r;
  enter_module(what);
  if (g.skew < 0) {
    r = entry(action, p1, p2, p3);
  } else {
#if defined(PROBE_SKEW_RUNS)
    uint32_t a[4] = {(uint32_t)action, U32(p1), U32(p2), U32(p3)};
    r = (int32_t)skewed((void*)entry, a, 4, 0);
#else
    r = 0;
#endif
  }
  leave_module();
  return r;
}

/* Release returns nothing, so any return value is ignored on both paths. */
static void call_release(const char* what, hostabi_ReleaseFn fn, hostabi_Command* c) {
  enter_module(what);
  if (g.skew < 0) {
    fn(c);
  } else {
#if defined(PROBE_SKEW_RUNS)
    uint32_t a[1] = {U32(c)};
    skewed((void*)fn, a, 1, 0);
#endif
  }
  leave_module();
}

/* A cell or slot taking (command, one argument) and returning 32 bits. */
static int32_t call2(const char* what, void* fn, hostabi_Command* c, void* x) {
  /* The slot is cast to a two-argument function returning int32, which is how every two-argument
     cell or slot is called. */
  int32_t r;
  enter_module(what);
  if (g.skew < 0) {
    r = ((int32_t(*)(hostabi_Command*, void*))fn)(c, x);
  } else {
#if defined(PROBE_SKEW_RUNS)
    uint32_t a[2] = {U32(c), U32(x)};
    r = (int32_t)skewed(fn, a, 2, 0);
#else
    r = 0;
#endif
  }
  leave_module();
  return r;
}

/* A cell or slot taking (command, two arguments) and returning 32 bits. */
static int32_t call3(const char* what, void* fn, hostabi_Command* c, void* x, void* y) {
  int32_t r;
  enter_module(what);
  if (g.skew < 0) {
    r = ((int32_t(*)(hostabi_Command*, void*, void*))fn)(c, x, y);
  } else {
#if defined(PROBE_SKEW_RUNS)
    uint32_t a[3] = {U32(c), U32(x), U32(y)};
    r = (int32_t)skewed(fn, a, 3, 0);
#else
    r = 0;
#endif
  }
  leave_module();
  return r;
}

/* ---------------------------------------------------------- checks */

static void expect_int(const char* what, int32_t seen, int32_t expected) {
  /* Prints the host cells of the last call before failing, so a wrong result can be matched to
     what the module did. */
  if (seen != expected) {
    print_log();
    fail("%s: expected %d (0x%x), seen %d (0x%x)", what, expected, (unsigned)expected, seen,
         (unsigned)seen);
  }
}

/* True only when fn lies in the same loaded image as the module's entry point, so a cell pointing
   into another library or at junk is rejected. */
static int in_module_image(const void* fn) {
  void* base = probe_image_base(fn);
  return base && base == g.module_base;
}

/* Checks the record cell by cell. Misuses are reported as violations and turn into a failure at
   the checkpoint after registration. */
static void check_record(const hostabi_CommandPluginRecord* rec) {
  if (rec->info != 0) violation("record cell 0 (info): %d, expected 0", rec->info);
#if HOSTABI_64BIT
  {
    /* On 64-bit, bytes 4-7 of cell 0 lie beside the 32-bit info field. They are only noted,
       because a host reads info alone. */
    uint32_t upper;
    memcpy(&upper, (const unsigned char*)rec + 4, 4);
    if (upper != 0)
      fprintf(stdout, "note: record cell 0 holds 0x%08x in the upper half beside info (a host "
                      "reads info as a 32-bit integer)\n", upper);
  }
#endif
  if (!rec->release || !in_module_image((const void*)rec->release))
    violation("record cell 1 (release) %p is not a function of the module", (void*)(uintptr_t)rec->release);
  if (!rec->command) violation("record cell 8 (command) is null");
  HostObj* h = obj_use(OBJ_TEXT, rec->help, "record cell 16 (help)");
  if (h && strcmp(h->str, "Flatten Polygons") != 0)
    violation("record cell 16 (help) \"%s\": expected \"Flatten Polygons\"", h->str);
  if (!rec->icon || !bitmap_live(rec->icon))
    violation("record cell 17 (icon) %p: expected the live bitmap the module loaded", (void*)rec->icon);
  /* Remembered so that run_lifecycle can check, after registration returns, that the module freed
     the icon. */
  g.registered_icon = rec->icon;
  struct {
    const char* name;
    void* fn;
  } cells[] = {
      {"18 (execute)", (void*)(uintptr_t)rec->execute},
      {"19 (queryState)", (void*)(uintptr_t)rec->queryState},
      {"20 (extraCheck)", (void*)(uintptr_t)rec->extraCheck},
      {"22 (extraText)", (void*)(uintptr_t)rec->extraText},
      {"23 (extraRequest)", (void*)(uintptr_t)rec->extraRequest},
      {"24 (extraAction)", (void*)(uintptr_t)rec->extraAction},
      {"25 (extraConfirm)", (void*)(uintptr_t)rec->extraConfirm},
  };
  for (size_t i = 0; i < sizeof cells / sizeof cells[0]; i++)
    if (!cells[i].fn || !in_module_image(cells[i].fn))
      violation("record cell %s %p is not a function of the module", cells[i].name, cells[i].fn);
  if (rec->cell21) violation("record cell 21: %p, expected null", rec->cell21);
  /* every cell not listed is zero */
  const unsigned char* b = (const unsigned char*)rec;
  /* Cell 21 is listed here because it is checked on its own above, and the rest of the list are
     the cells already checked. Every other cell of the first 48 must have all its bytes zero. */
  static const int used[] = {0, 1, 8, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25};
  for (int k = 0; k < 48; k++) {
    int listed = 0;
    for (size_t u = 0; u < sizeof used / sizeof used[0]; u++) listed |= used[u] == k;
    if (listed) continue;
    for (size_t i = 0; i < sizeof(void*); i++)
      if (b[HOSTABI_CELL(k) + i]) {
        violation("record cell %d is not zero", k);
        break;
      }
  }
}

/* The host-side ledger after a call into the module. */
typedef struct Expect {
  /* The expected ledger after a call. The fields change only at the points of the life cycle where
     the module acquires or releases something. */
  int blocks;     /* live memory blocks (the command object's, once registered) */
  int pathblocks; /* PluginFolder and the resource's loadFolder */
  int paths;      /* module-owned constructed paths (the two above) */
  int resource;   /* resource held */
} Expect;

static void check_command_intact(void);

/* The order matters: pending violations fail first, then each ledger, then open undo steps, then
   the command object. Module-made texts and parameter ids, filled values, bitmaps and neighbour
   tables must all be zero after every call. */
static void checkpoint(const char* after, Expect e) {
  if (g.violations) fail("%d violation(s) of the host interface, listed above (after %s)", g.violations, after);
  char what[256];
  snprintf(what, sizeof what, "after %s: live memory blocks", after);
  expect_int(what, live_blocks(), e.blocks);
  snprintf(what, sizeof what, "after %s: live PathAlloc/PathParentOf storage", after);
  expect_int(what, live_pathblocks(), e.pathblocks);
  snprintf(what, sizeof what, "after %s: module-constructed paths not destructed", after);
  expect_int(what, live_module_objs(OBJ_PATH), e.paths);
  snprintf(what, sizeof what, "after %s: module-constructed texts not destructed", after);
  expect_int(what, live_module_objs(OBJ_TEXT), 0);
  snprintf(what, sizeof what, "after %s: parameter ids not destructed", after);
  expect_int(what, live_module_objs(OBJ_PARAMID), 0);
  snprintf(what, sizeof what, "after %s: values filled by GetParameter and not cleared", after);
  expect_int(what, g.nfilled, 0);
  snprintf(what, sizeof what, "after %s: live bitmaps", after);
  expect_int(what, live_bitmaps(), 0);
  snprintf(what, sizeof what, "after %s: live neighbour tables", after);
  expect_int(what, live_adjs(), 0);
  snprintf(what, sizeof what, "after %s: resource held", after);
  expect_int(what, g.res.live, e.resource);
  for (int i = 0; i < g.ndocs; i++)
    if (g.docs[i].undo_open) fail("after %s: an undo step was left open", after);
  check_command_intact();
}

/* The command must be a live zero-filled block. The whole block and its operation table are
   copied, so any later write by the module into either shows at the next checkpoint. */
static void snapshot_command(void) {
  Block* b = block_find(g.cmd);
  if (!b) fail("the record's command %p is not a live block from AllocMemory", (void*)g.cmd);
  if (!b->cleared) fail("the command object's block came from AllocMemoryUncleared, expected AllocMemory");
  g.cmd_size = b->size;
  g.cmd_snapshot = (unsigned char*)malloc(b->size);
  memcpy(g.cmd_snapshot, g.cmd, b->size);
  if (!g.cmd->ops) fail("the command object's operation table pointer is null");
  memcpy(&g.ops_snapshot, g.cmd->ops, sizeof g.ops_snapshot);
}

/* Does nothing before registration and after release, while the snapshot is null. On a change it
   finds the first differing byte and reports the first pointer-sized word of the snapshot as the
   former operation table pointer. */
static void check_command_intact(void) {
  if (!g.cmd_snapshot) return;
  if (!block_find(g.cmd)) fail("the command object's block %p was freed", (void*)g.cmd);
  if (memcmp(g.cmd, g.cmd_snapshot, g.cmd_size) != 0) {
    size_t i = 0;
    while (i < g.cmd_size && ((unsigned char*)g.cmd)[i] == g.cmd_snapshot[i]) i++;
    const void* was;
    memcpy(&was, g.cmd_snapshot, sizeof was);
    fail("the command object %p changed at byte %zu of %zu (operation table pointer now %p, was %p): "
         "the module wrote into the object, e.g. constructed a result in it",
         (void*)g.cmd, i, g.cmd_size, (const void*)g.cmd->ops, was);
  }
  /* Compares the operation table contents as well, since the pointer can stay the same while the
     table it points to changes. */
  if (memcmp(g.cmd->ops, &g.ops_snapshot, sizeof g.ops_snapshot) != 0)
    fail("the command object's operation table (slots 0-7) changed");
}

/* ------------------------------------------------------- the geometry */

typedef struct V3 {
  /* The geometry checks work in double, so the tolerance in check_region measures the module's
     float results, not the probe's own rounding. */
  double x, y, z;
} V3;
static V3 v3(double x, double y, double z) {
  V3 r = {x, y, z};
  return r;
}
static V3 add(V3 a, V3 b) { return v3(a.x + b.x, a.y + b.y, a.z + b.z); }
static V3 sub(V3 a, V3 b) { return v3(a.x - b.x, a.y - b.y, a.z - b.z); }
static V3 mul(V3 a, double s) { return v3(a.x * s, a.y * s, a.z * s); }
static double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
static V3 cross(V3 a, V3 b) { return v3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x); }
/* A zero-length vector stays zero instead of dividing by zero. */
static V3 unit(V3 a) {
  double l = sqrt(dot(a, a));
  return l == 0 ? v3(0, 0, 0) : mul(a, 1 / l);
}
static V3 vd(hostabi_Vector v) { return v3(v.x, v.y, v.z); }
/* World position = offset + x*axisX + y*axisY + z*axisZ. */
static V3 world(const hostabi_Matrix* m, hostabi_Vector p) {
  return add(add(add(vd(m->offset), mul(vd(m->axisX), p.x)), mul(vd(m->axisY), p.y)), mul(vd(m->axisZ), p.z));
}

/* The region's plane as the command defines it, in double:
 * through the mean of the polygon centres, perpendicular to the normalised
 * sum of the unit normals (cross product of the normalised diagonals), all in
 * world coordinates. */
static void region_plane(const hostabi_Vector* pts, const int32_t* polys, int n, V3* normal, V3* centre) {
  const hostabi_Matrix* m = &g.mesh.matrix;
  V3 ns = v3(0, 0, 0), cs = v3(0, 0, 0);
  for (int k = 0; k < n; k++) {
    const hostabi_Polygon* q = &g.mesh.polys[polys[k]];
    V3 a = world(m, pts[q->a]), b = world(m, pts[q->b]), c = world(m, pts[q->c]), d = world(m, pts[q->d]);
    /* u and v are the normalised diagonals d-b and c-a. For the triangle, d equals c, so u is c-b. */
    V3 u = unit(sub(d, b)), v = unit(sub(c, a));
    /* Each polygon's unit normal adds equally, however large the polygon is. */
    ns = add(ns, unit(cross(v, u)));
    /* The triangle's centre averages its three distinct corners instead of counting c twice. */
    cs = add(cs, q->c == q->d ? mul(add(add(a, b), c), 1.0 / 3) : mul(add(add(add(a, b), c), d), 0.25));
  }
  *normal = unit(ns);
  *centre = mul(cs, 1.0 / n);
}

/* Measures four distances over the region's corners. before is the distance to the original plane,
   after_expected is the new points' distance to the original plane, after_own is the new points'
   distance to the plane they now span, and sideways is the movement off the original normal. All
   but before must fall within 1e-4. */
static void check_region(const char* name, const int32_t* polys, int n) {
  const double tol = 1e-4;
  const hostabi_Matrix* m = &g.mesh.matrix;
  V3 n0, c0, n1, c1;
  region_plane(g.original_points, polys, n, &n0, &c0);
  region_plane(g.mesh.points, polys, n, &n1, &c1);
  double before = 0, after_expected = 0, after_own = 0, sideways = 0;
  int moved = 0;
  for (int k = 0; k < n; k++) {
    const hostabi_Polygon* q = &g.mesh.polys[polys[k]];
    int32_t corner[4] = {q->a, q->b, q->c, q->d};
    for (int j = 0; j < 4; j++) {
      int32_t p = corner[j];
      V3 w0 = world(m, g.original_points[p]), w1 = world(m, g.mesh.points[p]);
      before = fmax(before, fabs(dot(n0, sub(w0, c0))));
      after_expected = fmax(after_expected, fabs(dot(n0, sub(w1, c0))));
      after_own = fmax(after_own, fabs(dot(n1, sub(w1, c1))));
      V3 dmove = sub(w1, w0);
      /* Removes the part of the move along n0. What is left is the sideways movement, which must
         be close to zero because points should move only along the plane's normal. */
      sideways = fmax(sideways, sqrt(dot(sub(dmove, mul(n0, dot(dmove, n0))), sub(dmove, mul(n0, dot(dmove, n0))))));
      /* A bitwise comparison, so a change smaller than any tolerance still counts as movement. */
      moved += memcmp(&g.original_points[p], &g.mesh.points[p], sizeof(hostabi_Vector)) != 0;
    }
  }
  if (!g.trial)
    fprintf(stdout,
          "  region %s: %d polygons, max distance to its plane %.3g -> %.3g (to the plane the "
          "flattened points span: %.3g), sideways movement %.3g\n",
          name, n, before, after_expected, after_own, sideways);
  /* The fixture itself must not start flat, otherwise the checks below would pass without the
     module doing anything. */
  if (before < 1e-3) fail("probe: region %s was already flat before the run (fixture error)", name);
  if (!moved) fail("region %s: no point moved", name);
  if (after_own > tol) fail("region %s: points not coplanar after the run: max distance %.3g > %.1g", name, after_own, tol);
  if (after_expected > tol)
    fail("region %s: points not in the region's plane (mean of centres, normalised sum of unit "
         "normals, world space): max distance %.3g > %.1g", name, after_expected, tol);
  if (sideways > tol) fail("region %s: points did not move along the plane's normal: %.3g > %.1g", name, sideways, tol);
}

static void check_mesh_after_execute(void) {
  /* These lists are the polygons the four selection segments cover, taken region by region. */
  static const int32_t region_a[] = {0, 1, 8, 9, 16, 17};
  static const int32_t region_b[] = {6, 7, 14, 15, 22, 23};
  check_region("A", region_a, 6);
  check_region("B", region_b, 6);
  /* points used by no selected polygon: bit for bit unchanged */
  for (int32_t p = 0; p < g.mesh.npoints; p++) {
    int used = 0;
    for (int32_t q = 0; q < g.mesh.npolys; q++) {
      const hostabi_Polygon* y = &g.mesh.polys[q];
      if (polygon_selected(&g.mesh.sel, q) && (y->a == p || y->b == p || y->c == p || y->d == p)) used = 1;
    }
    if (!used && memcmp(&g.original_points[p], &g.mesh.points[p], sizeof(hostabi_Vector)) != 0)
      fail("point %d belongs to no selected polygon but changed: (%.9g %.9g %.9g) -> (%.9g %.9g %.9g)", p,
           g.original_points[p].x, g.original_points[p].y, g.original_points[p].z, g.mesh.points[p].x,
           g.mesh.points[p].y, g.mesh.points[p].z);
  }
}

/* ------------------------------------------------ by-value text result */

/* After a call that returns a text by value in storage: checks that exactly
 * one text was constructed since before, in storage, and that it is empty
 * and live; then destructs it as the caller must. passed says how the call
 * passed the storage and the command c, for the message. */
static void expect_text_in_storage(int before, hostabi_HostString* storage, const char* passed,
                                   hostabi_Command* c) {
  /* passed is a format string with one %p for the command, filled in only when the text was built
     in the wrong place. */
  if (g.text_constructs != before + 1) fail("expected one TextConstruct, seen %d", g.text_constructs - before);
  if (g.last_text_construct != (void*)storage) {
    char how[160];
    snprintf(how, sizeof how, passed, (void*)c);
    fail("the text was constructed at %p, expected in the caller's result storage %p (%s)", g.last_text_construct,
         (void*)storage, how);
  }
  HostObj* o = obj_use(OBJ_TEXT, storage, "the returned text");
  if (!o || o->str[0]) fail("the returned text is not an empty live text");
  /* The probe calls its own host cell outside a module call, so in_module is raised briefly to
     keep host_enter from reporting it. */
  ctx->in_module = 1; /* the probe destructs through its own host cell */
  h_TextDestruct(storage);
  ctx->in_module = 0;
}

/* Calls a cell or slot that returns the text BY VALUE (hidden result
 * pointer first, the command second) and checks that exactly one text was
 * constructed, in the caller's result storage, empty, and returned; then
 * destructs it as the caller must. */
static void call_text(const char* what, hostabi_ExtraTextFn fn, hostabi_Command* c) {
  /* Up to three calls of the same cell. In skew runs one trampoline call is checked and the
     function returns. Otherwise, on x86-64 and aarch64, an exact register-level call comes first,
     then the call as a C compiler writes it. Each call must construct one empty text that the
     caller then destructs. */
  int before = g.text_constructs;
  g.last_text_construct = NULL;
  if (g.skew >= 0) {
#if defined(PROBE_SKEW_RUNS)
    /* exact: the trampoline passes the storage and reports eax and the pop */
    hostabi_HostString storage;
    memset(&storage, 0xCC, sizeof storage);
    uint32_t a[2] = {U32(&storage), U32(c)};
    enter_module(what);
    /* Expects a pop of 4: the callee removes the hidden result pointer. */
    uint32_t ret = skewed((void*)(uintptr_t)fn, a, 2, 4);
    leave_module();
    /* The i386 convention returns the storage address in eax. */
    if (ret != U32(&storage)) fail("eax on return: 0x%08x, expected the result storage %p", ret, (void*)&storage);
    g.current = what;
    expect_text_in_storage(before, &storage, "hidden first argument; the command %p is the second", c);
    return;
#endif
  }
#if defined(__x86_64__) || defined(__aarch64__)
  {
    /* exact first: rdi = storage, rsi = command (Windows: rcx, rdx; aarch64:
     * x8, x0), as the ABI passes them */
    hostabi_HostString storage;
    memset(&storage, 0xCC, sizeof storage);
    char exact[200];
    snprintf(exact, sizeof exact, "%s [exact: " PROBE_SRET_STORAGE " = result storage, " PROBE_SRET_COMMAND " = command]", what);
    enter_module(exact);
    /* The registers are set by hand, so the storage address the module must use is known exactly. */
    void* ret = probe_sret_call((void*)(uintptr_t)fn, &storage, c);
    leave_module();
#if defined(__x86_64__)
    /* Only x86-64 requires the storage address in rax; aarch64 leaves x0 unspecified. */
    if (ret != (void*)&storage) fail("rax on return: %p, expected the result storage %p", ret, (void*)&storage);
#else
    (void)ret;
#endif
    expect_text_in_storage(before, &storage,
                           PROBE_SRET_STORAGE "; the command %p is in " PROBE_SRET_COMMAND, c);
    check_command_intact();
    before = g.text_constructs;
    g.last_text_construct = NULL;
  }
#endif
  /* as a C host writes it: the compiler chooses the result storage (gcc
   * at -O2 passes a temporary and copies it into r) */
  enter_module(what);
  /* Here the compiler chooses the storage, so the text is found through last_text_construct. It
     must not lie inside the command object, and r must carry that text's exact stamp, whether it
     was built in r or in a temporary copied into r. */
  hostabi_HostString r = fn(c);
  leave_module();
  if (g.text_constructs != before + 1) fail("expected one TextConstruct, seen %d", g.text_constructs - before);
  HostObj* o = NULL;
  for (int i = 0; i < g.nobjs; i++)
    if (g.objs[i].live && g.objs[i].kind == OBJ_TEXT && g.objs[i].addr == g.last_text_construct) o = &g.objs[i];
  if (!o) fail("the text constructed at %p is no longer live", g.last_text_construct);
  if ((unsigned char*)o->addr >= (unsigned char*)c && (unsigned char*)o->addr < (unsigned char*)c + g.cmd_size)
    fail("the text was constructed INSIDE the command object %p (at %p), not in the caller's result storage",
         (void*)c, o->addr);
  if (!stamp_intact(&r, OBJ_TEXT, o->serial))
    fail("the value returned is not the text the module constructed at %p (constructed elsewhere than the "
         "result storage)", o->addr);
  if (o->str[0]) fail("the returned text is \"%s\", expected empty", o->str);
  /* After the copy, r is the live object, so the ledger entry is moved to r before r is
     destructed. */
  o->addr = &r; /* the C caller copied it into r: that is the object now */
  ctx->in_module = 1;
  h_TextDestruct(&r);
  ctx->in_module = 0;
}

#if HOSTABI_TEXT_RESULT_AFTER_THIS
/* Calls slot 6 as a host built with the Windows compilers calls a member
 * function returning a text by value: the object as `this`, the result
 * storage after it, the storage returned. Checks that exactly one text was
 * constructed, in that storage, empty, and that the object is intact. */
static void call_member_text(const char* what, hostabi_Command* c) {
  /* In this convention the object comes first and the result storage second, and the storage
     address is returned. */
  int before = g.text_constructs;
  g.last_text_construct = NULL;
  hostabi_HostString storage;
  memset(&storage, 0xCC, sizeof storage);
  enter_module(what);
  hostabi_HostString* ret = c->ops->ExtraText(c, &storage);
  leave_module();
  if (ret != &storage) fail("returned %p, expected the result storage %p", (void*)ret, (void*)&storage);
  expect_text_in_storage(before, &storage, "the argument after the object %p", c);
  check_command_intact();
}
#endif


/* --------------------------------------------- the command's operations */
/* Each step is one call (or a few alike) on the registered command. It is
 * first tried in a child process of its own, so that a crash names the step
 * and the signal and the remaining steps still run; only a step whose trial
 * passed is then made for real in the life cycle's own process. */

static Expect registered_expect;

/* Runs execute on docs[0], the mesh with the parameter at 7. It then requires CommandPreamble as
   the first cell, one undo bracket with one UndoAdd, the order UndoBegin, UndoAdd, UndoEnd,
   SendMessage, SignalChange, at least one matrix call, and flattened regions. */
static void step_execute(void) {
  hostabi_Command* cmd = g.cmd;
  hostabi_Document* doc7 = &g.docs[0];
  Expect e = registered_expect;
  /* These counters start from zero, so the checks below count only this call. */
  g.matrix_calls = g.message_calls = g.signal_calls = g.preamble_calls = 0;
  int32_t r = call2("record cell 18 (execute)(command, document)", (void*)(uintptr_t)g.rec.execute, cmd, doc7);
  expect_int("record cell 18 (execute) result", r != 0, 1);
  checkpoint("record cell 18 (execute)", e);
  int pre = log_index("CommandPreamble", 0), begin = log_index("UndoBegin", 0), add = log_index("UndoAdd", 0),
      end = log_index("UndoEnd", 0), msg = log_index("SendMessage", 0), sig = log_index("SignalChange", 0);
  if (pre != 0) {
    print_log();
    fail("CommandPreamble is not the first host call of Execute");
  }
  if (log_count("UndoBegin") != 1 || log_count("UndoAdd") != 1 || log_count("UndoEnd") != 1) {
    print_log();
    fail("expected exactly one undo step with one UndoAdd");
  }
  if (!(begin < add && add < end && end < msg && msg < sig)) {
    print_log();
    fail("expected UndoBegin < UndoAdd < UndoEnd < SendMessage < SignalChange in call order");
  }
  expect_int("Execute: SendMessage calls", g.message_calls, 1);
  expect_int("Execute: SignalChange calls", g.signal_calls, 1);
  expect_int("Execute: undo steps", doc7->undo_steps, 1);
  if (g.matrix_calls < 1) fail("ObjectGlobalMatrix was never called");
  check_mesh_after_execute();
}

/* cell 19: QueryState for parameter values and an unreadable parameter */
static void step_query_state(void) {
  /* Only a readable value of 7 yields the enabled state; 6, 8, 0, -7 and an unreadable 7 all yield
     0. Case i uses docs[1 + i], which run_lifecycle built in this same order. */
  static const struct {
    int32_t value;
    int readable;
    int32_t expect;
  } cases[] = {{7, 1, HOSTABI_STATE_ENABLED}, {6, 1, 0}, {8, 1, 0}, {0, 1, 0}, {-7, 1, 0}, {7, 0, 0}};
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    hostabi_Document* d = &g.docs[1 + i];
    char what[160];
    snprintf(what, sizeof what, "record cell 19 (queryState)(command, document with parameter 1019 %s %d)",
             cases[i].readable ? "=" : "unreadable, would be", cases[i].value);
    int32_t r = call2(what, (void*)(uintptr_t)g.rec.queryState, g.cmd, d);
    expect_int(what, r, cases[i].expect);
    if (log_count("GetParameter") != 1) {
      print_log();
      fail("expected one GetParameter");
    }
    checkpoint(what, registered_expect);
  }
  /* The counters cover the whole life cycle so far in this process, so a lookup made by any
     earlier call counts too. */
  if (g.find_plugin_calls != 1 || g.library_table_calls != 1)
    fail("the library lookup is cached: expected FindPlugin and LibraryTableOf once over all reads, seen %d and %d",
         g.find_plugin_calls, g.library_table_calls);
}

static void step_extra_check(void) {
  int32_t r = call2("record cell 20 (extraCheck)(command, document)", (void*)(uintptr_t)g.rec.extraCheck, g.cmd,
                    &g.docs[0]);
  expect_int("record cell 20 (extraCheck) is true", r != 0, 1);
  checkpoint("record cell 20 (extraCheck)", registered_expect);
}

static void step_extra_text(void) {
  call_text("record cell 22 (extraText)(command) -> HostString by value", g.rec.extraText, g.cmd);
  checkpoint("record cell 22 (extraText)", registered_expect);
}

/* ExtraRequest and ExtraAction must return 0 and ExtraConfirm must return true, each with a clean
   checkpoint. */
static void step_cells_23_to_25(void) {
  hostabi_Document* doc7 = &g.docs[0];
  int32_t r = call3("record cell 23 (extraRequest)(command, document, null)", (void*)(uintptr_t)g.rec.extraRequest,
                    g.cmd, doc7, NULL);
  expect_int("record cell 23 (extraRequest) result", r, 0);
  checkpoint("record cell 23 (extraRequest)", registered_expect);
  r = call3("record cell 24 (extraAction)(command, document, null)", (void*)(uintptr_t)g.rec.extraAction, g.cmd,
            doc7, NULL);
  expect_int("record cell 24 (extraAction) result", r, 0);
  checkpoint("record cell 24 (extraAction)", registered_expect);
  r = call3("record cell 25 (extraConfirm)(command, document, null)", (void*)(uintptr_t)g.rec.extraConfirm, g.cmd,
            doc7, NULL);
  expect_int("record cell 25 (extraConfirm) is true", r != 0, 1);
  checkpoint("record cell 25 (extraConfirm)", registered_expect);
}

/* The build's ABI decides how slot 6 returns its text: as a member function with the storage after
   the object, or like record cell 22 with the storage first. */
static void step_slot6(void) {
#if HOSTABI_TEXT_RESULT_AFTER_THIS
  call_member_text("operation slot 6 (ExtraText)(object, result storage) -> the storage", g.cmd);
#else
  call_text("operation slot 6 (ExtraText)(result storage, object) -> HostString by value", g.cmd->ops->ExtraText,
            g.cmd);
#endif
  checkpoint("operation slot 6 (ExtraText)", registered_expect);
}

/* Execute on docs[7], which has no active object, must call only CommandPreamble and
   ActiveObjectOf. On docs[8], whose active object is not a polygon object, it must stop after
   IsOfType, the third cell. Both must still return true. */
static void step_execute_early_returns(void) {
  int32_t r = call2("operation slot 1 (Execute)(object, document without an active object)",
                    (void*)(uintptr_t)g.cmd->ops->Execute, g.cmd, &g.docs[7]);
  expect_int("slot 1 (Execute) without an active object: result is true", r != 0, 1);
  if (g.nlog != 2 || log_index("CommandPreamble", 0) != 0 || log_index("ActiveObjectOf", 1) != 1) {
    print_log();
    fail("Execute without an active object: expected only CommandPreamble and ActiveObjectOf");
  }
  checkpoint("operation slot 1 (Execute), no active object", registered_expect);
  r = call2("record cell 18 (execute)(command, document whose active object is not a polygon object)",
            (void*)(uintptr_t)g.rec.execute, g.cmd, &g.docs[8]);
  expect_int("execute on a non-polygon object: result is true", r != 0, 1);
  if (g.nlog != 3 || log_index("IsOfType", 2) != 2) {
    print_log();
    fail("Execute on a non-polygon object: expected only CommandPreamble, ActiveObjectOf, IsOfType");
  }
  checkpoint("record cell 18 (execute), not a polygon object", registered_expect);
}

/* Slots 1 and 6 are covered by their own steps; this step calls the remaining slots with the mesh
   document. */
static void step_other_slots(void) {
  const hostabi_CommandOps* ops = g.cmd->ops;
  hostabi_Document* doc7 = &g.docs[0];
  int32_t r = call3("operation slot 2 (ExtraAction)(object, document, null)", (void*)(uintptr_t)ops->ExtraAction,
                    g.cmd, doc7, NULL);
  expect_int("slot 2 (ExtraAction) result", r, 0);
  checkpoint("operation slot 2", registered_expect);
  r = call2("operation slot 3 (QueryState)(object, document with parameter 1019 = 7)",
            (void*)(uintptr_t)ops->QueryState, g.cmd, doc7);
  expect_int("slot 3 (QueryState) result", r, HOSTABI_STATE_ENABLED);
  checkpoint("operation slot 3", registered_expect);
  r = call3("operation slot 4 (ExtraRequest)(object, document, null)", (void*)(uintptr_t)ops->ExtraRequest, g.cmd,
            doc7, NULL);
  expect_int("slot 4 (ExtraRequest) result", r, 0);
  checkpoint("operation slot 4", registered_expect);
  r = call2("operation slot 5 (ExtraCheck)(object, document)", (void*)(uintptr_t)ops->ExtraCheck, g.cmd, doc7);
  expect_int("slot 5 (ExtraCheck) is true", r != 0, 1);
  checkpoint("operation slot 5", registered_expect);
  r = call3("operation slot 7 (ExtraConfirm)(object, document, null)", (void*)(uintptr_t)ops->ExtraConfirm, g.cmd,
            doc7, NULL);
  expect_int("slot 7 (ExtraConfirm) is true", r != 0, 1);
  checkpoint("operation slot 7", registered_expect);
}

/* cell 1 with a null object: does nothing */
static void step_release_null(void) {
  call_release("record cell 1 (release)(null)", g.rec.release, NULL);
  if (g.nlog) {
    print_log();
    fail("release of a null object called the host");
  }
  checkpoint("record cell 1 (release)(null)", registered_expect);
}

/* Counted in the life cycle's own process, which is where the steps run for real. */
static int failed_steps;

/* Runs in the copy only, so the region report is not printed twice. */
static void trial_step(void* step) {
  g.trial = 1;
  ((void (*)(void))step)();
}

/* Tries the step in a copy of the process; on success makes it for real
 * here. Where no copy can be made (Windows) the step runs once, here: a
 * failure then ends the life cycle's child, and its parent reports it. */
static void run_step(const char* name, void (*step)(void)) {
  /* Without process copies a step runs once, and a failure ends the whole life cycle. */
  if (!probe_can_try_in_copy()) {
    step();
    return;
  }
  fflush(stdout);
  ProbeChildEnd end;
  /* The trial runs in a copy, so whatever the module does there, including crashing, leaves this
     process's ledgers untouched. The step is then made for real here, and a failure in that run
     still ends the child. */
  if (!probe_try_in_copy(trial_step, (void*)step, &end)) fail("fork: %s", probe_system_error());
  if (!end.crashed && end.code == 0) {
    step();
    return;
  }
  failed_steps++;
  /* A trial that crashed inside the module leaves the shared flag raised; it is lowered before the
     life cycle goes on. */
  ctx->in_module = 0;
  if (end.crashed) {
    printf("CRASH [%s %s] step \"%s\": %s during %s; last host cell the module entered: %s\n",
           PROBE_ARCH, g.label, name, end.crash, ctx->module_call, ctx->host_call[0] ? ctx->host_call : "(none)");
  } else {
    printf("FAIL [%s %s] step \"%s\" (exit status %d) during %s; last host cell the module entered: %s\n", PROBE_ARCH,
           g.label, name, end.code, ctx->module_call,
           ctx->host_call[0] ? ctx->host_call : "(none)");
  }
  printf("  (the step is skipped in this life cycle; the other steps go on)\n");
}

/* ------------------------------------------------------ the life cycle */

static void run_lifecycle(const char* module_path) {
  /* Unbuffered output, so lines already printed are not lost when the process crashes or exits
     through probe_exit_now. */
  setvbuf(stdout, NULL, _IONBF, 0);
  host_tables();
  host_text(&g.default_text, "");
  host_text(&g.name_text, "Flatten Polygons Probe");
  host_text(&g.empty_text, "");
  /* Host-owned, and passed to the module at action 1 as its own path. */
  HostObj* mp = obj_construct(OBJ_PATH, &g.module_path_obj, 1);
  obj_set_str(mp, g.module_path);
  host_mesh();
  /* docs[0]: parameter 1019 = 7, the mesh active; docs[1..6]: QueryState's
   * cases; docs[7]: no active object; docs[8]: a non-polygon object */
  host_doc(7, 1, &g.mesh);
  /* docs[1] to docs[6] are QueryState's cases, in the order of that step's table. */
  host_doc(7, 1, &g.mesh);
  host_doc(6, 1, &g.mesh);
  host_doc(8, 1, &g.mesh);
  host_doc(0, 1, &g.mesh);
  host_doc(-7, 1, &g.mesh);
  host_doc(7, 0, &g.mesh);
  host_doc(7, 1, NULL);
  host_doc(7, 1, &g.other);

#if defined(PROBE_SKEW_RUNS)
  if (g.skew >= 0) {
    int32_t popped = -1;
    /* The witness checks that the trampoline really skews the stack before any module call relies
       on it. */
    uint32_t esp = probe_skewed_call((void*)probe_esp_witness, (uint32_t)g.skew, NULL, 0, &popped);
    if ((esp + (uint32_t)g.skew) % 16 != 0 || popped != 0)
      fail("probe: the trampoline does not skew the stack as asked (esp 0x%08x at the call, skew %d)", esp, g.skew);
  }
#endif

  /* Loading must not enter any host cell. Before the first enter_module, host_enter would report
     such a call anyway. */
  g.current = "dlopen";
  char why[512];
  void* lib = probe_library_open(module_path, why, sizeof why);
  if (!lib) fail("dlopen(%s): %s", module_path, why);
  entry = (hostabi_EntryFn)(uintptr_t)probe_library_symbol(lib, HOSTABI_ENTRY_NAME, why, sizeof why);
  if (!entry) fail("dlsym(tarvik_main): %s", why);
  /* The image base of the entry point is what in_module_image compares record cells against. */
  g.module_base = probe_image_base((void*)(uintptr_t)entry);
  if (!g.module_base) fail("dladdr(tarvik_main) failed");
  Expect e = {0, 0, 0, 0};
  if (g.nlog) fail("loading the module called the host");

  /* action 1: the table and the module's path (p2 is not read) */
  expect_int("tarvik_main(1: start) result", call_entry("tarvik_main(1, HostTable, null, path)", 1, &g.table, NULL, &g.module_path_obj), 1);
  /* After action 1 the module holds one PathAlloc block and one constructed path. */
  e.pathblocks = e.paths = 1; /* PluginFolder */
  checkpoint("action 1", e);

  /* messages and the query action that touch nothing */
  void* msg0 = (void*)(uintptr_t)(HOSTABI_64BIT ? (uintptr_t)0xABCD0000u << 16 << 16 : 0);
  void* msg1 = (void*)((uintptr_t)msg0 | 1);
  void* msg2 = (void*)((uintptr_t)msg0 | 2);
  expect_int("tarvik_main(6: message 0) result", call_entry("tarvik_main(6, message 0, null, null)", 6, msg0, NULL, NULL), 1);
  expect_int("host cells called by message 0", g.nlog, 0);
  /* Action 4 must return 3, and message 2 must return -1. Neither changes the ledger. */
  expect_int("tarvik_main(4) result", call_entry("tarvik_main(4, null, null, null)", 4, NULL, NULL, NULL), 3);
  expect_int("tarvik_main(6: message 2) result", call_entry("tarvik_main(6, message 2, null, null)", 6, msg2, NULL, NULL), -1);
  checkpoint("action 4 and messages 0 and 2", e);

  /* message 1: the resource, loaded from the module's folder */
  expect_int("tarvik_main(6: message 1) result", call_entry("tarvik_main(6, message 1, null, null)", 6, msg1, NULL, NULL), 1);
  expect_int("ResourceLoad calls", g.resource_loads, 1);
  /* Message 1 adds a second path block and path, and the resource is held from then on. */
  e.pathblocks = e.paths = 2; /* + loadFolder */
  e.resource = 1;
  checkpoint("message 1", e);

  /* action 2: registration */
  expect_int("tarvik_main(2: register) result", call_entry("tarvik_main(2, null, null, null)", 2, NULL, NULL, NULL), 1);
  expect_int("RegisterPlugin calls", g.register_calls, 1);
  /* The icon must have been freed by the time registration returns. */
  if (g.registered_icon && g.registered_icon->live) fail("the icon bitmap was not freed after RegisterPlugin");
  /* The command object in the copied record is the one zero-filled block the module may keep. It
     is snapshotted now, so every later checkpoint can require it unchanged. */
  g.cmd = g.rec.command;
  e.blocks = 1; /* the command object */
  g.current = "tarvik_main(2, null, null, null)";
  snapshot_command();
  checkpoint("action 2", e);
  hostabi_Command* cmd = g.cmd;
  fprintf(stdout, "  registered: command %p (%zu-byte block), operation table %p\n", (void*)cmd, g.cmd_size,
          (const void*)cmd->ops);

  /* Every step must leave exactly this ledger behind. */
  registered_expect = e;
  run_step("record cell 18: Execute on the two-region mesh", step_execute);
  run_step("record cell 19: QueryState", step_query_state);
  run_step("record cell 20: ExtraCheck", step_extra_check);
  run_step("record cell 22: ExtraText by value", step_extra_text);
  run_step("record cells 23-25: ExtraRequest, ExtraAction, ExtraConfirm", step_cells_23_to_25);
  run_step("operation slot 6: ExtraText by value", step_slot6);
  run_step("slot 1 and cell 18: Execute's early returns", step_execute_early_returns);
  run_step("operation slots 2, 3, 4, 5, 7", step_other_slots);
  run_step("record cell 1: release of a null object", step_release_null);

  /* cell 1: release; the object's block goes back to the host */
  call_release("record cell 1 (release)(command)", g.rec.release, cmd);
  /* The snapshot is dropped before the next checkpoint, because the object's block is now freed
     and check_command_intact must not read it. */
  free(g.cmd_snapshot);
  g.cmd_snapshot = NULL;
  /* Release must return the command object's block through FreeMemory. */
  if (block_find(cmd)) fail("record cell 1 (release): the command object's block %p was not freed", (void*)cmd);
  if (log_count("FreeMemory") < 1) fail("record cell 1 (release): no FreeMemory");
  e.blocks = 0;
  checkpoint("record cell 1 (release)", e);

  /* action 3: resource and folder released */
  expect_int("tarvik_main(3: end) result", call_entry("tarvik_main(3, null, null, null)", 3, NULL, NULL, NULL), 1);
  /* Action 3 must release both folders and the resource, returning the ledger to empty. */
  e.pathblocks = e.paths = 0;
  e.resource = 0;
  checkpoint("action 3", e);

  /* unload: the exit routine finds nothing left */
  enter_module("dlclose (the module's exit routine)");
  /* The module's exit routine runs inside a module call, so any host cell it enters is logged and
     the non-empty log fails the run. */
  if (!probe_library_close(lib, why, sizeof why)) fail("dlclose: %s", why);
  leave_module();
  if (g.nlog) {
    print_log();
    fail("unloading after action 3 called the host");
  }
  checkpoint("dlclose", e);
  /* Steps that failed were skipped so the rest could run. The life cycle still fails at the end,
     and reported tells the parent the details are already printed. */
  if (failed_steps) {
    ctx->reported = 1;
    g.current = "the life cycle";
    fail("%d step(s) failed, listed above; everything else passed", failed_steps);
  }
}

/* ------------------------------------------------------------ the parent */

typedef struct Run {
  const char* label;
  int skew;
} Run;

/* A run's position in this table is the index passed to the child, and also the order of the runs
   in main. */
static const Run runs[] = {{"C calls", -1}, {"skew 0", 0}, {"skew 4", 4}, {"skew 8", 8}, {"skew 12", 12}};

/* A life cycle's child: runs[index]'s whole life cycle. */
static void child_life_cycle(int index) {
  /* A child only needs its label and skew; the module path is already in g. */
  g.label = runs[index].label;
  g.skew = runs[index].skew;
  run_lifecycle(g.module_path);
}

/* The shared context is cleared before each run, so a report never mixes in state left by the run
   before. */
static int run_child(int index, int argc, char** argv) {
  const Run run = runs[index];
  memset(ctx, 0, sizeof *ctx);
  snprintf(ctx->run, sizeof ctx->run, "%s", run.label);
  fflush(stdout);
  ProbeChildEnd end;
  if (!probe_run_child(index, child_life_cycle, argc, argv, &end)) {
    fprintf(stdout, "fork: %s\n", probe_system_error());
    return 1;
  }
  if (!end.crashed && end.code == 0) {
    printf("PASS [%s %s] the whole life cycle\n", PROBE_ARCH, run.label);
    return 0;
  }
  if (end.crashed) {
    /* The note is added only for an access crash inside an Execute call while the points were
       read-only, the case where a write to the points outside the undo step would trap. */
    printf("CRASH [%s %s] %s during %s; last host cell the module entered: %s%s\n", PROBE_ARCH,
           run.label, end.crash, ctx->module_call[0] ? ctx->module_call : "(before any call)",
           ctx->host_call[0] ? ctx->host_call : "(none)",
           ctx->in_module && !ctx->points_writable && end.access_fault && strstr(ctx->module_call, "xecute")
               ? " (note: the mesh's points are read-only outside UndoAdd..UndoEnd; a write there also faults)"
               : "");
  } else if (ctx->reported) {
    printf("FAIL [%s %s] see the failed steps above\n", PROBE_ARCH, run.label);
  } else {
    printf("FAIL [%s %s] exit status %d during %s; last host cell the module entered: %s\n", PROBE_ARCH, run.label,
           end.code, ctx->module_call[0] ? ctx->module_call : "(setup)",
           ctx->host_call[0] ? ctx->host_call : "(none)");
  }
  return 1;
}

int main(int argc, char** argv) {
  /* A non-negative result marks this process as a restarted child for one life cycle, which runs
     and returns without the parent's loop. */
  const int child = probe_child_life_cycle(&argc, &argv);
  const char* mode = NULL;
  const char* path = NULL;
  for (int i = 1; i < argc; i++) {
    /* --mode takes the next word. Any other word starting with a dash is a usage error, and the
       last remaining word is the module path. */
    if (strcmp(argv[i], "--mode") == 0 && i + 1 < argc)
      mode = argv[++i];
    else if (argv[i][0] == '-') {
      fprintf(stderr, "Usage: %s [--mode c|skew0|skew4|skew8|skew12] path/to/flatten.so\n", argv[0]);
      return 2;
    } else
      path = argv[i];
  }
  if (!path) {
    fprintf(stderr, "Usage: %s [--mode c|skew0|skew4|skew8|skew12] path/to/flatten.so\n", argv[0]);
    return 2;
  }
  char why[512];
  if (!probe_full_path(path, g.module_path, sizeof g.module_path, why, sizeof why)) {
    fprintf(stdout, "%s: %s\n", path, why);
    return 2;
  }
  /* The module's folder is its full path cut at the last separator. ImageLoad and ResourceLoad
     compare their paths against it. */
  snprintf(g.module_dir, sizeof g.module_dir, "%s", g.module_path);
  *(char*)last_separator(g.module_dir) = 0;
  setvbuf(stdout, NULL, _IONBF, 0);
  /* Allocated before any child starts, so every child and the parent see the same crash context. */
  ctx = (CrashContext*)probe_shared_block(sizeof *ctx);
  if (!ctx) {
    fprintf(stdout, "mmap: %s\n", probe_system_error());
    return 1;
  }
  if (child >= 0) {
    /* An index outside the runs table is a usage error, exit 2. */
    if ((size_t)child >= sizeof runs / sizeof runs[0]) return 2;
    child_life_cycle(child);
    fflush(stdout);
    return 0;
  }

  int failures = 0, ran = 0;
  printf("host probe (%s, pointer %zu bytes): %s\n", PROBE_ARCH, sizeof(void*), g.module_path);
#if !defined(PROBE_SKEW_RUNS)
  printf("note: stack-skew runs are made on the 32-bit Linux variant only (the trampoline is i386 ELF)\n");
#endif
  /* Each selected run is started as a separate child and its failure adds 1. Skewed runs are
     skipped where the trampoline does not exist. */
  for (size_t i = 0; i < sizeof runs / sizeof runs[0]; i++) {
#if !defined(PROBE_SKEW_RUNS)
    if (runs[i].skew >= 0) continue;
#endif
    /* Mode names are "c" for direct calls and "skew" plus the skew for the others, for example
       "skew8". */
    if (mode) {
      char name[16];
      if (runs[i].skew < 0)
        snprintf(name, sizeof name, "c");
      else
        snprintf(name, sizeof name, "skew%d", runs[i].skew);
      if (strcmp(mode, name) != 0) continue;
    }
    ran++;
    failures += run_child((int)i, argc, argv);
  }
  /* A mode that selects no run on this architecture is a usage error, exit 2. */
  if (!ran) {
    fprintf(stderr, "no run matches --mode %s on %s\n", mode ? mode : "", PROBE_ARCH);
    return 2;
  }
  printf("%s: %d of %d runs passed\n", failures ? "FAILED" : "PASSED", ran - failures, ran);
  return failures ? 1 : 0;
}
