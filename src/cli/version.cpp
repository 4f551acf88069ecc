// The version of the build, from the project's version in CMakeLists.txt
// (defined for this file only, so a new version rebuilds one file).
#include "cli/command_line.hpp"

#ifndef TORBANIX_VERSION
#define TORBANIX_VERSION "unknown"
#endif

namespace cli {

std::string version_line() { return std::string("torbanix ") + TORBANIX_VERSION; }

}  // namespace cli
