// The exit statuses of torbanix and its commands, by name, and the rule for
// their messages: every line on standard error starts with the command's
// name ("torbanix: ", "torbanix render: "). A message that travels with an
// exit (pc::ProgramExit, a host's error) is written without it; the one who
// prints it adds it (message_line).
#pragma once

#include <csignal>
#include <string>

namespace exit_status {

inline constexpr int kSuccess = 0;                 // Esc in the program; a file written; --help
inline constexpr int kFailure = 1;                 // a video failure, no host, a file not written
inline constexpr int kUsage = 2;                   // a bad option or key script (nothing was done)
inline constexpr int kScriptEnded = 3;             // a headless run waits for a key it will not get
inline constexpr int kInterrupted = 128 + SIGINT;  // Ctrl+C, as a shell reports it

}  // namespace exit_status

// "COMMAND: MESSAGE\n" (one newline, also when the message has one).
inline std::string message_line(const std::string& command, const std::string& message) {
  std::string line = command + ": " + message;
  if (line.back() != '\n') line += '\n';
  return line;
}
