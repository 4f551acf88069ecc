#include "cli/command_line.hpp"
#include "sys/shown_text.hpp"

#include <string_view>

namespace cli {

namespace {

constexpr std::size_t kDescriptionColumn = 32;  // where the descriptions start in the help

Parsed refuse(std::string message) {
  Parsed p;
  p.error = std::move(message);
  return p;
}

const Option* find(const std::vector<Option>& options, std::string_view name) {
  for (const Option& o : options)
    if (o.name == name) return &o;
  return nullptr;
}

// One entry of the help: the option as written, then its description,
// continued on further lines under the same column.
void add_entry(std::string* out, const std::string& shown, const std::string& help) {
  const std::string indent(kDescriptionColumn, ' ');
  std::string lead = "  " + shown;
  if (lead.size() + 2 > indent.size()) {
    *out += lead + "\n";  // too long: the description starts on the next line
    lead = indent;
  } else {
    lead.resize(indent.size(), ' ');
  }
  for (std::size_t start = 0;;) {
    const std::size_t end = help.find('\n', start);
    *out += lead + help.substr(start, end == std::string::npos ? end : end - start) + "\n";
    if (end == std::string::npos) break;
    start = end + 1;
    lead = indent;
  }
}

}  // namespace

Parsed parse(const std::vector<std::string>& args, const std::vector<Option>& options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") {
      Parsed p;
      p.ok = p.help = true;
      return p;
    }
    if (arg == "--version") {
      Parsed p;
      p.ok = p.version = true;
      return p;
    }
    if (arg.size() < 3 || arg.compare(0, 2, "--") != 0)
      return refuse("unknown argument '" + sys::shown_text(arg) + "'");

    const std::size_t eq = arg.find('=');
    const std::string name = arg.substr(2, eq == std::string::npos ? eq : eq - 2);
    const Option* option = find(options, name);
    if (option == nullptr) {
      if (name == "help" || name == "version") return refuse("--" + name + " takes no value");
      return refuse("unknown option '" + sys::shown_text(arg) + "'");
    }
    std::string value;
    if (option->value_name.empty()) {
      if (eq != std::string::npos) return refuse("--" + name + " takes no value");
    } else if (eq != std::string::npos) {
      value = arg.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];  // --name value
    } else {
      return refuse("--" + name + " needs a value (--" + name + "=" + option->value_name + ")");
    }
    const std::string wrong = option->take(value);
    if (!wrong.empty()) return refuse(wrong);
  }
  Parsed p;
  p.ok = true;
  return p;
}

std::string option_help(const std::vector<Option>& options) {
  std::vector<std::string> sections;
  for (const Option& o : options) {
    bool seen = false;
    for (const std::string& s : sections) seen = seen || s == o.section;
    if (!seen) sections.push_back(o.section);
  }
  if (sections.empty() || !sections.front().empty()) sections.insert(sections.begin(), "");

  std::string out;
  for (const std::string& section : sections) {
    if (!section.empty()) out += section + ":\n";
    for (const Option& o : options) {
      if (o.section != section) continue;
      add_entry(&out, "--" + o.name + (o.value_name.empty() ? "" : "=" + o.value_name), o.help);
    }
    if (section.empty()) {
      add_entry(&out, "-h, --help", "show this text");
      add_entry(&out, "--version", "show the version");
    }
  }
  return out;
}

std::string error_text(const std::string& command, const std::string& message) {
  return command + ": " + message + "\nTry '" + command + " --help'.\n";
}

}  // namespace cli
