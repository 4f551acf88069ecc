// Finds and loads one of the program's modules (the window host, the
// terminal's sound): shared objects that are opened only when their part is
// wanted, so the program starts without the libraries they bring.
//
// A module resolves what it uses of the program and the machine against the
// executable, which exports them; it is found beside the executable (the build
// tree) or in ../lib/torbanix/ from it (the installed tree).
#pragma once

#include <string>

namespace host {

// Loads the first module file named `file_name` in those places whose entry
// point `entry` (an extern "C" function without arguments returning a
// pointer to the module's table) gives a table that `accept` takes (the
// module of this build). Returns the table; null with a one-line *error
// ("cannot find the <what> module ...") when there is none. A loaded module
// stays loaded for the rest of the run.
const void* load_module(const char* file_name, const char* entry, const char* what,
                        bool (*accept)(const void* table), std::string* error);

}  // namespace host
