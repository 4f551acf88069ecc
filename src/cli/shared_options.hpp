// The options several commands take (`torbanix` and `torbanix render`), each
// defined once: its name, its help and the wording of each mistake.
#pragma once

#include <functional>
#include <string>

#include "cli/command_line.hpp"

namespace cli {

inline constexpr int kMaxThreads = 256;

// --threads=N, 0 to kMaxThreads (0: one per core), into *threads.
Option threads_option(int* threads);

// --kernel=NAME, one of the kernels this build has; `take` gets the name.
Option kernel_option(std::function<void(const std::string& name)> take);

}  // namespace cli
