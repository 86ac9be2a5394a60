/* probe_system.c: the probe's operating-system calls (probe_system.h). */
#if !defined(_WIN32)
#define _GNU_SOURCE
#endif
#include "probe_system.h"

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if !defined(_WIN32)
/* ------------------------------------------------------------- POSIX */

#include <dlfcn.h>
#include <limits.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

int probe_is_separator(char c) { return c == '/'; }

int probe_full_path(const char* path, char* out, size_t size, char* why, size_t why_size) {
  char full[PATH_MAX];
  if (!realpath(path, full)) {
    snprintf(why, why_size, "%s", strerror(errno));
    return 0;
  }
  snprintf(out, size, "%s", full);
  return 1;
}

void* probe_library_open(const char* path, char* why, size_t why_size) {
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!library) snprintf(why, why_size, "%s", dlerror());
  return library;
}

void* probe_library_symbol(void* library, const char* name, char* why, size_t why_size) {
  void* symbol = dlsym(library, name);
  if (!symbol) snprintf(why, why_size, "%s", dlerror());
  return symbol;
}

int probe_library_close(void* library, char* why, size_t why_size) {
  if (dlclose(library) == 0) return 1;
  snprintf(why, why_size, "%s", dlerror());
  return 0;
}

void* probe_image_base(const void* address) {
  Dl_info info;
  if (!dladdr(address, &info)) return NULL;
  return info.dli_fbase;
}

void* probe_pages(size_t bytes, size_t* mapped) {
  size_t page = (size_t)sysconf(_SC_PAGESIZE);
  *mapped = (bytes + page - 1) / page * page;
  void* p = mmap(NULL, *mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? NULL : p;
}

int probe_pages_protect(void* pages, size_t size, int writable) {
  return mprotect(pages, size, writable ? PROT_READ | PROT_WRITE : PROT_READ);
}

const char* probe_system_error(void) { return strerror(errno); }

void probe_exit_now(int code) { _exit(code); }

void* probe_shared_block(size_t bytes) {
  void* p = mmap(NULL, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? NULL : p;
}

static void wait_for(pid_t pid, ProbeChildEnd* end) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  memset(end, 0, sizeof *end);
  if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    end->crashed = 1;
    end->code = sig;
    end->access_fault = sig == SIGSEGV;
    snprintf(end->crash, sizeof end->crash, "signal %d (%s)", sig, strsignal(sig));
  } else {
    end->code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
}

int probe_can_try_in_copy(void) { return 1; }

int probe_try_in_copy(void (*body)(void*), void* argument, ProbeChildEnd* end) {
  fflush(stdout);
  pid_t pid = fork();
  if (pid < 0) return 0;
  if (pid == 0) {
    body(argument);
    fflush(stdout);
    _exit(0);
  }
  wait_for(pid, end);
  return 1;
}

int probe_run_child(int index, void (*body)(int), int argc, char** argv, ProbeChildEnd* end) {
  (void)argc;
  (void)argv;
  fflush(stdout);
  pid_t pid = fork();
  if (pid < 0) return 0;
  if (pid == 0) {
    body(index);
    fflush(stdout);
    _exit(0);
  }
  wait_for(pid, end);
  return 1;
}

int probe_child_life_cycle(int* argc, char*** argv) {
  (void)argc;
  (void)argv;
  return -1;
}

#else
/* ----------------------------------------------------------- Windows */

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

static char last_error[160];
static HANDLE shared_mapping;  /* the parent's block, handed to children */
static void* inherited_block;  /* in a child: the parent's block, mapped */

static const char* error_text(DWORD code) {
  char message[120] = "";
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, code, 0, message,
                 sizeof message, NULL);
  size_t n = strlen(message);
  while (n && (message[n - 1] == '\n' || message[n - 1] == '\r' || message[n - 1] == ' ')) message[--n] = 0;
  snprintf(last_error, sizeof last_error, "error %lu%s%s%s", (unsigned long)code, n ? " (" : "", message,
           n ? ")" : "");
  return last_error;
}

/* Paths are handed over in UTF-8 and given to the system in UTF-16. */
static int wide(const char* text, wchar_t* out, int size) {
  return MultiByteToWideChar(CP_UTF8, 0, text, -1, out, size) > 0;
}

int probe_is_separator(char c) { return c == '\\' || c == '/'; }

int probe_full_path(const char* path, char* out, size_t size, char* why, size_t why_size) {
  wchar_t in[MAX_PATH * 4], full[MAX_PATH * 4];
  if (!wide(path, in, MAX_PATH * 4)) {
    snprintf(why, why_size, "%s", error_text(GetLastError()));
    return 0;
  }
  DWORD n = GetFullPathNameW(in, MAX_PATH * 4, full, NULL);
  if (n == 0 || n >= MAX_PATH * 4) {
    snprintf(why, why_size, "%s", error_text(GetLastError()));
    return 0;
  }
  if (GetFileAttributesW(full) == INVALID_FILE_ATTRIBUTES) {
    snprintf(why, why_size, "%s", error_text(GetLastError()));
    return 0;
  }
  if (!WideCharToMultiByte(CP_UTF8, 0, full, -1, out, (int)size, NULL, NULL)) {
    snprintf(why, why_size, "%s", error_text(GetLastError()));
    return 0;
  }
  return 1;
}

void* probe_library_open(const char* path, char* why, size_t why_size) {
  wchar_t name[MAX_PATH * 4];
  if (!wide(path, name, MAX_PATH * 4)) {
    snprintf(why, why_size, "%s", error_text(GetLastError()));
    return NULL;
  }
  HMODULE library = LoadLibraryW(name);
  if (!library) snprintf(why, why_size, "%s", error_text(GetLastError()));
  return (void*)library;
}

void* probe_library_symbol(void* library, const char* name, char* why, size_t why_size) {
  FARPROC symbol = GetProcAddress((HMODULE)library, name);
  if (!symbol) snprintf(why, why_size, "%s", error_text(GetLastError()));
  return (void*)(uintptr_t)symbol;
}

int probe_library_close(void* library, char* why, size_t why_size) {
  if (FreeLibrary((HMODULE)library)) return 1;
  snprintf(why, why_size, "%s", error_text(GetLastError()));
  return 0;
}

void* probe_image_base(const void* address) {
  HMODULE image = NULL;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          (LPCWSTR)address, &image))
    return NULL;
  return (void*)image; /* a module's handle is its load address */
}

void* probe_pages(size_t bytes, size_t* mapped) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  size_t page = info.dwPageSize;
  *mapped = (bytes + page - 1) / page * page;
  void* p = VirtualAlloc(NULL, *mapped, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (!p) error_text(GetLastError());
  return p;
}

int probe_pages_protect(void* pages, size_t size, int writable) {
  DWORD before;
  if (VirtualProtect(pages, size, writable ? PAGE_READWRITE : PAGE_READONLY, &before)) return 0;
  error_text(GetLastError());
  return -1;
}

const char* probe_system_error(void) { return last_error; }

void probe_exit_now(int code) {
  fflush(stdout);
  TerminateProcess(GetCurrentProcess(), (UINT)code);
  ExitProcess((UINT)code); /* not reached */
}

void* probe_shared_block(size_t bytes) {
  if (inherited_block) return inherited_block;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
  shared_mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, &inherit, PAGE_READWRITE, 0, (DWORD)bytes, NULL);
  if (!shared_mapping) {
    error_text(GetLastError());
    return NULL;
  }
  void* p = MapViewOfFile(shared_mapping, FILE_MAP_ALL_ACCESS, 0, 0, bytes);
  if (!p) error_text(GetLastError());
  return p;
}

int probe_can_try_in_copy(void) { return 0; }

int probe_try_in_copy(void (*body)(void*), void* argument, ProbeChildEnd* end) {
  (void)body;
  (void)argument;
  (void)end;
  return 0;
}

/* Appends one argument to a command line, quoted the way the C run-time
 * splits it again. */
static void append_argument(char* line, size_t size, const char* argument) {
  size_t at = strlen(line);
  if (at && at + 1 < size) line[at++] = ' ';
  if (at + 1 < size) line[at++] = '"';
  for (const char* c = argument; *c && at + 3 < size; c++) {
    size_t slashes = 0;
    while (c[slashes] == '\\') slashes++;
    if (c[slashes] == '"' || c[slashes] == 0) {
      /* backslashes before a quote or the closing quote are doubled */
      for (size_t i = 0; i < slashes * 2 && at + 3 < size; i++) line[at++] = '\\';
      c += slashes;
      if (*c == 0) break;
      line[at++] = '\\';
      line[at++] = '"';
    } else {
      for (size_t i = 0; i <= slashes && at + 3 < size; i++) line[at++] = c[i];
      c += slashes;
    }
  }
  if (at + 1 < size) line[at++] = '"';
  line[at] = 0;
}

static void describe_exception(DWORD code, ProbeChildEnd* end) {
  const char* name = code == EXCEPTION_ACCESS_VIOLATION         ? "access violation"
                     : code == EXCEPTION_STACK_OVERFLOW         ? "stack overflow"
                     : code == EXCEPTION_ILLEGAL_INSTRUCTION    ? "illegal instruction"
                     : code == EXCEPTION_INT_DIVIDE_BY_ZERO     ? "integer division by zero"
                     : code == EXCEPTION_DATATYPE_MISALIGNMENT  ? "misaligned data"
                     : code == EXCEPTION_PRIV_INSTRUCTION       ? "privileged instruction"
                     : code == 0xC0000409u                      ? "stack buffer overrun"
                                                                : "exception";
  end->crashed = 1;
  end->code = (int)code;
  end->access_fault = code == EXCEPTION_ACCESS_VIOLATION;
  snprintf(end->crash, sizeof end->crash, "exception 0x%08lx (%s)", (unsigned long)code, name);
}

int probe_run_child(int index, void (*body)(int), int argc, char** argv, ProbeChildEnd* end) {
  (void)body;
  wchar_t self[MAX_PATH * 4];
  if (!GetModuleFileNameW(NULL, self, MAX_PATH * 4)) return 0;
  static char line[32768];
  char number[32];
  line[0] = 0;
  append_argument(line, sizeof line, argv[0]);
  append_argument(line, sizeof line, "--life-cycle");
  snprintf(number, sizeof number, "%d", index);
  append_argument(line, sizeof line, number);
  snprintf(number, sizeof number, "%llu", (unsigned long long)(uintptr_t)shared_mapping);
  append_argument(line, sizeof line, number);
  for (int i = 1; i < argc; i++) append_argument(line, sizeof line, argv[i]);
  static wchar_t wline[32768];
  if (!wide(line, wline, 32768)) return 0;
  STARTUPINFOW startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  fflush(stdout);
  if (!CreateProcessW(self, wline, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process)) return 0;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  memset(end, 0, sizeof *end);
  /* An unhandled exception ends a process with its code (0xC... for the
   * system's exceptions); an exit status is small. */
  if ((code & 0xF0000000u) == 0xC0000000u)
    describe_exception(code, end);
  else
    end->code = (int)code;
  return 1;
}

/* In a life cycle's child: an exception nobody handles ends the process
 * with its code at once, without the system's error report or debugger. */
static LONG WINAPI end_with_exception_code(EXCEPTION_POINTERS* exception) {
  fflush(stdout);
  TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

int probe_child_life_cycle(int* argc, char*** argv) {
  if (*argc < 4 || strcmp((*argv)[1], "--life-cycle") != 0) return -1;
  int index = atoi((*argv)[2]);
  HANDLE mapping = (HANDLE)(uintptr_t)strtoull((*argv)[3], NULL, 10);
  inherited_block = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
  if (!inherited_block) {
    fprintf(stdout, "child: the parent's shared block: %s\n", error_text(GetLastError()));
    exit(1);
  }
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(end_with_exception_code);
  (*argv)[3] = (*argv)[0];
  *argv += 3;
  *argc -= 3;
  return index;
}

#endif
