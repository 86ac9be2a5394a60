/* host_abi.h: the host's side of the module boundary, in plain C.
 *
 * Written from the host's interface description alone, not from the
 * module's own declarations, so that a host built on it shares no reading
 * with the module. It declares what a C host hands the module (HostTable and the
 * sub-tables the module uses, extension library 1000467) and what it gets
 * back (the entry point, the CommandPluginRecord and the command object's
 * operation table), each cell with the function type a C host calls it
 * through or implements it with.
 *
 * Plain C11, includable from C++ (every name carries the prefix hostabi_ or
 * HOSTABI_, so it can sit beside the module's own declarations in one
 * translation unit). Every cell position is pinned in units of
 * sizeof(void*), so one assert holds in the 64-bit and the 32-bit variant.
 *
 * Calling conventions. Plain functions are tarvik_main, every function of
 * the host's tables and the record's cells; member operations are slots 0
 * to 7 of the command object's operation table, which the host calls as its
 * C++ compiler calls virtual member functions (declared with HOSTABI_MEMBER
 * here). A result returned BY VALUE (the Matrix of ObjectGlobalMatrix, the
 * HostString of record cell 22 and of slot 6) goes to storage the caller
 * provides: its address is a hidden argument and comes back as the result.
 *
 *  Linux x86-64 (System V): arguments in rdi, rsi, rdx, rcx, r8, r9.
 *    Plain: hidden result pointer in rdi, the declared arguments from rsi
 *    on. Member: the object first (rdi); slot 6 has the result pointer in
 *    rdi and the object in rsi. The result pointer is returned in rax.
 *  Linux i386 (System V i386): every argument on the stack, popped by the
 *    caller, the object first for a member. A hidden result pointer is the
 *    first stack slot (ahead of the object for slot 6), popped by the callee
 *    (`ret $4`) and returned in eax.
 *  Linux ARM64 (AAPCS64): arguments in x0 to x7 (the object in x0); the
 *    hidden result pointer in x8, apart from the arguments, for plain
 *    functions and members alike.
 *  Windows x64 (Microsoft x64): arguments in rcx, rdx, r8, r9 with 32 bytes
 *    of shadow space reserved by the caller. Plain: hidden result pointer
 *    first (rcx), the declared arguments from rdx on. Member: the object in
 *    rcx; slot 6 takes the result pointer after it, in rdx. The result
 *    pointer is returned in rax.
 *  Windows x86: plain functions are __cdecl: arguments on the stack, all
 *    popped by the caller, a hidden result pointer included (first stack
 *    slot, the callee ends with a plain `ret`), returned in eax. Member
 *    operations are __thiscall: the object in ecx, the other arguments on
 *    the stack, popped by the callee (slot 6: the result pointer in the
 *    first stack slot, `ret $4`, returned in eax). The host's stack is
 *    aligned to 4 bytes only.
 *
 * So slot 6 has two C shapes: on Linux a function returning the text by
 * value with the object as its only declared argument; on Windows
 * (HOSTABI_TEXT_RESULT_AFTER_THIS) a function taking the object and then
 * the result storage and returning the storage.
 *
 * 32-bit results: a cell whose result is declared int32_t yields only the
 * low 32 bits; the upper half of rax on x86-64 is unspecified and a caller
 * must not read it.
 */
#ifndef HOSTSIM_HOST_ABI_H
#define HOSTSIM_HOST_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define HOSTABI_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define HOSTABI_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#if UINTPTR_MAX > 0xFFFFFFFFu
#define HOSTABI_64BIT 1
#define HOSTABI_SIZE(bytes64, bytes32) (bytes64)
#else
#define HOSTABI_64BIT 0
#define HOSTABI_SIZE(bytes64, bytes32) (bytes32)
#endif

/* The convention of the command object's operations (see above). */
#if defined(_WIN32) && !defined(_WIN64)
#define HOSTABI_MEMBER __attribute__((thiscall))
#else
#define HOSTABI_MEMBER
#endif
#if defined(_WIN32)
#define HOSTABI_TEXT_RESULT_AFTER_THIS 1
#else
#define HOSTABI_TEXT_RESULT_AFTER_THIS 0
#endif

/* Byte position of cell k of a pointer-sized table. */
#define HOSTABI_CELL(k) ((size_t)(k) * sizeof(void*))
/* Pin member m of table type T at cell k. */
#define HOSTABI_PIN(T, m, k) \
  HOSTABI_STATIC_ASSERT(offsetof(T, m) == HOSTABI_CELL(k), #T "." #m " must be cell " #k)
/* Unused cells first..next-1 of a table. */
#define HOSTABI_GAP(first, next) void* gap_##first[(next) - (first)]

/* ------------------------------------------------------------ constants */

#define HOSTABI_INTERFACE_VERSION 11000   /* lowest version the module accepts */
#define HOSTABI_PLUGIN_TYPE_COMMAND 7     /* RegisterPlugin's plug-in type */
#define HOSTABI_COMMAND_ID 1022021        /* the command's id */
#define HOSTABI_COMMAND_NAME_STRING 10000 /* resource string holding the name */
#define HOSTABI_PARAMETER_LIBRARY 1000467 /* extension library: ParameterId */
#define HOSTABI_FIND_PLUGIN_KIND 28       /* second argument of FindPlugin */
#define HOSTABI_STATE_PARAMETER 1019      /* document parameter read by QueryState */
#define HOSTABI_STATE_ENABLED 0x40000000  /* QueryState: command available */
#define HOSTABI_TYPE_POLYGON_OBJECT 5100  /* IsOfType: polygon object */
#define HOSTABI_TAG_POINTS 5600           /* TagData*: the point array */
#define HOSTABI_TAG_POLYGONS 5604         /* TagData*: the polygon array */
#define HOSTABI_UNDO_CHANGE 40            /* UndoAdd: kind of step */
#define HOSTABI_MSG_POINTS_CHANGED 5      /* SendMessage after a run */

/* Entry point actions and results. */
#define HOSTABI_ACTION_START 1   /* p1 HostTable, p3 the module's HostPath; 1, or -3 refused */
#define HOSTABI_ACTION_REGISTER 2 /* 1 registered (or nothing to register), 0 failure */
#define HOSTABI_ACTION_END 3     /* 1 */
#define HOSTABI_ACTION_QUERY 4   /* 3 */
#define HOSTABI_ACTION_MESSAGE 6 /* p1 message id (low 32 bits), p2 data; 1 or -1 */
#define HOSTABI_MESSAGE_LOAD_RESOURCE 1

/* ------------------------------------------------- opaque host storage */
/* Storage that lives in the module's frames and objects; only host calls
 * construct, fill and destruct it. Sizes 64-bit / 32-bit; pointer
 * alignment. */

#define HOSTABI_STRING_SIZE HOSTABI_SIZE(24, 16)
#define HOSTABI_PATH_SIZE HOSTABI_SIZE(48, 28)
#define HOSTABI_VALUE_SIZE HOSTABI_SIZE(16, 8)
#define HOSTABI_PARAMETER_ID_SIZE HOSTABI_SIZE(16, 8)

typedef union hostabi_HostString {
  unsigned char bytes[HOSTABI_STRING_SIZE];
  void* align;
} hostabi_HostString;

typedef union hostabi_HostPath {
  unsigned char bytes[HOSTABI_PATH_SIZE];
  void* align;
} hostabi_HostPath;

/* The module makes a value empty itself: first 32-bit word (kind) and the
 * payload word set to 0. */
typedef union hostabi_HostValue {
  unsigned char bytes[HOSTABI_VALUE_SIZE];
  void* align;
} hostabi_HostValue;

typedef union hostabi_ParameterId {
  unsigned char bytes[HOSTABI_PARAMETER_ID_SIZE];
  void* align;
} hostabi_ParameterId;

HOSTABI_STATIC_ASSERT(sizeof(hostabi_HostString) == HOSTABI_SIZE(24, 16), "HostString size");
HOSTABI_STATIC_ASSERT(sizeof(hostabi_HostPath) == HOSTABI_SIZE(48, 28), "HostPath size");
HOSTABI_STATIC_ASSERT(sizeof(hostabi_HostValue) == HOSTABI_SIZE(16, 8), "HostValue size");
HOSTABI_STATIC_ASSERT(sizeof(hostabi_ParameterId) == HOSTABI_SIZE(16, 8), "ParameterId size");

/* ------------------------------------------------------- plain records */

typedef struct hostabi_Vector {
  float x, y, z;
} hostabi_Vector;

/* A point p maps to offset + p.x axisX + p.y axisY + p.z axisZ. */
typedef struct hostabi_Matrix {
  hostabi_Vector offset, axisX, axisY, axisZ;
} hostabi_Matrix;

/* Four point indices; a triangle has c == d. */
typedef struct hostabi_Polygon {
  int32_t a, b, c, d;
} hostabi_Polygon;

/* The host's neighbour record of one polygon: the module reads only the
 * first four integers (the polygons across its four sides, -1 for none);
 * the host may keep more behind them. */
typedef struct hostabi_PolygonAdjacency {
  int32_t neighbours[4];
} hostabi_PolygonAdjacency;

/* Names one parameter: its number, then two fields the module sets to 0. */
typedef struct hostabi_ParameterLevel {
  int32_t id, type, creator;
} hostabi_ParameterLevel;

HOSTABI_STATIC_ASSERT(sizeof(hostabi_Vector) == 12, "Vector size");
HOSTABI_STATIC_ASSERT(sizeof(hostabi_Matrix) == 48, "Matrix size");
HOSTABI_STATIC_ASSERT(sizeof(hostabi_Polygon) == 16, "Polygon size");
HOSTABI_STATIC_ASSERT(sizeof(hostabi_ParameterLevel) == 12, "ParameterLevel size");

/* Host-owned things held by pointer. */
typedef struct hostabi_Bitmap hostabi_Bitmap;
typedef struct hostabi_Resource hostabi_Resource;
typedef struct hostabi_Document hostabi_Document;
typedef struct hostabi_Object hostabi_Object;
typedef struct hostabi_Selection hostabi_Selection;
typedef struct hostabi_Adjacency hostabi_Adjacency;
typedef struct hostabi_Library hostabi_Library;

/* --------------------------------------------------- host cell types */

/* General (sub-table 1) */
typedef void (*hostabi_FreeMemoryFn)(void* block);
typedef void (*hostabi_CommandPreambleFn)(void);
typedef int32_t (*hostabi_RegisterPluginFn)(int32_t version, int32_t type, int32_t id,
                                            const hostabi_HostString* name, void* record,
                                            int32_t recordSize);
typedef hostabi_Library* (*hostabi_FindPluginFn)(int32_t libraryId, int32_t kind);
typedef int32_t (*hostabi_LibraryTableOfFn)(hostabi_Library* library, int32_t* outA,
                                            int32_t* outB, void** outTable);
typedef void* (*hostabi_AllocMemoryFn)(size_t size, int32_t line, const char* file);
typedef int32_t (*hostabi_SignalChangeFn)(int32_t flags);

/* Text (sub-table 5) */
typedef int32_t (*hostabi_TextHasContentFn)(const hostabi_HostString* text);
typedef void (*hostabi_TextConstructFn)(hostabi_HostString* storage);
typedef void (*hostabi_TextSetAsciiFn)(hostabi_HostString* text, const char* ascii,
                                       int32_t count, int32_t encoding);
typedef void (*hostabi_TextDestructFn)(hostabi_HostString* text);
typedef void (*hostabi_TextCopyFn)(const hostabi_HostString* source,
                                   hostabi_HostString* destination);

/* Image (sub-table 6) */
typedef hostabi_Bitmap* (*hostabi_ImageAllocFn)(void);
typedef void (*hostabi_ImageFreeFn)(hostabi_Bitmap* bitmap);
typedef int32_t (*hostabi_ImageLoadFn)(hostabi_Bitmap* bitmap, const hostabi_HostPath* path,
                                       int32_t frame, int32_t flags);

/* Path (sub-table 9) */
typedef hostabi_HostPath* (*hostabi_PathAllocFn)(void);
typedef void (*hostabi_PathFreeFn)(hostabi_HostPath* path);
typedef void (*hostabi_PathSetTextFn)(hostabi_HostPath* path, const hostabi_HostString* text);
typedef hostabi_HostPath* (*hostabi_PathParentOfFn)(const hostabi_HostPath* path);
typedef void (*hostabi_PathJoinFn)(hostabi_HostPath* path, const hostabi_HostPath* tail);
typedef void (*hostabi_PathConstructFn)(hostabi_HostPath* storage);
typedef void (*hostabi_PathDestructFn)(hostabi_HostPath* path);
typedef void (*hostabi_PathCopyFn)(const hostabi_HostPath* source, hostabi_HostPath* destination);

/* Resource (sub-table 15) */
typedef hostabi_Resource* (*hostabi_ResourceLoadFn)(const hostabi_HostPath* folder);
typedef void (*hostabi_ResourceFreeFn)(hostabi_Resource* resource);
typedef const hostabi_HostString* (*hostabi_ResourceStringFn)(hostabi_Resource* resource,
                                                              int32_t stringId);

/* Geometry (sub-table 18) */
typedef hostabi_Matrix (*hostabi_ObjectGlobalMatrixFn)(hostabi_Object* object);
typedef void* (*hostabi_TagDataWritableFn)(hostabi_Object* object, int32_t tag, int32_t flags);
typedef int32_t (*hostabi_TagDataCountFn)(hostabi_Object* object, int32_t tag);
typedef hostabi_Selection* (*hostabi_PolygonSelectionOfFn)(hostabi_Object* object);
typedef const void* (*hostabi_TagDataReadableFn)(hostabi_Object* object, int32_t tag,
                                                 int32_t flags);

/* Document (sub-table 19) */
typedef hostabi_Object* (*hostabi_ActiveObjectOfFn)(hostabi_Document* document);
typedef int32_t (*hostabi_UndoBeginFn)(hostabi_Document* document);
typedef int32_t (*hostabi_UndoEndFn)(hostabi_Document* document);
typedef int32_t (*hostabi_UndoAddFn)(hostabi_Document* document, int32_t kind,
                                     hostabi_Object* object);

/* Selection (sub-table 23) */
typedef int32_t (*hostabi_SelectionSegmentFn)(hostabi_Selection* selection, int32_t segment,
                                              int32_t* first, int32_t* last);

/* Adjacency (sub-table 30) */
typedef hostabi_Adjacency* (*hostabi_AdjacencyBuildFn)(int32_t pointCount,
                                                       const hostabi_Polygon* polygons,
                                                       int32_t polygonCount,
                                                       hostabi_Selection* selection);
typedef void (*hostabi_AdjacencyFreeFn)(hostabi_Adjacency* adjacency);
typedef const hostabi_PolygonAdjacency* (*hostabi_AdjacencyPolygonInfoFn)(
    hostabi_Adjacency* adjacency, int32_t polygon);

/* Value (sub-table 38) */
typedef void (*hostabi_ValueClearFn)(hostabi_HostValue* value);
typedef int32_t (*hostabi_ValueAsIntegerFn)(const hostabi_HostValue* value);

/* Node (sub-table 39) */
typedef int32_t (*hostabi_IsOfTypeFn)(hostabi_Object* object, int32_t type);
typedef int32_t (*hostabi_SendMessageFn)(hostabi_Object* object, int32_t message, void* data);
typedef int32_t (*hostabi_GetParameterFn)(void* node, const hostabi_ParameterId* id,
                                          hostabi_HostValue* out, int32_t flags);

/* ----------------------------------------------------------- sub-tables */

/* Sub-table 1. */
typedef struct hostabi_GeneralTable {
  HOSTABI_GAP(0, 1);
  /* 1: return a block from AllocMemory/AllocMemoryUncleared; never null. */
  hostabi_FreeMemoryFn FreeMemory;
  HOSTABI_GAP(2, 28);
  /* 28: called first in every Execute; nothing relied on. */
  hostabi_CommandPreambleFn CommandPreamble;
  HOSTABI_GAP(29, 59);
  /* 59: (11000, 7, 1022021, name, record, 384/192). The record and the name
   * are valid during the call only; the host copies what it keeps. Non-zero:
   * registered. */
  hostabi_RegisterPluginFn RegisterPlugin;
  HOSTABI_GAP(60, 75);
  /* 75: (1000467, 28): the extension library's handle, or null. */
  hostabi_FindPluginFn FindPlugin;
  HOSTABI_GAP(76, 81);
  /* 81: (handle, out int, out int, out table): non-zero when *outTable holds
   * the library's LibraryTable (host-owned, lives as long as the host). */
  hostabi_LibraryTableOfFn LibraryTableOf;
  /* 82: (size >= 1, 0, null): a zero-filled block, or null. */
  hostabi_AllocMemoryFn AllocMemory;
  HOSTABI_GAP(83, 101);
  /* 101: (0): once per run, after UndoEnd; nothing relied on. */
  hostabi_SignalChangeFn SignalChange;
  HOSTABI_GAP(102, 126);
  /* 126: (size, 0, null): a block with unspecified contents, or null. */
  hostabi_AllocMemoryFn AllocMemoryUncleared;
  HOSTABI_GAP(127, 128);
} hostabi_GeneralTable;
HOSTABI_PIN(hostabi_GeneralTable, FreeMemory, 1);
HOSTABI_PIN(hostabi_GeneralTable, CommandPreamble, 28);
HOSTABI_PIN(hostabi_GeneralTable, RegisterPlugin, 59);
HOSTABI_PIN(hostabi_GeneralTable, FindPlugin, 75);
HOSTABI_PIN(hostabi_GeneralTable, LibraryTableOf, 81);
HOSTABI_PIN(hostabi_GeneralTable, AllocMemory, 82);
HOSTABI_PIN(hostabi_GeneralTable, SignalChange, 101);
HOSTABI_PIN(hostabi_GeneralTable, AllocMemoryUncleared, 126);

/* Sub-table 5. */
typedef struct hostabi_TextTable {
  /* 0: DATA, not a function: a host-owned HostString, never null; read and
   * copied, never changed or destructed. */
  const hostabi_HostString* DefaultText;
  HOSTABI_GAP(1, 6);
  /* 6: non-zero when the text is not empty. */
  hostabi_TextHasContentFn TextHasContent;
  HOSTABI_GAP(7, 24);
  /* 24: construct an empty text in the given storage. */
  hostabi_TextConstructFn TextConstruct;
  /* 25: (text, zero-terminated ASCII, -1, 0): the text holds it. */
  hostabi_TextSetAsciiFn TextSetAscii;
  HOSTABI_GAP(26, 27);
  /* 27: release a constructed text's content (storage stays the caller's). */
  hostabi_TextDestructFn TextDestruct;
  /* 28: (source, destination): destination holds a copy of source. */
  hostabi_TextCopyFn TextCopy;
} hostabi_TextTable;
HOSTABI_PIN(hostabi_TextTable, DefaultText, 0);
HOSTABI_PIN(hostabi_TextTable, TextHasContent, 6);
HOSTABI_PIN(hostabi_TextTable, TextConstruct, 24);
HOSTABI_PIN(hostabi_TextTable, TextSetAscii, 25);
HOSTABI_PIN(hostabi_TextTable, TextDestruct, 27);
HOSTABI_PIN(hostabi_TextTable, TextCopy, 28);

/* Sub-table 6. */
typedef struct hostabi_ImageTable {
  /* 0: a new empty bitmap (host-owned until ImageFree), or null. */
  hostabi_ImageAllocFn ImageAlloc;
  /* 1: release a bitmap; null is accepted and ignored. */
  hostabi_ImageFreeFn ImageFree;
  HOSTABI_GAP(2, 8);
  /* 8: (bitmap, path, -1, 0): exactly 1 when the file was read. */
  hostabi_ImageLoadFn ImageLoad;
} hostabi_ImageTable;
HOSTABI_PIN(hostabi_ImageTable, ImageAlloc, 0);
HOSTABI_PIN(hostabi_ImageTable, ImageFree, 1);
HOSTABI_PIN(hostabi_ImageTable, ImageLoad, 8);

/* Sub-table 9. */
typedef struct hostabi_PathTable {
  HOSTABI_GAP(0, 1);
  /* 1: unconstructed storage for one HostPath, or null; the caller
   * constructs it with PathConstruct. */
  hostabi_PathAllocFn PathAlloc;
  HOSTABI_GAP(2, 3);
  /* 3: release storage from PathAlloc or PathParentOf. */
  hostabi_PathFreeFn PathFree;
  HOSTABI_GAP(4, 7);
  /* 7: (path, text): path set from the text. */
  hostabi_PathSetTextFn PathSetText;
  /* 8: a new host-allocated path naming the folder holding the path, or
   * null; released with PathFree alone. */
  hostabi_PathParentOfFn PathParentOf;
  HOSTABI_GAP(9, 16);
  /* 16: (path, tail): the tail appended as further components. */
  hostabi_PathJoinFn PathJoin;
  /* 17: construct an empty path in the given storage. */
  hostabi_PathConstructFn PathConstruct;
  /* 18: release a constructed path's content. */
  hostabi_PathDestructFn PathDestruct;
  /* 19: (source, destination): destination holds a copy. */
  hostabi_PathCopyFn PathCopy;
} hostabi_PathTable;
HOSTABI_PIN(hostabi_PathTable, PathAlloc, 1);
HOSTABI_PIN(hostabi_PathTable, PathFree, 3);
HOSTABI_PIN(hostabi_PathTable, PathSetText, 7);
HOSTABI_PIN(hostabi_PathTable, PathParentOf, 8);
HOSTABI_PIN(hostabi_PathTable, PathJoin, 16);
HOSTABI_PIN(hostabi_PathTable, PathConstruct, 17);
HOSTABI_PIN(hostabi_PathTable, PathDestruct, 18);
HOSTABI_PIN(hostabi_PathTable, PathCopy, 19);

/* Sub-table 15. */
typedef struct hostabi_ResourceTable {
  /* 0: (folder): a resource handle (owned by the caller until
   * ResourceFree), or null. */
  hostabi_ResourceLoadFn ResourceLoad;
  /* 1: release a resource; never null. */
  hostabi_ResourceFreeFn ResourceFree;
  HOSTABI_GAP(2, 4);
  /* 4: (handle, id): host-owned text, never null; the caller copies it. */
  hostabi_ResourceStringFn ResourceString;
} hostabi_ResourceTable;
HOSTABI_PIN(hostabi_ResourceTable, ResourceLoad, 0);
HOSTABI_PIN(hostabi_ResourceTable, ResourceFree, 1);
HOSTABI_PIN(hostabi_ResourceTable, ResourceString, 4);

/* Sub-table 18. */
typedef struct hostabi_GeometryTable {
  HOSTABI_GAP(0, 18);
  /* 18: the object's global matrix, returned BY VALUE (hidden result
   * pointer first). */
  hostabi_ObjectGlobalMatrixFn ObjectGlobalMatrix;
  HOSTABI_GAP(19, 31);
  /* 31: (object, 5600, 0): the object's own writable point array. */
  hostabi_TagDataWritableFn TagDataWritable;
  /* 32: (object, 5604 or 5600): number of polygons or points. */
  hostabi_TagDataCountFn TagDataCount;
  HOSTABI_GAP(33, 72);
  /* 72: the object's polygon selection (host-owned). */
  hostabi_PolygonSelectionOfFn PolygonSelectionOf;
  HOSTABI_GAP(73, 166);
  /* 166: (object, 5604, 0): the read-only polygon array. */
  hostabi_TagDataReadableFn TagDataReadable;
} hostabi_GeometryTable;
HOSTABI_PIN(hostabi_GeometryTable, ObjectGlobalMatrix, 18);
HOSTABI_PIN(hostabi_GeometryTable, TagDataWritable, 31);
HOSTABI_PIN(hostabi_GeometryTable, TagDataCount, 32);
HOSTABI_PIN(hostabi_GeometryTable, PolygonSelectionOf, 72);
HOSTABI_PIN(hostabi_GeometryTable, TagDataReadable, 166);

/* Sub-table 19. */
typedef struct hostabi_DocumentTable {
  HOSTABI_GAP(0, 15);
  /* 15: the document's active object, or null. */
  hostabi_ActiveObjectOfFn ActiveObjectOf;
  HOSTABI_GAP(16, 25);
  /* 25: open an undo step; result not used. */
  hostabi_UndoBeginFn UndoBegin;
  /* 26: close the undo step; result not used. */
  hostabi_UndoEndFn UndoEnd;
  /* 27: (document, 40, object): record the object before any change. */
  hostabi_UndoAddFn UndoAdd;
} hostabi_DocumentTable;
HOSTABI_PIN(hostabi_DocumentTable, ActiveObjectOf, 15);
HOSTABI_PIN(hostabi_DocumentTable, UndoBegin, 25);
HOSTABI_PIN(hostabi_DocumentTable, UndoEnd, 26);
HOSTABI_PIN(hostabi_DocumentTable, UndoAdd, 27);

/* Sub-table 23. */
typedef struct hostabi_SelectionTable {
  HOSTABI_GAP(0, 11);
  /* 11: (selection, n from 0, out first, out last): non-zero while segment
   * n exists; it covers first..last inclusive. */
  hostabi_SelectionSegmentFn SelectionSegment;
} hostabi_SelectionTable;
HOSTABI_PIN(hostabi_SelectionTable, SelectionSegment, 11);

/* Sub-table 30. */
typedef struct hostabi_AdjacencyTable {
  /* 0: (pointCount, polygons, polygonCount, selection): a neighbour table
   * linking only selected polygons, or null. */
  hostabi_AdjacencyBuildFn AdjacencyBuild;
  /* 1: release a table; null accepted. */
  hostabi_AdjacencyFreeFn AdjacencyFree;
  HOSTABI_GAP(2, 5);
  /* 5: (table, polygon): the polygon's record, valid until the table is
   * freed. */
  hostabi_AdjacencyPolygonInfoFn AdjacencyPolygonInfo;
} hostabi_AdjacencyTable;
HOSTABI_PIN(hostabi_AdjacencyTable, AdjacencyBuild, 0);
HOSTABI_PIN(hostabi_AdjacencyTable, AdjacencyFree, 1);
HOSTABI_PIN(hostabi_AdjacencyTable, AdjacencyPolygonInfo, 5);

/* Sub-table 38. */
typedef struct hostabi_ValueTable {
  /* 0: release a value's content (also an empty one). */
  hostabi_ValueClearFn ValueClear;
  HOSTABI_GAP(1, 14);
  /* 14: the value as a 32-bit integer. */
  hostabi_ValueAsIntegerFn ValueAsInteger;
} hostabi_ValueTable;
HOSTABI_PIN(hostabi_ValueTable, ValueClear, 0);
HOSTABI_PIN(hostabi_ValueTable, ValueAsInteger, 14);

/* Sub-table 39. */
typedef struct hostabi_NodeTable {
  HOSTABI_GAP(0, 3);
  /* 3: (object, 5100): non-zero for a polygon object. */
  hostabi_IsOfTypeFn IsOfType;
  /* 4: (object, 5, null): the object's points changed; result not used. */
  hostabi_SendMessageFn SendMessage;
  HOSTABI_GAP(5, 7);
  /* 7: (node, id, out value, 0): non-zero when the value was read. */
  hostabi_GetParameterFn GetParameter;
} hostabi_NodeTable;
HOSTABI_PIN(hostabi_NodeTable, IsOfType, 3);
HOSTABI_PIN(hostabi_NodeTable, SendMessage, 4);
HOSTABI_PIN(hostabi_NodeTable, GetParameter, 7);

/* ------------------------------------------------------------ HostTable */
/* Handed over with HOSTABI_ACTION_START and kept for the module's life. Cell 0 holds
 * the interface version, a 32-bit integer in a pointer-sized cell (the rest
 * of the cell is padding); cell k a pointer to sub-table k. */
typedef struct hostabi_HostTable {
  int32_t version;
  hostabi_GeneralTable* general;     /* 1 */
  HOSTABI_GAP(2, 5);
  hostabi_TextTable* text;           /* 5 */
  hostabi_ImageTable* image;         /* 6 */
  HOSTABI_GAP(7, 9);
  hostabi_PathTable* path;           /* 9 */
  HOSTABI_GAP(10, 15);
  hostabi_ResourceTable* resource;   /* 15 */
  HOSTABI_GAP(16, 18);
  hostabi_GeometryTable* geometry;   /* 18 */
  hostabi_DocumentTable* document;   /* 19 */
  HOSTABI_GAP(20, 23);
  hostabi_SelectionTable* selection; /* 23 */
  HOSTABI_GAP(24, 30);
  hostabi_AdjacencyTable* adjacency; /* 30 */
  HOSTABI_GAP(31, 38);
  hostabi_ValueTable* value;         /* 38 */
  hostabi_NodeTable* node;           /* 39 */
  HOSTABI_GAP(40, 48);
} hostabi_HostTable;
HOSTABI_PIN(hostabi_HostTable, version, 0);
HOSTABI_PIN(hostabi_HostTable, general, 1);
HOSTABI_PIN(hostabi_HostTable, text, 5);
HOSTABI_PIN(hostabi_HostTable, image, 6);
HOSTABI_PIN(hostabi_HostTable, path, 9);
HOSTABI_PIN(hostabi_HostTable, resource, 15);
HOSTABI_PIN(hostabi_HostTable, geometry, 18);
HOSTABI_PIN(hostabi_HostTable, document, 19);
HOSTABI_PIN(hostabi_HostTable, selection, 23);
HOSTABI_PIN(hostabi_HostTable, adjacency, 30);
HOSTABI_PIN(hostabi_HostTable, value, 38);
HOSTABI_PIN(hostabi_HostTable, node, 39);

/* ------------------------------------------- extension library 1000467 */
/* Two 32-bit integers (the first unread, the second the table's declared
 * size in bytes), then function cells: cell n at byte 8 + n*sizeof(void*).
 * Any cell may be null; the module skips a cell whose byte position exceeds
 * the declared size. */

typedef void (*hostabi_ParameterIdConstructFn)(hostabi_ParameterId* storage);
typedef void (*hostabi_ParameterIdDestructFn)(hostabi_ParameterId* id);
typedef void (*hostabi_ParameterIdSetLevelFn)(hostabi_ParameterId* id,
                                              const hostabi_ParameterLevel* level);

#define HOSTABI_LIBRARY_CELL(n) (8 + (size_t)(n) * sizeof(void*))

typedef struct hostabi_ParameterLibraryTable {
  int32_t header;
  int32_t declaredSize;
  HOSTABI_GAP(0, 21);
  /* 21: construct an empty ParameterId in the given storage. */
  hostabi_ParameterIdConstructFn ParameterIdConstruct;
  /* 22: release a constructed ParameterId's content. */
  hostabi_ParameterIdDestructFn ParameterIdDestruct;
  /* 23: (id, level): the id names the parameter the level gives. The level
   * is the caller's, valid during the call. */
  hostabi_ParameterIdSetLevelFn ParameterIdSetLevel;
} hostabi_ParameterLibraryTable;
HOSTABI_STATIC_ASSERT(offsetof(hostabi_ParameterLibraryTable, declaredSize) == 4,
                      "LibraryTable: second integer at byte 4");
HOSTABI_STATIC_ASSERT(offsetof(hostabi_ParameterLibraryTable, ParameterIdConstruct) ==
                          HOSTABI_LIBRARY_CELL(21), "ParameterIdConstruct at 176/92");
HOSTABI_STATIC_ASSERT(offsetof(hostabi_ParameterLibraryTable, ParameterIdDestruct) ==
                          HOSTABI_LIBRARY_CELL(22), "ParameterIdDestruct at 184/96");
HOSTABI_STATIC_ASSERT(offsetof(hostabi_ParameterLibraryTable, ParameterIdSetLevel) ==
                          HOSTABI_LIBRARY_CELL(23), "ParameterIdSetLevel at 192/100");
HOSTABI_STATIC_ASSERT(HOSTABI_LIBRARY_CELL(23) == HOSTABI_SIZE(192, 100), "library cell 23");

/* ----------------------------------------------- the command object */
/* The object the module registers. Its first pointer-sized word points to
 * its operation table; the host calls the operations as member functions
 * (HOSTABI_MEMBER), the object as `this`: the first argument, on Linux after
 * the hidden result pointer of slot 6. */

typedef struct hostabi_CommandOps hostabi_CommandOps;
typedef struct hostabi_Command {
  const hostabi_CommandOps* ops;
} hostabi_Command;

/* Slot 6 as the host calls it: the text goes to the caller's result storage,
 * which travels ahead of the object on Linux and after it on Windows. */
#if HOSTABI_TEXT_RESULT_AFTER_THIS
typedef hostabi_HostString* (HOSTABI_MEMBER *hostabi_ExtraTextOpFn)(hostabi_Command* self,
                                                                    hostabi_HostString* result);
#else
typedef hostabi_HostString (*hostabi_ExtraTextOpFn)(hostabi_Command* self);
#endif

struct hostabi_CommandOps {
  /* 0: destroying operation: destructs the object; flag bit 0 set: then
   * frees its block. Returns the object. */
  hostabi_Command* (HOSTABI_MEMBER *Destroy)(hostabi_Command* self, int32_t flags);
  /* 1: Execute(document): 32-bit boolean. */
  int32_t (HOSTABI_MEMBER *Execute)(hostabi_Command* self, hostabi_Document* document);
  /* 2: ExtraAction(two host arguments, ignored): false. */
  int32_t (HOSTABI_MEMBER *ExtraAction)(hostabi_Command* self, void* a, void* b);
  /* 3: QueryState(document): 0x40000000 when parameter 1019 is 7, else 0. */
  int32_t (HOSTABI_MEMBER *QueryState)(hostabi_Command* self, hostabi_Document* document);
  /* 4: ExtraRequest(two host arguments, ignored): 0. */
  int32_t (HOSTABI_MEMBER *ExtraRequest)(hostabi_Command* self, void* a, void* b);
  /* 5: ExtraCheck(one host argument, ignored): true. */
  int32_t (HOSTABI_MEMBER *ExtraCheck)(hostabi_Command* self, void* a);
  /* 6: ExtraText(): an empty text BY VALUE, constructed with TextConstruct in
   * the storage the caller provides (Linux: hidden first argument, the
   * object second; Windows: the object, then the storage, which is
   * returned); the caller destructs it. */
  hostabi_ExtraTextOpFn ExtraText;
  /* 7: ExtraConfirm(two host arguments, ignored): true. */
  int32_t (HOSTABI_MEMBER *ExtraConfirm)(hostabi_Command* self, void* a, void* b);
};
HOSTABI_PIN(hostabi_CommandOps, Destroy, 0);
HOSTABI_PIN(hostabi_CommandOps, Execute, 1);
HOSTABI_PIN(hostabi_CommandOps, ExtraAction, 2);
HOSTABI_PIN(hostabi_CommandOps, QueryState, 3);
HOSTABI_PIN(hostabi_CommandOps, ExtraRequest, 4);
HOSTABI_PIN(hostabi_CommandOps, ExtraCheck, 5);
HOSTABI_PIN(hostabi_CommandOps, ExtraText, 6);
HOSTABI_PIN(hostabi_CommandOps, ExtraConfirm, 7);

/* ------------------------------------------------ CommandPluginRecord */
/* 48 pointer-sized cells (384 / 192 bytes) handed to RegisterPlugin; valid
 * during that call only, so the host copies it. Forwarders are plain C
 * functions taking the command object first (cell 22: after the hidden
 * result pointer, on every platform). Unlisted cells are zero. */

typedef void (*hostabi_ReleaseFn)(hostabi_Command* command);
typedef int32_t (*hostabi_ExecuteFn)(hostabi_Command* command, hostabi_Document* document);
typedef int32_t (*hostabi_QueryStateFn)(hostabi_Command* command, hostabi_Document* document);
typedef int32_t (*hostabi_ExtraCheckFn)(hostabi_Command* command, void* a);
typedef hostabi_HostString (*hostabi_ExtraTextFn)(hostabi_Command* command);
typedef int32_t (*hostabi_ExtraRequestFn)(hostabi_Command* command, void* a, void* b);
typedef int32_t (*hostabi_ExtraActionFn)(hostabi_Command* command, void* a, void* b);
typedef int32_t (*hostabi_ExtraConfirmFn)(hostabi_Command* command, void* a, void* b);

typedef struct hostabi_CommandPluginRecord {
  /* 0: info, a 32-bit integer (0 for this command). */
  int32_t info;
  /* 1: release: destroys the command (slot 0 with flag 1); null ignored. */
  hostabi_ReleaseFn release;
  HOSTABI_GAP(2, 8);
  /* 8: the command object; the host owns it after registration. */
  hostabi_Command* command;
  HOSTABI_GAP(9, 16);
  /* 16: help text, valid during RegisterPlugin only. */
  const hostabi_HostString* help;
  /* 17: icon bitmap or null, valid during RegisterPlugin only. */
  hostabi_Bitmap* icon;
  /* 18: Execute(command, document): 32-bit boolean. */
  hostabi_ExecuteFn execute;
  /* 19: QueryState(command, document): 32-bit state. */
  hostabi_QueryStateFn queryState;
  /* 20: ExtraCheck(command, arg): true. */
  hostabi_ExtraCheckFn extraCheck;
  /* 21: null. */
  void* cell21;
  /* 22: ExtraText(command): an empty text BY VALUE, constructed in the
   * caller's result storage (hidden first argument); caller destructs. */
  hostabi_ExtraTextFn extraText;
  /* 23: ExtraRequest(command, a, b): 0. */
  hostabi_ExtraRequestFn extraRequest;
  /* 24: ExtraAction(command, a, b): false. */
  hostabi_ExtraActionFn extraAction;
  /* 25: ExtraConfirm(command, a, b): true. */
  hostabi_ExtraConfirmFn extraConfirm;
  HOSTABI_GAP(26, 48);
} hostabi_CommandPluginRecord;
HOSTABI_PIN(hostabi_CommandPluginRecord, info, 0);
HOSTABI_PIN(hostabi_CommandPluginRecord, release, 1);
HOSTABI_PIN(hostabi_CommandPluginRecord, command, 8);
HOSTABI_PIN(hostabi_CommandPluginRecord, help, 16);
HOSTABI_PIN(hostabi_CommandPluginRecord, icon, 17);
HOSTABI_PIN(hostabi_CommandPluginRecord, execute, 18);
HOSTABI_PIN(hostabi_CommandPluginRecord, queryState, 19);
HOSTABI_PIN(hostabi_CommandPluginRecord, extraCheck, 20);
HOSTABI_PIN(hostabi_CommandPluginRecord, cell21, 21);
HOSTABI_PIN(hostabi_CommandPluginRecord, extraText, 22);
HOSTABI_PIN(hostabi_CommandPluginRecord, extraRequest, 23);
HOSTABI_PIN(hostabi_CommandPluginRecord, extraAction, 24);
HOSTABI_PIN(hostabi_CommandPluginRecord, extraConfirm, 25);
HOSTABI_STATIC_ASSERT(sizeof(hostabi_CommandPluginRecord) == HOSTABI_SIZE(384, 192),
                      "CommandPluginRecord is 48 cells");

/* ---------------------------------------------------------- entry point */
/* int32_t tarvik_main(int32_t action, void* p1, void* p2, void* p3);
 * the module's only export, looked up by name. */
#define HOSTABI_ENTRY_NAME "tarvik_main"
typedef int32_t (*hostabi_EntryFn)(int32_t action, void* p1, void* p2, void* p3);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* HOSTSIM_HOST_ABI_H */
