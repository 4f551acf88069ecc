// The entry into the program for main() and for in-process drivers.
#pragma once

namespace pc {
class Host;
class Machine;
}  // namespace pc

// Runs the program on the installed machine (pc::install_machine) from a
// fresh start, with every process-wide record zeroed, until it ends: through
// quit_program or fatal_video_error, an invalid scheme, or the host ending
// the run (a key script that ran out, a closed window). Returns the exit
// status; a message that came with the end (from the machine or the host) has
// been written to standard error, one line. The host's on_exit is not called
// here: the caller does that with the status returned.
int run_program();

// The run every host makes: `host` attached to `machine` and the machine
// installed, run_program, the host's on_exit with the status (an end the host
// raises itself included, its message written as run_program writes one),
// then both taken away again. Returns the exit status.
int run_program_on(pc::Machine& machine, pc::Host& host);
