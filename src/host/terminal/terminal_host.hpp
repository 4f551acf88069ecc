// The terminal host: shows the machine in a text terminal (a remote shell, a
// machine without a display) and takes its keys from the terminal's input.
#pragma once

#include <memory>
#include <string>

#include "host/common/options.hpp"
#include "pc/host.hpp"

namespace host {

// Takes over the terminal on standard input and output (raw keys, the
// alternate screen, cursor hidden) until the host is destroyed or the process
// ends by a signal. Returns null with `*error` set when standard input or
// output is not a terminal.
std::unique_ptr<pc::Host> make_terminal_host(const host::HostOptions& options, std::string* error);

}  // namespace host
