// Finds and loads one of the program's modules (the window host, the
// terminal's sound): shared objects that are opened only when their part is
// wanted, so the program starts without the libraries they bring.
//
// A module resolves what it uses of the program and the machine against the
// executable, which exports them; it is found beside the executable (the build
// tree) or in ../lib/torbanix/ from it (the installed tree).
#pragma once

#include <mutex>
#include <string>

namespace host {

// Loads the first module file named `file_name` in those places whose entry
// point `entry` (an extern "C" function without arguments returning a
// pointer to the module's table) gives a table that `accept` takes (the
// module of this build). A candidate that is no whole shared object (cut
// short, a FIFO), that does not load or that belongs to another build is
// passed over for the next; when a later one serves, each one passed over is
// said in one line on standard error. Returns the table; null with a
// one-line *error ("cannot find the <what> module ...") when there is none.
// A loaded module stays loaded for the rest of the run.
const void* load_module(const char* file_name, const char* entry, const char* what,
                        bool (*accept)(const void* table), std::string* error);

// The same for a module table `Table` whose first member is its `int
// version`, loaded at the first call only (the same answer after that).
template <class Table, int kVersion>
const Table* load_module_once(const char* file_name, const char* entry, const char* what,
                              std::string* error) {
  static std::once_flag once;
  static const Table* table = nullptr;
  static std::string why;
  std::call_once(once, [&] {
    table = static_cast<const Table*>(load_module(
        file_name, entry, what,
        [](const void* t) { return static_cast<const Table*>(t)->version == kVersion; }, &why));
  });
  if (table == nullptr && error != nullptr) *error = why;
  return table;
}

}  // namespace host
