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
  // At least two blanks must separate the option from its description: a lead of 30 characters
  // still shares the line, one of 31 gets a line of its own.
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

namespace {

// The options grouped under their sections in the order in which the
// sections first appear, -h/--help and --version at the end of the first
// group: `section` gets each heading but the first group's (none), `entry`
// each option as written (its name and value) and its help.
template <typename Section, typename Entry>
void each_entry(const std::vector<Option>& options, Section section, Entry entry) {
  std::vector<std::string> sections;
  for (const Option& o : options) {
    bool seen = false;
    for (const std::string& s : sections) seen = seen || s == o.section;
    if (!seen) sections.push_back(o.section);
  }
  if (sections.empty() || !sections.front().empty()) sections.insert(sections.begin(), "");

  for (const std::string& name : sections) {
    if (!name.empty()) section(name);
    for (const Option& o : options) {
      if (o.section == name) entry("--" + o.name, o.value_name, o.help);
    }
    if (name.empty()) {
      entry("-h, --help", "", "show this text");
      entry("--version", "", "show the version");
    }
  }
}

// Text for roff: backslashes and minus signs escaped.
std::string roff(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  return out;
}

}  // namespace

std::string option_help(const std::vector<Option>& options) {
  std::string out;
  each_entry(
      options, [&](const std::string& section) { out += section + ":\n"; },
      [&](const std::string& shown, const std::string& value, const std::string& help) {
        add_entry(&out, value.empty() ? shown : shown + "=" + value, help);
      });
  return out;
}

std::string option_man(const std::vector<Option>& options) {
  std::string out;
  each_entry(
      options, [&](const std::string& section) { out += ".SS \"" + roff(section) + "\"\n"; },
      [&](const std::string& shown, const std::string& value, const std::string& help) {
        out += ".TP\n";
        if (value.empty())
          out += ".B " + roff(shown) + "\n";
        else
          out += ".BI \"" + roff(shown) + "=\" \"" + roff(value) + "\"\n";
        // The help's lines as one sentence; the page is no help text.
        std::string text = shown == "-h, --help"  ? "print the usage and exit"
                           : shown == "--version" ? "print the version and exit"
                                                  : help;
        for (char& c : text)
          if (c == '\n') c = ' ';
        if (text.empty()) return;
        if (text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 32);
        if (text.back() != '.') text += '.';
        // A line that starts with a control character would be one.
        out += (text[0] == '.' || text[0] == '\'' ? "\\&" : "") + roff(text) + "\n";
      });
  return out;
}

std::string error_text(const std::string& command, const std::string& message) {
  return command + ": " + message + "\nTry '" + command + " --help'.\n";
}

}  // namespace cli
