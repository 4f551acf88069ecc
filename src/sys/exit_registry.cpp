// The signal and exit registry. Everything a handler touches is a fixed
// table of atomics and function pointers: no allocation, no locks.
#include "sys/exit_registry.hpp"

#include <pthread.h>

#include <cerrno>

#include <atomic>
#include <cstddef>
#include <initializer_list>

namespace sys {

namespace {

// Signals whose default action ends the process. SIGKILL and SIGSTOP cannot
// be caught; SIGTRAP belongs to debuggers.
constexpr int kTerminating[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGABRT, SIGBUS,  SIGFPE,
                                SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU,
                                SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSYS};
constexpr std::size_t kSignalCount = sizeof kTerminating / sizeof kTerminating[0];

struct sigaction previous[kSignalCount];

constexpr int kCleanupSlots = 16;
std::atomic<Cleanup> cleanups[kCleanupSlots];
std::atomic<StopRequest> stop_request{nullptr};
std::atomic<bool> stop_taken{false};
std::atomic<bool> cleaned{false};
std::atomic<bool> handling{false};
pthread_t main_thread;  // set before the handlers are installed

std::size_t index_of(int sig) {
  for (std::size_t i = 0; i < kSignalCount; ++i)
    if (kTerminating[i] == sig) return i;
  return kSignalCount;
}

void run_all_cleanups() {
  for (int i = kCleanupSlots - 1; i >= 0; --i) {
    const Cleanup fn = cleanups[i].load();
    if (fn != nullptr) fn();
  }
}

// The process is on its way out: a terminal call that would stop a
// background job (SIGTTOU, SIGTTIN) must not stop it half way.
void never_stop_again() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGTTOU, &ignore, nullptr);
  ::sigaction(SIGTTIN, &ignore, nullptr);
}

bool is_stop_request(int sig) {
  return (sig == SIGINT || sig == SIGTERM) && !handling.load() && stop_request.load() != nullptr &&
         !stop_taken.load();
}

void on_signal(int sig, siginfo_t* info, void*) {
  const int saved_errno = errno;
  const bool sent = info == nullptr || info->si_code <= 0;
  const bool fault = sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL;
  // A signal sent to the process may land on any thread (a worker, the sound
  // thread): it is handed to the main thread, so it interrupts whatever the
  // main thread is doing before that goes on (a terminal call that would stop
  // a background job again, say).
  if ((sent || !fault) && !pthread_equal(pthread_self(), main_thread)) {
    if (!is_stop_request(sig)) never_stop_again();
    pthread_kill(main_thread, sig);
    errno = saved_errno;
    return;
  }
  if ((sig == SIGINT || sig == SIGTERM) && !handling.load()) {
    const StopRequest stop = stop_request.load();
    if (stop != nullptr && !stop_taken.exchange(true)) {
      stop(sig);
      errno = saved_errno;
      return;
    }
  }
  handling.store(true);
  never_stop_again();
  // Every other terminating signal, SIGTTOU and SIGTTIN are blocked while
  // this runs (the handler's mask), so the cleanups run once and a terminal
  // can be given back from the background.
  if (!cleaned.exchange(true)) run_all_cleanups();
  const std::size_t i = index_of(sig);
  if (i < kSignalCount) ::sigaction(sig, &previous[i], nullptr);
  errno = saved_errno;
  // A real fault re-executes the faulting instruction on return and so reaches
  // the previous disposition; a signal that was sent is raised again and
  // delivered once this handler returns and the mask is lifted.
  if (sent || !fault) ::raise(sig);
}

}  // namespace

int add_cleanup(Cleanup fn) {
  for (int i = 0; i < kCleanupSlots; ++i) {
    Cleanup expected = nullptr;
    if (cleanups[i].compare_exchange_strong(expected, fn)) return i;
  }
  return -1;
}

void remove_cleanup(int handle) {
  if (handle >= 0 && handle < kCleanupSlots) cleanups[handle].store(nullptr);
}

void set_stop_request(StopRequest fn) {
  stop_request.store(fn);
  stop_taken.store(false);
}

void install_signal_handlers() {
  static std::atomic<bool> done{false};
  if (done.exchange(true)) return;
  main_thread = pthread_self();
  struct sigaction action {};
  action.sa_sigaction = on_signal;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  for (int sig : kTerminating) sigaddset(&action.sa_mask, sig);
  sigaddset(&action.sa_mask, SIGTTOU);
  sigaddset(&action.sa_mask, SIGTTIN);
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    ::sigaction(kTerminating[i], nullptr, &previous[i]);
    // Ignored when we started (nohup, a background job without job control):
    // stays ignored.
    if (!(previous[i].sa_flags & SA_SIGINFO) && previous[i].sa_handler == SIG_IGN) continue;
    ::sigaction(kTerminating[i], &action, nullptr);
  }
}

void run_cleanups() {
  const TerminalSignalsHeld held;
  run_all_cleanups();
}

TerminatingSignalsBlocked::TerminatingSignalsBlocked() {
  sigset_t block;
  sigemptyset(&block);
  for (int sig : kTerminating) sigaddset(&block, sig);
  // Faults stay deliverable: they belong to the thread that faults.
  sigdelset(&block, SIGSEGV);
  sigdelset(&block, SIGBUS);
  sigdelset(&block, SIGFPE);
  sigdelset(&block, SIGILL);
  ::pthread_sigmask(SIG_BLOCK, &block, &saved_);
}

TerminatingSignalsBlocked::~TerminatingSignalsBlocked() {
  ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

TerminalSignalsHeld::TerminalSignalsHeld() {
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  sigaddset(&block, SIGTTIN);
  ::pthread_sigmask(SIG_BLOCK, &block, &saved_);
}

TerminalSignalsHeld::~TerminalSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace sys
