// The explore command's options and its run.
#include "explore/explore_command.hpp"

#include <cmath>
#include <cstdio>

#include "cli/command_line.hpp"
#include "explore/terminal/explore_terminal.hpp"
#include "fractal/kernel.hpp"
#include "render/icon.hpp"
#include "render/render_command.hpp"
#include "sys/exit_status.hpp"
#include "sys/number.hpp"

namespace explore {

namespace {

constexpr int kIconSize = 64;
constexpr int32_t kDefaultWidth = 1280;
constexpr int32_t kDefaultHeight = 960;

struct Row {
  const char* name;
  const char* value_name;
  const char* help;
};

// The options that name the view, the steps, the scheme and the
// computation: handed on to render's parser, so that they are checked
// and worded as there.
constexpr Row kViewRows[] = {
    {"xmin", "X", "view in x, from -8 to 8 (default 0)"},
    {"xmax", "X", "(default 6)"},
    {"ymin", "Y", "view in y, from -6 to 6 (default 0)"},
    {"ymax", "Y", "(default 4.5)"},
    {"center", "X,Y", "the view around X,Y instead of its corners"},
    {"width", "W", "the width of that view; its height follows\nfrom the window's shape"},
    {"from", "FILE.png",
     "the view of a PNG written by torbanix render or\nexplore; options "
     "beside it override it"},
    {"h", "H", "corrector step, 0 < H < 1 (default 0.5)"},
    {"p", "P", "predictor step, 0 < P < 1 (default 0.5)"},
    {"iterations", "N", "iteration limit, 1 to 2048 (default 256)"},
    {"scheme", "a|b|c|d|e",
     "e true colour (default); a quantized,\nb greyscale, c dithered "
     "3-3-2, d HSV"},
    {"threads", "N", "threads that compute rows (0, the default:\none per core)"},
    {"kernel", "auto|x87|portable", "the per-pixel work; every kernel draws the same\npicture"},
};

std::vector<cli::Option> option_table(std::vector<std::string>& forwarded, WindowSettings& s) {
  std::vector<cli::Option> table;
  for (const Row& row : kViewRows) {
    const std::string name = row.name;
    table.push_back({name, row.value_name, row.help,
                     [name, &forwarded](const std::string& value) -> std::string {
                       forwarded.push_back("--" + name + "=" + value);
                       return "";
                     }});
  }
  table.push_back({"size", "WxH", "the picture in the window (default 1280x960)",
                   [&forwarded, &s](const std::string& value) -> std::string {
                     forwarded.push_back("--size=" + value);
                     s.size_given = true;
                     return "";
                   },
                   "Window"});
  table.push_back({"host", "sdl|terminal",
                   "sdl: a window (the default); terminal: the\nterminal it runs in (sixel, kitty "
                   "or half\nblocks)",
                   [&s](const std::string& value) -> std::string {
                     if (value != "sdl" && value != "terminal")
                       return "--host must be sdl or terminal, not \"" + value + "\"";
                     s.terminal = value == "terminal";
                     return "";
                   },
                   "Window"});
  table.push_back({"fullscreen", "", "start in full screen (Alt+Enter switches)",
                   [&s](const std::string&) -> std::string {
                     s.fullscreen = true;
                     return "";
                   },
                   "Window"});
  return table;
}

}  // namespace

ExploreParse parse_explore_options(const std::vector<std::string>& args) {
  ExploreParse result;
  std::vector<std::string> forwarded;
  WindowSettings& s = result.settings;
  const cli::Parsed parsed = cli::parse(args, option_table(forwarded, s));
  if (!parsed.ok) {
    result.error = parsed.error;
    return result;
  }
  result.help = parsed.help;
  result.version = parsed.version;
  if (result.help || result.version) {
    result.ok = true;
    return result;
  }
  // The window's size last, over a --from file's; the output is render's
  // business only.
  if (!s.size_given)
    forwarded.push_back("--size=" + std::to_string(kDefaultWidth) + "x" +
                        std::to_string(kDefaultHeight));
  forwarded.push_back("--output=-");
  const RenderParse view = parse_render_options(forwarded);
  if (!view.ok) {
    result.error = view.error;
    return result;
  }
  const RenderOptions& o = view.options;
  s.width = o.width;
  s.height = o.height;
  s.threads = o.threads;
  if (o.kernel) s.kernel = *o.kernel;
  const FractalParams& p = o.params;
  s.start.cx = (p.xmin + p.xmax) / 2;
  s.start.cy = (p.ymin + p.ymax) / 2;
  s.start.span_x = std::fabs(p.xmax - p.xmin);
  s.start.span_y = std::fabs(p.ymax - p.ymin);
  s.start.h = p.h;
  s.start.p = p.p;
  s.start.iterations = p.iterations;
  s.start.scheme = o.scheme;
  result.ok = true;
  return result;
}

std::string explore_usage_text() {
  std::vector<std::string> unused;
  WindowSettings unused_settings;
  return "Usage: torbanix explore [OPTION]...\n"
         "Explores the map in a window: the wheel zooms about the pointer, a drag pans,\n"
         "a right-button drag zooms into its box; every picture left standing is exact.\n"
         "\n" +
         cli::option_help(option_table(unused, unused_settings)) +
         "\n"
         "Keys: arrows pan, + and - zoom, Home the default view, Backspace undoes and\n"
         "Shift+Backspace redoes, h H p P lower and raise h and p by 0.01 (with Ctrl by\n"
         "0.0001), [ and ] halve and double the iterations, a-e the scheme, s saves the\n"
         "picture (torbanix-explore-YYYYMMDD-HHMMSS.png) and prints its render command,\n"
         "Ctrl+C copies that command, i hides or shows the status line, Esc or q quits.\n"
         "\n"
         "Exit status: 0 when the window is closed, 1 when no window can be opened, 2 for\n"
         "a bad option or a window the desktop cannot give.\n";
}

std::string explore_option_man_text() {
  std::vector<std::string> unused;
  WindowSettings unused_settings;
  return cli::option_man(option_table(unused, unused_settings));
}

int explore_command(const std::vector<std::string>& args) {
  ExploreParse parsed = parse_explore_options(args);
  if (!parsed.ok) {
    std::fputs(cli::error_text("torbanix explore", parsed.error).c_str(), stderr);
    return exit_status::kUsage;
  }
  if (parsed.help) {
    std::fputs(explore_usage_text().c_str(), stdout);
    return 0;
  }
  if (parsed.version) {
    std::printf("%s\n", cli::version_line().c_str());
    return 0;
  }
  std::string error;
  if (parsed.settings.terminal) {
    const int status = run_terminal_explorer(parsed.settings, &error);
    if (status != kWindowClosed) std::fprintf(stderr, "torbanix explore: %s\n", error.c_str());
    return status;
  }
  const WindowModule* module = load_window_module(&error);
  if (module == nullptr) {
    std::fprintf(stderr, "torbanix explore: %s\n", error.c_str());
    return kWindowCannotStart;
  }
  parsed.settings.icon_size = kIconSize;
  parsed.settings.icon = make_icon(kIconSize);
  const int status = module->run(parsed.settings, &error);
  if (status != kWindowClosed) std::fprintf(stderr, "torbanix explore: %s\n", error.c_str());
  return status;
}

}  // namespace explore
