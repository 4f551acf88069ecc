// torbanix: builds the emulated PC from the host options, shows it through
// the chosen host, and runs the program on it. `torbanix render ...` draws one
// picture into a file instead.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/main_sequence.hpp"
#include "app/state.hpp"
#include "cli/command_line.hpp"
#include "explore/explore_command.hpp"
#include "render/icon.hpp"
#include "render/png_parameters.hpp"
#include "render/render_command.hpp"
#include "fractal/kernel.hpp"
#include "fractal/renderer.hpp"
#include "fractal/row_pipeline.hpp"
#include "host/headless/headless_host.hpp"
#include "host/headless/keyscript.hpp"
#include "host/common/config_file.hpp"
#include "host/common/options.hpp"
#include "host/headless/recorder.hpp"
#include "host/terminal/terminal_host.hpp"
#include "pc/adapter.hpp"
#include "pc/files.hpp"
#include "pc/host.hpp"
#include "pc/machine.hpp"
#include "sys/exit_registry.hpp"
#include "sys/exit_status.hpp"
#include "video/display.hpp"
#if TORBANIX_HAVE_SDL
#include "host/common/window_module.hpp"
#endif

namespace {

constexpr int kWindowIconSize = 64;

int usage_error(const std::string& message) {
  std::fputs(cli::error_text("torbanix", message).c_str(), stderr);
  return exit_status::kUsage;
}

int error(const std::string& message, int status) {
  std::fputs(message_line("torbanix", message).c_str(), stderr);
  return status;
}

#if TORBANIX_HAVE_SDL
bool display_available() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
}
#endif

// The host when none was asked for: a window when one can be opened, else
// the terminal we run in.
host::HostKind default_host() {
#if TORBANIX_HAVE_SDL
  if (display_available()) return host::HostKind::Sdl;
#endif
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) return host::HostKind::Terminal;
  return host::HostKind::Auto;  // none fits
}

#if TORBANIX_HAVE_SDL
// The options of a window, with the program's icon for it.
host::HostOptions with_window_icon(host::HostOptions options) {
  options.window_icon_size = kWindowIconSize;
  options.window_icon = make_icon(kWindowIconSize);
  return options;
}
#endif

// The picture the program finished last, as render's parameter chunks: the
// view and steps of the form, the scheme and the mode's size, so that
// `render --from` of a screenshot draws the same pixels.
sys::PngText describe_finished_picture(Kernel kernel) {
  RenderOptions picture;
  picture.params = app_state.params;
  picture.width = display_info.x_res;
  picture.height = display_info.y_res;
  picture.scheme = app_state.scheme;
  picture.kernel = kernel;
  return parameter_texts(picture);
}

// A run from the desktop entry: the files it writes go to the user's
// pictures folder (or the home folder), not to whatever folder the desktop
// started it in.
int enter_pictures_folder() {
  const char* home = std::getenv("HOME");
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  const std::string config =
      config_home != nullptr && config_home[0] == '/'
          ? std::string(config_home)
          : (home != nullptr && home[0] == '/' ? std::string(home) + "/.config" : std::string());
  std::string why;
  const std::string folder = host::desktop_output_folder(
      host::pictures_folder(std::getenv("XDG_PICTURES_DIR"), config, home), home, &why);
  if (folder.empty()) return error(why, exit_status::kFailure);
  if (::chdir(folder.c_str()) != 0)
    return error("cannot write into " + folder + ": " + std::strerror(errno),
                 exit_status::kFailure);
  return exit_status::kSuccess;
}

// A key script is a few kilobytes; anything past this is not one (a device
// such as /dev/zero would otherwise fill the memory).
constexpr std::size_t kMaxKeyScriptBytes = 4u << 20;

// The whole file (a pipe such as /dev/stdin too); false with `*why` when it
// cannot be read (a folder included) or is larger than a key script can be.
bool read_file(const std::string& path, std::string* out, std::string* why) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    *why = std::strerror(errno);
    return false;
  }
  char buffer[4096];
  std::size_t n = 0;
  bool too_large = false;
  while (!too_large && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    out->append(buffer, n);
    too_large = out->size() > kMaxKeyScriptBytes;
  }
  const bool failed = std::ferror(f) != 0;
  if (failed) *why = std::strerror(errno);
  std::fclose(f);
  if (too_large) *why = "it is larger than 4 MiB, more than any key script";
  return !failed && !too_large;
}

// The headless host of the options: the key script parsed (a malformed one
// is refused before anything runs) and the recording folder made.
std::unique_ptr<host::HeadlessHost> make_headless(const host::HostOptions& options, int* status) {
  std::string script;
  if (options.keys) {
    script = *options.keys;
  } else if (std::string why; options.keys_file && !read_file(*options.keys_file, &script, &why)) {
    *status =
        error("cannot read the key script " + *options.keys_file + ": " + why, exit_status::kUsage);
    return nullptr;
  }
  host::KeyScript parsed = host::parse_key_script(script);
  if (!parsed.ok) {
    *status = error(parsed.error, exit_status::kUsage);
    return nullptr;
  }
  std::unique_ptr<host::Recorder> recorder;
  if (options.record_dir) {
    std::string why;
    recorder = host::Recorder::open(*options.record_dir, &why);
    if (!recorder) {
      *status = error(why, exit_status::kUsage);
      return nullptr;
    }
  }
  return std::make_unique<host::HeadlessHost>(std::move(parsed.keys), std::move(recorder));
}

int run(const std::vector<std::string>& args) {
  // Every terminating signal removes the temporary files and gives the
  // terminal back (whatever has registered with the registry) before it ends
  // the process as it would have.
  sys::install_signal_handlers();
  if (!args.empty() && args[0] == "render") {
    return render_command(std::vector<std::string>(args.begin() + 1, args.end()));
  }
  if (!args.empty() && args[0] == "explore") {
    return explore::explore_command(std::vector<std::string>(args.begin() + 1, args.end()));
  }

  const host::ParseResult parsed = host::parse_host_options_and_config(
      args, std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  if (!parsed.ok && parsed.in_config_file) return error(parsed.error, exit_status::kUsage);
  if (!parsed.ok) return usage_error(parsed.error);
  host::HostOptions options = parsed.options;
  if (options.help) {
    std::fputs(host::usage_text().c_str(), stdout);
    return exit_status::kSuccess;
  }
  if (options.version) {
    std::printf("%s\n", cli::version_line().c_str());
    return exit_status::kSuccess;
  }
  if (options.list_adapters) {
    std::fputs(pc::adapter_profile_list().c_str(), stdout);
    return exit_status::kSuccess;
  }

  if (options.pictures_folder) {
    if (int status = enter_pictures_folder(); status != 0) return status;
  }

  pc::Machine machine(pc::adapter_profile(options.adapter));
  for (const std::string& fault : options.faults) machine.faults().enable(fault);
  Kernel kernel = default_kernel();
  if (!options.kernel.empty()) {
    kernel = *kernel_from_name(options.kernel);  // the option took only a kernel of this build
  }
  // The program's pictures all go through this one.
  RowPipeline rows(kernel, options.threads);
  set_program_rows(&rows);
  options.describe_picture = [kernel] { return describe_finished_picture(kernel); };

  host::HostKind kind = options.host == host::HostKind::Auto ? default_host() : options.host;
  std::unique_ptr<pc::Host> shown;
  std::string why;
  switch (kind) {
    case host::HostKind::Headless: {
      int status = 0;
      std::unique_ptr<host::HeadlessHost> h = make_headless(options, &status);
      if (!h) return status;
      shown = std::move(h);
      break;
    }
    case host::HostKind::Terminal:
      shown = host::make_terminal_host(options, &why);
      if (!shown) return error(why, exit_status::kFailure);
      break;
    case host::HostKind::Sdl:
#if TORBANIX_HAVE_SDL
      if (const host::WindowModule* module = host::load_window_module(&why))
        shown = module->make_window_host(with_window_icon(options), &why);
      // Chosen only because a display seemed to be there (a stale DISPLAY
      // in a remote shell, say): the terminal we run in serves instead.
      if (!shown && options.host == host::HostKind::Auto && isatty(STDIN_FILENO) &&
          isatty(STDOUT_FILENO)) {
        std::fprintf(stderr, "torbanix: %s; using the terminal\n", why.c_str());
        shown = host::make_terminal_host(options, &why);
      }
      if (!shown) return error(why, exit_status::kFailure);
#else
      return error(
          "this build has no window support (it was built without SDL2); use "
          "--host=terminal or --host=headless",
          exit_status::kFailure);
#endif
      break;
    case host::HostKind::Auto:
      return error(
          "there is no display for a window and no terminal on standard input and "
          "output; use --host=headless (with --keys=SCRIPT)",
          exit_status::kUsage);
  }

  int status = run_program_on(machine, *shown);
  // A recording whose last line could not be written: the run failed.
  const auto* headless = dynamic_cast<const host::HeadlessHost*>(shown.get());
  if (headless != nullptr && status != exit_status::kFailure &&
      !headless->recording_error().empty())
    status = error(headless->recording_error(), exit_status::kFailure);
  shown.reset();  // the terminal and the window are given back here
  pc::discard_all_temporary_files();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    return run(args);
  } catch (const std::exception& e) {
    std::fputs(message_line("torbanix", e.what()).c_str(), stderr);
    return exit_status::kFailure;
  }
}
