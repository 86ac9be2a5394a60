#include "runner/output/interrupt_cleanup.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace runner {

namespace {

// The handler may only use what is safe in a signal handler: fixed buffers,
// flags, unlink, sigaction and raise.
constexpr int kSlots = 4;
char armedPath[kSlots][4096];
volatile sig_atomic_t armed[kSlots] = {};

// Every signal whose default action ends the process, so that nothing but
// SIGKILL ends a run without its cleanup: the named ones and every
// real-time signal (their numbers are known only at run time).
constexpr int kNamedFatalSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGBUS,  SIGSEGV,
                                      SIGFPE,  SIGILL,  SIGABRT,   SIGALRM, SIGUSR1, SIGUSR2,
                                      SIGXCPU, SIGSYS,  SIGTRAP,   SIGVTALRM, SIGPROF, SIGPWR,
                                      SIGSTKFLT, SIGIO};
constexpr int kMaxSignals = 128;
int fatalSignals[kMaxSignals];
int signalCount = 0;
struct sigaction previous[kMaxSignals];
bool installed = false;

bool IsFault(int signal) {
  return signal == SIGBUS || signal == SIGSEGV || signal == SIGFPE || signal == SIGILL;
}

void OnFatalSignal(int signal, siginfo_t* info, void*) {
  for (int i = 0; i < kSlots; ++i)
    if (armed[i]) unlink(armedPath[i]);
  for (int i = 0; i < signalCount; ++i) {
    if (fatalSignals[i] != signal) continue;
    sigaction(signal, &previous[i], nullptr);
    // A fault raised by the processor comes back when the instruction runs
    // again, now to the handler that was there, with its own details.
    if (IsFault(signal) && info != nullptr && info->si_code > 0) return;
  }
  // Blocked while this handler runs: delivered to the handler that was
  // there, or with the default action, once it returns.
  raise(signal);
}

void Install() {
  installed = true;
  for (int signal : kNamedFatalSignals) fatalSignals[signalCount++] = signal;
  for (int signal = SIGRTMIN; signal <= SIGRTMAX && signalCount < kMaxSignals; ++signal)
    fatalSignals[signalCount++] = signal;
  for (int i = 0; i < signalCount; ++i) {
    const int signal = fatalSignals[i];
    if (sigaction(signal, nullptr, &previous[i]) != 0) continue;
    // A signal the caller ignores (a run in the background of a shell that
    // ignores SIGINT) stays ignored.
    if (!(previous[i].sa_flags & SA_SIGINFO) && previous[i].sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_sigaction = &OnFatalSignal;
    action.sa_flags = SA_SIGINFO;
    sigfillset(&action.sa_mask);  // one cleanup at a time
    sigaction(signal, &action, nullptr);
  }
}

}  // namespace

int RemoveOnFatalSignal(const std::string& path) {
  if (path.size() >= sizeof armedPath[0]) return -1;
  if (!installed) Install();
  for (int i = 0; i < kSlots; ++i) {
    if (armed[i]) continue;
    std::memcpy(armedPath[i], path.c_str(), path.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    armed[i] = 1;
    return i;
  }
  return -1;
}

void ForgetTemporary(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  armed[slot] = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void IgnoreWriteSignals() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

}  // namespace runner
