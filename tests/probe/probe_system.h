/* probe_system.h: the probe's operating-system calls, for POSIX and
 * Windows (probe_system.c). host_probe.c itself is portable C: everything
 * here is what a host does differently on each system. */
#ifndef PROBE_SYSTEM_H
#define PROBE_SYSTEM_H

#include <stddef.h>

/* The separator the probe's host writes into paths, and whether a
 * character separates a path's components. */
#if defined(_WIN32)
#define PROBE_PATH_SEPARATOR '\\'
#else
#define PROBE_PATH_SEPARATOR '/'
#endif
int probe_is_separator(char c);

/* The printf flavour the probe's messages are checked against: the C99 one
 * of mingw-w64's own stdio on Windows (__USE_MINGW_ANSI_STDIO). */
#if defined(_WIN32)
#define PROBE_PRINTF_FORMAT gnu_printf
#else
#define PROBE_PRINTF_FORMAT printf
#endif
/* The complete path of an existing file, in out; 0 with a reason in why
 * when there is none. */
int probe_full_path(const char* path, char* out, size_t size, char* why, size_t why_size);

/* The module: loaded with every reference bound and its symbols kept to
 * itself; each returns 0/null with a reason in why on failure. */
void* probe_library_open(const char* path, char* why, size_t why_size);
void* probe_library_symbol(void* library, const char* name, char* why, size_t why_size);
int probe_library_close(void* library, char* why, size_t why_size);
/* The start of the loaded image holding the code at address, or null. */
void* probe_image_base(const void* address);

/* Whole pages, read-write; the size mapped in *mapped. Null on failure. */
void* probe_pages(size_t bytes, size_t* mapped);
/* Makes pages read-only or read-write again; 0 on success. */
int probe_pages_protect(void* pages, size_t size, int writable);
/* Ends the process at once with code: no exit routines run, neither the
 * probe's nor the loaded module's (_exit; TerminateProcess on Windows, where
 * exit would also detach the module and run its exit routine). */
void probe_exit_now(int code) __attribute__((noreturn));

/* The reason the last call above failed. */
const char* probe_system_error(void);

/* A zeroed block the parent and its children all see. In a child started
 * by probe_run_child on Windows it is the parent's block. */
void* probe_shared_block(size_t bytes);

/* How a child ended: exited with code, or crashed (crash describes the
 * signal or exception, access_fault tells a memory access fault). */
typedef struct ProbeChildEnd {
  int crashed;
  int code;
  int access_fault;
  char crash[96];
} ProbeChildEnd;

/* Whether a step can be tried in a copy of the running process first
 * (fork): not on Windows, where a step runs once, in the life cycle's own
 * child. */
int probe_can_try_in_copy(void);
/* Runs body(argument) in a copy of this process (fork) and waits for it;
 * 0 when it ran, with *end filled. */
int probe_try_in_copy(void (*body)(void*), void* argument, ProbeChildEnd* end);

/* Runs life cycle number index in a child and waits for it; 0 when it ran,
 * with *end filled. POSIX: a forked child calls body(index). Windows: the
 * program starts again with the arguments it was given, preceded by
 * "--life-cycle <index> <shared block>"; probe_child_life_cycle finds them
 * there. */
int probe_run_child(int index, void (*body)(int), int argc, char** argv, ProbeChildEnd* end);
/* In main, before anything else: the life cycle a child is to run (>= 0),
 * taking its arguments out of argc/argv, or -1 in the parent. */
int probe_child_life_cycle(int* argc, char*** argv);

#endif
