#include "host/common/options.hpp"

#include <charconv>
#include <string_view>

#include "pc/adapter.hpp"
#include "pc/faults.hpp"

namespace host {

namespace {

constexpr int kMaxScale = 16;
constexpr int kMaxThreads = 256;

// A whole number in [lo, hi], nothing else in the text.
bool parse_int(std::string_view text, int lo, int hi, int* out) {
  if (text.empty() || text.size() > 9) return false;
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi) return false;
  *out = v;
  return true;
}

ParseResult fail(std::string message) {
  ParseResult r;
  r.ok = false;
  r.error = std::move(message);
  return r;
}

}  // namespace

ParseResult parse_host_options(const std::vector<std::string>& args) {
  ParseResult result;
  HostOptions& o = result.options;
  bool host_given = false;

  for (const std::string& arg : args) {
    const std::string_view a = arg;
    if (a == "--help" || a == "-h") {
      o.help = true;
      continue;
    }
    if (a.size() < 3 || a.substr(0, 2) != "--") return fail("unknown argument '" + arg + "'");
    const std::size_t eq = a.find('=');
    const std::string_view name = a.substr(2, eq == std::string_view::npos ? a.npos : eq - 2);
    const bool has_value = eq != std::string_view::npos;
    const std::string value = has_value ? std::string(a.substr(eq + 1)) : std::string();

    // Flags take no value; the others need one.
    const bool is_flag = name == "fullscreen" || name == "integer-scale" || name == "help";
    if (is_flag && has_value) return fail("--" + std::string(name) + " takes no value");

    if (name == "fullscreen") {
      o.fullscreen = true;
    } else if (name == "integer-scale") {
      o.integer_scale = true;
    } else if (name == "help") {
      o.help = true;
    } else if (name == "host" || name == "adapter" || name == "fault" || name == "keys" ||
               name == "keys-file" || name == "record" || name == "scale" || name == "threads" ||
               name == "kernel") {
      if (!has_value) return fail("--" + std::string(name) + " needs a value (--" +
                                  std::string(name) + "=...)");
      if (name == "host") {
        if (value == "sdl") {
          o.host = HostKind::Sdl;
        } else if (value == "terminal") {
          o.host = HostKind::Terminal;
        } else if (value == "headless") {
          o.host = HostKind::Headless;
        } else {
          return fail("unknown host '" + value + "' (sdl, terminal or headless)");
        }
        host_given = true;
      } else if (name == "adapter") {
        if (value == "list") {
          o.list_adapters = true;
        } else if (pc::find_adapter_profile(value) == nullptr) {
          return fail("unknown adapter profile '" + value + "' (--adapter=list shows them)");
        } else {
          o.adapter = value;
        }
      } else if (name == "fault") {
        bool known = false;
        for (const std::string& f : pc::Faults::names()) known = known || f == value;
        if (!known) {
          std::string names;
          for (const std::string& f : pc::Faults::names()) names += (names.empty() ? "" : ", ") + f;
          return fail("unknown fault '" + value + "' (" + names + ")");
        }
        o.faults.push_back(value);
      } else if (name == "keys") {
        o.keys = value;
      } else if (name == "keys-file") {
        if (value.empty()) return fail("--keys-file needs a file name");
        o.keys_file = value;
      } else if (name == "record") {
        if (value.empty()) return fail("--record needs a folder name");
        o.record_dir = value;
      } else if (name == "scale") {
        if (!parse_int(value, 1, kMaxScale, &o.scale))
          return fail("--scale must be a whole number from 1 to " + std::to_string(kMaxScale));
      } else if (name == "threads") {
        if (!parse_int(value, 0, kMaxThreads, &o.threads))
          return fail("--threads must be a whole number from 0 to " + std::to_string(kMaxThreads) +
                      " (0: one per core)");
      } else if (name == "kernel") {
        if (value != "x87" && value != "portable") return fail("--kernel must be x87 or portable");
        o.kernel = value;
      }
    } else {
      return fail("unknown option '" + arg + "'");
    }
  }

  if (o.keys && o.keys_file) return fail("--keys and --keys-file cannot be used together");
  const bool headless_only = o.keys || o.keys_file || o.record_dir;
  if (headless_only && host_given && o.host != HostKind::Headless)
    return fail("--keys, --keys-file and --record need --host=headless");
  if (headless_only && !host_given)
    return fail("--keys, --keys-file and --record need --host=headless");

  result.ok = true;
  return result;
}

std::string usage_text() {
  return "Usage: torbanix [OPTION]...\n"
         "       torbanix render [RENDER OPTION]... --output=FILE\n"
         "Draws escape-time pictures of the discrete Volterra-Lotka map on an emulated PC.\n"
         "The options configure the emulated machine and how it is shown; the program\n"
         "itself takes no arguments.\n"
         "\n"
         "  --host=sdl|terminal|headless  how the machine is shown (default: a window when\n"
         "                                there is a display, else the terminal)\n"
         "  --adapter=PROFILE             the emulated video card (default: default);\n"
         "                                --adapter=list shows the profiles\n"
         "  --fault=NAME                  make a runtime service fail, repeatable:\n"
         "                                alloc-thumbnails, alloc-row-buffer, write-failure, slow-write\n"
         "  --threads=N                   threads computing a picture (0: one per core)\n"
         "  --kernel=x87|portable         the per-pixel work; both draw the same picture\n"
         "Window (sdl):\n"
         "  --scale=N                     window size, N times 640x480\n"
         "  --fullscreen                  start full screen (Alt+Enter toggles)\n"
         "  --integer-scale               whole-number scaling only\n"
         "Headless:\n"
         "  --keys=SCRIPT                 the keys to press, e.g. '<wait:1000>x<Enter>'\n"
         "  --keys-file=FILE              the key script from a file\n"
         "  --record=DIR                  write the screens (NNNN.png, NNNN.txt) and\n"
         "                                events.log into DIR\n"
         "  --help                        show this text\n"
         "\n"
         "Exit status: 0 after Esc, 1 after a video failure, 2 for a bad option or key\n"
         "script, 3 when a headless run waits for a key the script does not have.\n";
}

}  // namespace host
