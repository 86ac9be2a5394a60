#include "runner/interrupt_cleanup.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace runner {

namespace {

// The handler may only use what is safe in a signal handler: a fixed
// buffer, a flag, unlink and raise.
char armedPath[4096];
volatile sig_atomic_t armed = 0;
bool installed = false;

void OnInterrupt(int signal) {
  if (armed) unlink(armedPath);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);
}

}  // namespace

void RemoveOnInterrupt(const std::string& path) {
  if (path.size() >= sizeof armedPath) return;  // too long to keep: left to chance
  armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(armedPath, path.c_str(), path.size() + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  armed = 1;
  if (installed) return;
  installed = true;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction action {};
    action.sa_handler = &OnInterrupt;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    // A signal the caller ignores (a run in the background of a shell that
    // ignores SIGINT) stays ignored.
    if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

void DisarmInterruptCleanup() { armed = 0; }

}  // namespace runner
