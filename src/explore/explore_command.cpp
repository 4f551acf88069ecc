// The explore command's options and its run.
#include "explore/explore_command.hpp"

#include <cmath>
#include <cstdio>

#include "cli/command_line.hpp"
#include "cli/shared_options.hpp"
#include "cli/view_options.hpp"
#include "explore/terminal/explore_terminal.hpp"
#include "fractal/kernel.hpp"
#include "render/icon.hpp"
#include "render/render_command.hpp"
#include "sys/exit_status.hpp"
#include "sys/shown_text.hpp"

namespace explore {

namespace {

// The icon's side in pixels, used both to draw it and to tell the window its size.
constexpr int kIconSize = 64;
constexpr int32_t kDefaultWidth = 1280;
constexpr int32_t kDefaultHeight = 960;

// The explorer's options: the view options of every command that draws a
// view (single views: no START:END), --threads and --kernel, and the
// window's own.
std::vector<cli::Option> option_table(RenderOptions& o, const cli::ViewTargets& view,
                                      WindowSettings& s) {
  // The order of the pushes is the order of the rows in the table, and so what the help and man
  // page functions receive.
  std::vector<cli::Option> table = cli::view_number_options(view);
  for (cli::Option& row : cli::view_form_options(view, "")) table.push_back(std::move(row));
  table.push_back(cli::scheme_option(&o.scheme));
  table.push_back(cli::threads_option(&o.threads));
  table.push_back(
      cli::kernel_option([&o](const std::string& name) { o.kernel = kernel_from_name(name); }));
  cli::Option size =
      cli::size_option(&o.width, &o.height, "the picture in the window (default 1280x960)");
  size.section = "Window";
  // Wraps the row's own check to note that a size was asked for, which the stored width and height
  // cannot tell when the user types the default. The init capture takes the old function before
  // the assignment replaces it; calling size.take inside the lambda instead would not reach the
  // original. The flag is set before the check, so it means something only when parsing succeeds.
  size.take = [take = size.take, &s](const std::string& value) {
    s.size_given = true;
    return take(value);
  };
  table.push_back(std::move(size));
  table.push_back({"host", "sdl|terminal",
                   "sdl: a window (the default); terminal: the\nterminal it runs in (sixel, kitty "
                   "or half\nblocks)",
                   [&s](const std::string& value) -> std::string {
                     if (value != "sdl" && value != "terminal")
                       return "--host must be sdl or terminal, not " + sys::quoted_text(value);
                     // Assigned both ways, so the last --host wins: "terminal" followed by "sdl"
                     // ends with a window.
                     s.terminal = value == "terminal";
                     return "";
                   },
                   "Window"});
  table.push_back({"fullscreen", "", "start in full screen (Alt+Enter switches)",
                   [&s](const std::string&) -> std::string {
                     // The value is ignored: giving the option is enough to set the flag, and no
                     // option here clears it.
                     s.fullscreen = true;
                     return "";
                   },
                   "Window"});
  return table;
}

// The rows as `shown` lists them (the help or the man page).
std::string options_shown(std::string (*shown)(const std::vector<cli::Option>&)) {
  // Throwaway targets: the rows need something to point at, though only their texts are wanted.
  // They live until `shown` has returned its string. The braces leave `sweep` null, as for a real
  // run.
  RenderOptions o;
  cli::TypedView typed;
  cli::ViewNotes notes;
  WindowSettings s;
  return shown(option_table(o, {&o.params, &o.centre, &typed, &notes}, s));
}

// The view's options read as render reads its own, with the explorer's
// defaults: the window's size, and no file written ("-" passes the output's
// checks). Of a --from file only the view is taken: its size is not the
// window's, and a tile's view is the whole picture's.
ViewCommand explore_view_command(WindowSettings& s) {
  RenderOptions defaults;
  defaults.width = kDefaultWidth;
  defaults.height = kDefaultHeight;
  defaults.output = "-";
  // The closure holds `s` by reference, so the settings must outlive the returned ViewCommand;
  // parse_explore_options uses it up within one call.
  return {[&s](RenderOptions& o, const cli::ViewTargets& view) { return option_table(o, view, s); },
          defaults, false, false};
}

}  // namespace

ExploreParse parse_explore_options(const std::vector<std::string>& args) {
  ExploreParse result;
  // A reference into the result: --host, --fullscreen and the note that --size was given are
  // written here while the arguments are parsed, the rest is copied over below.
  WindowSettings& s = result.settings;
  const RenderParse view = parse_view_command(args, explore_view_command(s));
  if (!view.ok) {
    result.error = view.error;
    return result;
  }
  result.help = view.options.help;
  result.version = view.options.version;
  // Help and version return before the view is copied, so the settings are not filled in then and
  // the caller must look at these two flags first.
  if (result.help || result.version) {
    result.ok = true;
    return result;
  }
  const RenderOptions& o = view.options;
  s.width = o.width;
  s.height = o.height;
  s.threads = o.threads;
  // Without --kernel the default in WindowSettings stays.
  if (o.kernel) s.kernel = *o.kernel;
  const FractalParams& p = o.params;
  // The explorer keeps a view as centre and spans, not corners: 0 to 6 by 0 to 4.5 becomes centre
  // 3, 2.25 and spans 6 and 4.5. fabs keeps the spans from going negative if a pair of corners
  // comes in descending order.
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
  return "Usage: torbanix explore [OPTION]...\n"
         "Explores the map in a window: the wheel zooms about the pointer, a drag pans,\n"
         "a right-button drag zooms into its box; every picture left standing is exact.\n"
         "\n" +
         options_shown(cli::option_help) +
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

std::string explore_option_man_text() { return options_shown(cli::option_man); }

// Settles errors, help and version first, then runs one of the two hosts. The host's status
// becomes the exit status, and its message goes to stderr unless the window was simply closed.
int explore_command(const std::vector<std::string>& args) {
  ExploreParse parsed = parse_explore_options(args);
  if (!parsed.ok) {
    std::fputs(cli::error_text("torbanix explore", parsed.error).c_str(), stderr);
    return exit_status::kUsage;
  }
  if (parsed.help) {
    std::fputs(explore_usage_text().c_str(), stdout);
    return exit_status::kSuccess;
  }
  if (parsed.version) {
    std::printf("%s\n", cli::version_line().c_str());
    return exit_status::kSuccess;
  }
  std::string error;
  // The terminal host branches off before load_window_module, so it runs even where the window
  // module cannot be loaded.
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
  // The icon is made only for the window host and only once its module is there; size and pixels
  // must be set together, from the same constant.
  parsed.settings.icon_size = kIconSize;
  parsed.settings.icon = make_icon(kIconSize);
  const int status = module->run(parsed.settings, &error);
  if (status != kWindowClosed) std::fprintf(stderr, "torbanix explore: %s\n", error.c_str());
  return status;
}

}  // namespace explore
