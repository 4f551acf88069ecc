/*
 * Turns argument words and the lines of a configuration file into one HostOptions, and makes the
 * help and man text. One table describes the options, each row with a callback that checks a value
 * and stores it, so parsing and help cannot drift apart. Rules that join several options are
 * checked after the parse, when the whole set is known. With a configuration file the command line
 * is parsed alone, then each line of the file alone, then both together with the command line
 * last.
 */
#include "host/common/options.hpp"

#include <optional>
#include <string_view>

#include "cli/command_line.hpp"
#include "cli/shared_options.hpp"
#include "host/common/config_file.hpp"
#include "host/common/speed.hpp"
#include "pc/adapter.hpp"
#include "pc/faults.hpp"
#include "sys/number.hpp"
#include "sys/shown_text.hpp"

namespace host {

namespace {

// Shared by the check and the error text of --scale, so the two agree. At 16 the window would be
// 10240x7680.
constexpr int kMaxScale = 16;

// A whole number in [lo, hi]: the one number parser of every option.
bool parse_int(std::string_view text, int lo, int hi, int* out) {
  const std::optional<long long> v = sys::parse_whole(text, lo, hi);
  // On failure *out keeps its old value. On success the number lies between two ints, so the cast
  // below loses nothing.
  if (!v) return false;
  *out = static_cast<int>(*v);
  return true;
}

// The fault names, separated by ", " or, every `per_line` names, by ",\n".
std::string fault_names(std::size_t per_line = 0) {
  std::string names;
  std::size_t n = 0;
  for (const std::string& f : pc::Faults::names()) {
    // The separator goes before a name, so none trails. With per_line 2, the names at n = 1 and 3
    // follow ", " and those at n = 2 and 4 follow ",\n". Zero is tested first because n % 0 is
    // undefined.
    if (n > 0) names += per_line != 0 && n % per_line == 0 ? ",\n" : ", ";
    names += f;
    ++n;
  }
  return names;
}

const char* const kWindow = "Window (sdl)";
const char* const kTerminal = "Terminal";
const char* const kHeadless = "Headless";
const char* const kFiles = "Files";
const char* const kTesting = "Testing (make the emulated PC fail on purpose)";

// Every option of `torbanix`, each writing into o; host_given notes --host.
// The help text is made from the same rows.
std::vector<cli::Option> option_table(HostOptions& o, bool& host_given) {
  // A callback returns "" when it took the value, else the error text. The callbacks refer to o
  // and host_given, so both must outlive the table.
  return {
      {"host", "sdl|terminal|headless",
       "how the machine is shown (default: a window when\nthere is a display, else the terminal)",
       [&](const std::string& v) -> std::string {
         if (v == "sdl") {
           o.host = HostKind::Sdl;
         } else if (v == "terminal") {
           o.host = HostKind::Terminal;
         } else if (v == "headless") {
           o.host = HostKind::Headless;
         } else {
           return "unknown host '" + sys::shown_text(v) + "' (sdl, terminal or headless)";
         }
         host_given = true;
         return "";
       }},
      {"adapter", "PROFILE",
       "the emulated video card (default: default);\n--adapter=list shows the profiles",
       [&](const std::string& v) -> std::string {
         // Tested before the lookup, so "list" is accepted without being a profile; o.adapter then
         // keeps its value.
         if (v == "list") {
           o.list_adapters = true;
         } else if (pc::find_adapter_profile(v) == nullptr) {
           return "unknown adapter profile '" + sys::shown_text(v) +
                  "' (--adapter=list shows them)";
         } else {
           o.adapter = v;
         }
         return "";
       }},
      cli::threads_option(&o.threads),
      cli::kernel_option([&o](const std::string& name) { o.kernel = name; }),
      {"no-sound", "", "keep the speaker silent (window and terminal)",
       [&](const std::string&) -> std::string {
         // A switch sets its field one way only, so one given in the configuration file cannot be
         // undone by a later argument.
         o.sound = false;
         return "";
       }},
      {"speed", "SPEED",
       "pace pictures by the work of a period machine:\n" + speed_preset_names() +
           ", or N rows of 640 pixels at\n256 iterations a second; max: as fast as this\n"
           "one can (default: " +
           kWindowDefaultSpeed + " in the window, max in\nthe terminal)",
       [&](const std::string& v) -> std::string {
         // o.speed is set only after a successful parse. Left empty it means "not given", which
         // must stay apart from 0, the value for no limit.
         if (double speed = 0; parse_speed(v, &speed))
           o.speed = speed;
         else
           return "unknown speed '" + sys::shown_text(v) + "' (" + speed_preset_names() +
                  ", max, or rows a second from 1 to 100000)";
         return "";
       }},
      {"scale", "N", "window size, N times 640x480 (at most what\nthe desktop holds)",
       [&](const std::string& v) -> std::string {
         // The range starts at 1 because 0 in o.scale stands for a size chosen from the desktop;
         // --scale=0 is therefore an error.
         if (!parse_int(v, 1, kMaxScale, &o.scale))
           return "--scale must be a whole number from 1 to " + std::to_string(kMaxScale);
         return "";
       },
       kWindow},
      {"fullscreen", "", "start full screen (Alt+Enter toggles)",
       [&](const std::string&) -> std::string {
         o.fullscreen = true;
         return "";
       },
       kWindow},
      {"integer-scale", "", "whole-number scaling only",
       [&](const std::string&) -> std::string {
         o.integer_scale = true;
         return "";
       },
       kWindow},
      {"terminal-graphics", "auto|kitty|sixel|blocks",
       "how pictures are shown (default: asked of the\nterminal; blocks: half-block characters)",
       [&](const std::string& v) -> std::string {
         // Having a word for Auto lets the command line take back a choice made in the
         // configuration file.
         if (v == "auto")
           o.terminal_graphics = TerminalGraphics::Auto;
         else if (v == "kitty")
           o.terminal_graphics = TerminalGraphics::Kitty;
         else if (v == "sixel")
           o.terminal_graphics = TerminalGraphics::Sixel;
         else if (v == "blocks")
           o.terminal_graphics = TerminalGraphics::Blocks;
         else
           return "unknown terminal graphics '" + sys::shown_text(v) +
                  "' (auto, kitty, sixel or blocks)";
         return "";
       },
       kTerminal},
      {"colors", "16|256|truecolor",
       "the terminal's colours (default: from COLORTERM,\nTERM and the terminal's answer)",
       [&](const std::string& v) -> std::string {
         // Auto has no word here; it is what remains when the option is not given.
         if (v == "16")
           o.colors = TerminalColors::Ansi16;
         else if (v == "256")
           o.colors = TerminalColors::Palette256;
         else if (v == "truecolor")
           o.colors = TerminalColors::TrueColor;
         else
           return "unknown colors '" + sys::shown_text(v) + "' (16, 256 or truecolor)";
         return "";
       },
       kTerminal},
      {"keys", "SCRIPT", "the keys to press, e.g. '<wait:1000>x<Enter>'",
       [&](const std::string& v) -> std::string {
         // The script is stored unchecked. An empty one still counts as given, since the optional
         // then holds a value.
         o.keys = v;
         return "";
       },
       kHeadless},
      {"keys-file", "FILE", "the key script from a file",
       [&](const std::string& v) -> std::string {
         if (v.empty()) return "--keys-file needs a file name";
         o.keys_file = v;
         return "";
       },
       kHeadless},
      {"record", "DIR", "write the screens (NNNN.png, NNNN.txt) and\nevents.log into DIR",
       [&](const std::string& v) -> std::string {
         if (v.empty()) return "--record needs a folder name";
         o.record_dir = v;
         return "";
       },
       kHeadless},
      {"config", "FILE",
       "read the options of FILE first (default:\n"
       "$XDG_CONFIG_HOME/torbanix/torbanix.conf, or\n"
       "~/.config/torbanix/torbanix.conf); the command\nline wins",
       [&](const std::string& v) -> std::string {
         // An empty path later means that there is no file to read, so an empty name would be
         // passed over silently if it were not refused here.
         if (v.empty()) return "--config needs a file name";
         o.config_file = v;
         return "";
       },
       kFiles},
      {"no-config", "", "read no configuration file",
       [&](const std::string&) -> std::string {
         o.no_config = true;
         return "";
       },
       kFiles},
      {"pictures-folder", "",
       "write snapshots and screenshots into\n"
       "$XDG_PICTURES_DIR/TORBANIX (else the home\nfolder), not the current folder (as the\n"
       "desktop entry does)",
       [&](const std::string&) -> std::string {
         o.pictures_folder = true;
         return "";
       },
       kFiles},
      {"fault", "NAME", "make a runtime service fail, repeatable:\n" + fault_names(2),
       [&](const std::string& v) -> std::string {
         bool known = false;
         for (const std::string& f : pc::Faults::names()) known = known || f == v;
         if (!known) return "unknown fault '" + sys::shown_text(v) + "' (" + fault_names() + ")";
         // Faults add up instead of replacing each other: those of the configuration file stay
         // beside those of the command line, and a name given twice is stored twice.
         o.faults.push_back(v);
         return "";
       },
       kTesting},
  };
}

// The result carries default options; whatever was parsed before the mistake is dropped.
ParseResult fail(std::string message, bool in_config_file = false) {
  ParseResult r;
  r.ok = false;
  r.error = std::move(message);
  r.in_config_file = in_config_file;
  return r;
}

// The option's name in an argument: "speed" for "--speed=486".
std::string option_name(const std::string& word) {
  if (word.compare(0, 2, "--") != 0) return word;
  // In "--speed=486" the '=' is at 7, so 5 characters are taken from position 2. Without '=' find
  // gives npos, and npos - 2 is still beyond any length, so "--help" gives "help".
  return word.substr(2, word.find('=') - 2);
}

}  // namespace

ParseResult parse_host_options(const std::vector<std::string>& args) {
  ParseResult result;
  HostOptions& o = result.options;
  bool host_given = false;
  const cli::Parsed parsed = cli::parse(args, option_table(o, host_given));
  if (!parsed.ok) return fail(parsed.error);
  o.help = parsed.help;
  o.version = parsed.version;
  // Returns before the checks below, so --help works beside options that do not fit together.
  if (o.help || o.version) {
    result.ok = true;
    return result;
  }

  if (o.keys && o.keys_file) return fail("--keys and --keys-file cannot be used together");
  const bool headless_only = o.keys || o.keys_file || o.record_dir;
  // Checked after the parse, so the order of the arguments does not matter. --record=shots alone
  // fails, because the host is still Auto.
  if (headless_only && (!host_given || o.host != HostKind::Headless))
    return fail("--keys, --keys-file and --record need --host=headless");

  result.ok = true;
  return result;
}

ParseResult parse_host_options_and_config(const std::vector<std::string>& args,
                                          const char* xdg_config_home, const char* home) {
  // The command line alone decides whether a file is read, and which; --no-config outweighs
  // --config. It must also pass the joint checks by itself: --keys here needs --host=headless
  // here, even if the file sets that host.
  const ParseResult given = parse_host_options(args);
  const HostOptions& g = given.options;
  if (!given.ok || g.help || g.version || g.no_config) return given;
  const std::string path = g.config_file ? *g.config_file
                                         : default_config_path(xdg_config_home, home);
  if (path.empty()) return given;
  std::vector<ConfigArgument> lines;
  std::string error;
  // The flag tells the reader whether the file was asked for by name or is the default one, which
  // need not exist.
  if (!read_config_file(path, g.config_file.has_value(), &lines, &error)) return fail(error, true);

  std::vector<std::string> combined;
  for (const ConfigArgument& line : lines) {
    const std::string where = path + ":" + std::to_string(line.line) + ": ";
    const std::string name = option_name(line.words[0]);
    // The file is already chosen, so a config option inside it could not take effect. "-h" is
    // compared with its dash because option_name strips only "--".
    if (name == "config" || name == "no-config" || name == "help" || name == "-h" ||
        name == "version")
      return fail(where + line.words[0] + " belongs on the command line", true);
    // Each line alone first, so that a mistake names its line.
    HostOptions unused;
    bool unused_host = false;
    // Only the outcome counts; the values go into throwaway objects. The joint checks are not run,
    // since one line may depend on another.
    const cli::Parsed parsed = cli::parse(line.words, option_table(unused, unused_host));
    if (!parsed.ok) return fail(where + parsed.error, true);
    combined.insert(combined.end(), line.words.begin(), line.words.end());
  }
  // Later words overwrite earlier ones: scale 2 in the file and --scale=3 here end as 3.
  combined.insert(combined.end(), args.begin(), args.end());
  // Each line and the command line have passed by themselves, so a failure now comes from their
  // combination and has no single line to name.
  ParseResult all = parse_host_options(combined);
  // What only the whole shows: --keys from the file without --host=headless.
  if (!all.ok) all = fail(path + ": " + all.error, true);
  return all;
}

std::string usage_text() {
  // The table needs objects for its callbacks to refer to; their contents are not used.
  HostOptions unused;
  bool unused_host = false;
  return "Usage: torbanix [OPTION]...\n"
         "       torbanix render [RENDER OPTION]... --output=FILE\n"
         "Draws escape-time pictures of the discrete Volterra-Lotka map on an emulated PC.\n"
         "The options configure the emulated machine and how it is shown; the program\n"
         "itself takes no arguments. An option's value may also follow it as the next\n"
         "argument (--host headless). 'torbanix render --help' describes the render\n"
         "command.\n"
         "\n" +
         cli::option_help(option_table(unused, unused_host)) +
         "\n"
         "Exit status: 0 after Esc, 1 after a video failure or when no host could start,\n"
         "2 for a bad option or key script, 3 when a headless run waits for a key the\n"
         "script does not have.\n";
}

std::string option_man_text() {
  HostOptions unused;
  bool unused_host = false;
  return cli::option_man(option_table(unused, unused_host));
}

}  // namespace host
