// The command-line conventions shared by `torbanix` and `torbanix render`
// (those of the GNU tools): long options as --name=value or --name value,
// -h and --help, --version, and an error as one line followed by a pointer
// to --help. Each command describes its options in one table, from which
// the parser, the help text and the man page's list are all made: a new
// option is one row.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace cli {

// One long option of a command.
struct Option {
  std::string name;        // "scale" for --scale
  std::string value_name;  // "N" as in --scale=N; empty for a flag, which takes no value
  std::string help;        // its description in the help text; '\n' starts a further line
  // Takes the option's value ("" for a flag); returns what is wrong with it,
  // or "" when it is fine.
  std::function<std::string(const std::string& value)> take;
  std::string section = {};  // the heading it is listed under in the help (none: the first group)
};

struct Parsed {
  bool ok = false;
  bool help = false;     // -h or --help came first among the special options
  bool version = false;  // --version
  std::string error;     // what was wrong (one line), when !ok
};

// Goes through the arguments in order, handing each option's value to its
// row. -h/--help and --version end the parse at once (the rest is not
// looked at). An argument that is not an option is refused: neither command
// takes operands.
Parsed parse(const std::vector<std::string>& args, const std::vector<Option>& options);

// The options' lines of the help text, grouped under their sections in the
// order in which the sections first appear; -h/--help and --version are
// listed at the end of the first group.
std::string option_help(const std::vector<Option>& options);

// The same entries for a man page: a .TP paragraph each, a .SS heading for
// each section but the first.
std::string option_man(const std::vector<Option>& options);

// "torbanix 1.2.3", the version of the build, without a newline.
std::string version_line();

// The message for a refused command line: "COMMAND: MESSAGE" and the line
// "Try 'COMMAND --help'.", both ending in a newline; the exit status that
// goes with it is exit_status::kUsage.
std::string error_text(const std::string& command, const std::string& message);

}  // namespace cli
