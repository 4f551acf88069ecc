// The browser host: the machine shown on the page's canvas, keys from the
// page, the speaker through Web Audio, all on the page's one thread. Where
// the other hosts pump their events, this one yields to the browser (the
// program's waits become asynchronous there, -sASYNCIFY), so the page stays
// alive while the program computes, waits or reads a key.
#pragma once

#include <memory>
#include <string>

#include "pc/host.hpp"

namespace host {

std::unique_ptr<pc::Host> make_web_host();

// The page's address names an adapter profile that does not exist; `known`
// holds the names of those that do, separated by blanks.
void tell_page_bad_adapter(const std::string& name, const std::string& known);

// The run is over: the page shows how it ended.
void tell_page_exit(int status);

}  // namespace host
