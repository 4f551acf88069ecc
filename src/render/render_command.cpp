// `torbanix render`: the full-screen picture of the given parameters, written
// to a TARGA or PNG file (or a sweep of them, or a film), computed by the
// same per-pixel work and the same row machinery as the interactive
// picture. The command's run and its report on standard error.
#include "render/render_command.hpp"

#include <chrono>
#include <cstdio>

#include "cli/command_line.hpp"
#include "render/interrupt_notice.hpp"
#include "sys/exit_status.hpp"

int render_command(const std::vector<std::string>& args) {
  const RenderParse parsed = parse_render_options(args);
  if (!parsed.ok) {
    std::fputs(cli::error_text("torbanix render", parsed.error).c_str(), stderr);
    return exit_status::kUsage;
  }
  if (parsed.options.help) {
    std::fputs(render_usage_text().c_str(), stdout);
    return exit_status::kSuccess;
  }
  if (parsed.options.version) {
    std::printf("%s\n", cli::version_line().c_str());
    return exit_status::kSuccess;
  }
  for (const std::string& change : parsed.changes)
    std::fputs(message_line("torbanix render", change).c_str(), stderr);
  const RenderOptions& o = parsed.options;
  const auto start = std::chrono::steady_clock::now();
  std::string error;
  std::string written;
  int status = exit_status::kSuccess;
  if (o.sweep.frames > 0) {
    // Ctrl+C keeps the finished frames; the same command with --resume
    // makes the rest.
    std::vector<std::string> again = {"torbanix", "render"};
    again.insert(again.end(), args.begin(), args.end());
    if (!o.sweep.resume) again.push_back("--resume");
    const InterruptNotice notice(
        "torbanix render: stopped; the finished frames are kept. To make "
        "the rest: " +
        shell_words(again));
    status = run_sweep(o, &written, &error);
  } else {
    status = run_render(o, &error);
    written = (o.output == "-" ? std::string("the picture to standard output") : o.output) + " (" +
              std::to_string(o.width) + "x" + std::to_string(o.height) + ")";
    if (o.tile.given()) {
      const RowBand band = tile_rows(o.tile, o.height);
      written = o.output + " (rows " + std::to_string(band.begin + 1) + " to " +
                std::to_string(band.end) + " of " + std::to_string(o.width) + "x" +
                std::to_string(o.height) + ")";
    }
  }
  if (status != exit_status::kSuccess) {
    std::fputs(message_line("torbanix render", error).c_str(), stderr);
    return status;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "torbanix render: wrote %s in %.2f s\n", written.c_str(), seconds);
  return exit_status::kSuccess;
}
