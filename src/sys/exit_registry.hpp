// Process lifetime for everything around the program: one place where the
// terminating signals are caught, so that whoever holds something the world
// must get back (a terminal in raw mode, a half-written temporary file)
// registers a cleanup, and whoever wants to end the run itself (a window)
// registers a stop request.
//
// Every signal that ends a process by default is handled, except those that
// were ignored when the process started (nohup, a shell's background job):
// they stay ignored. The cleanups run once, however many signals arrive; then
// the signal is raised again with the disposition it had before (normally the
// default action), so the exit status tells the truth.
#pragma once

#include <signal.h>

namespace sys {

// A cleanup must be async-signal-safe (it may run inside a signal handler)
// and harmless when there is nothing (left) to clean up.
using Cleanup = void (*)();

// Registers `fn`; the cleanups run newest first. Returns a handle for
// remove_cleanup, or -1 when the table (16 entries) is full.
int add_cleanup(Cleanup fn);
void remove_cleanup(int handle);

// A stop request: the first SIGINT or SIGTERM calls `fn` (async-signal-safe)
// instead of ending the process, so the run can end at its next chance; a
// second one runs the cleanups and ends the process. nullptr: none.
using StopRequest = void (*)(int signal_number);
void set_stop_request(StopRequest fn);

// Installs the handlers. Called once, first thing in main (on the main
// thread, which then handles every signal sent to the process); later calls
// do nothing.
void install_signal_handlers();

// Runs the cleanups now, on a normal way out; they stay registered.
// SIGTTOU is held back meanwhile, so a cleanup that gives a terminal back
// from a background job is not stopped by it.
void run_cleanups();

// Blocks every terminating signal in the calling thread while alive, so the
// threads it starts meanwhile (a sound library's) never take one: they all
// go to the main thread, which handles them before it does anything else.
class TerminatingSignalsBlocked {
 public:
  TerminatingSignalsBlocked();
  ~TerminatingSignalsBlocked();
  TerminatingSignalsBlocked(const TerminatingSignalsBlocked&) = delete;
  TerminatingSignalsBlocked& operator=(const TerminatingSignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

// Holds back SIGTTOU and SIGTTIN while alive (async-signal-safe): a process
// in the background may then still give the terminal back its settings.
class TerminalSignalsHeld {
 public:
  TerminalSignalsHeld();
  ~TerminalSignalsHeld();
  TerminalSignalsHeld(const TerminalSignalsHeld&) = delete;
  TerminalSignalsHeld& operator=(const TerminalSignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace sys
