/*
 * Settles colour depth, image format and cell size for the terminal in three steps: choose the
 * queries, collect the answers, combine them with options and environment. Only probe_terminal
 * does input and output; it calls the other two, which depend on nothing but their arguments. When
 * no query is needed, the decision is made at once from empty answers.
 */
#include "host/terminal/terminal_probe.hpp"

#include <poll.h>
#include <unistd.h>

#include "host/common/pacer.hpp"
#include "host/terminal/terminal_session.hpp"

namespace host {
namespace {

constexpr int kInFd = 0;
// How long the terminal may take to answer the start-up queries.
constexpr int kProbeTimeoutMs = 250;
// The widest sixel image of a terminal that does not say: xterm's default
// (its maxGraphicSize), which shows nothing of a wider one and answers no
// question about it.
constexpr int kUntoldSixelMaxWidth = 1000;

int64_t now_ms() { return static_cast<int64_t>(steady_now_us() / 1000); }

}  // namespace

ProbeRequest terminal_queries(const HostOptions& options, const TerminalFacts& facts) {
  const ColorDepth from_env = colors_from_environment(facts.colorterm, facts.term);
  const bool plain = terminal_is_plain_console(facts.term);
  ProbeRequest request;
  request.truecolor = options.colors == TerminalColors::Auto && !plain &&
                      from_env != ColorDepth::TrueColor;
  request.graphics = !plain && (options.terminal_graphics == TerminalGraphics::Auto ||
                                options.terminal_graphics == TerminalGraphics::Kitty);
  // Asked only along with the graphics query, so with Sixel chosen by name an unknown cell size is
  // not asked for and ends as the 8x16 fallback.
  request.cell_size = request.graphics && (facts.cell_width <= 0 || facts.cell_height <= 0);
  request.sixel_size = !plain && (options.terminal_graphics == TerminalGraphics::Auto ||
                                  options.terminal_graphics == TerminalGraphics::Sixel);
  return request;
}

TerminalLook decide_terminal_look(const HostOptions& options, const TerminalFacts& facts,
                                  const ProbeAnswers& answers) {
  TerminalLook look;
  look.cell_width = facts.cell_width;
  look.cell_height = facts.cell_height;
  // Width and height are replaced together even if only one was missing, so that both come from
  // the same source.
  if (answers.cell_width > 0 && (look.cell_width <= 0 || look.cell_height <= 0)) {
    look.cell_width = answers.cell_width;
    look.cell_height = answers.cell_height;
  }

  switch (options.colors) {
    case TerminalColors::Ansi16: look.depth = ColorDepth::Ansi16; break;
    case TerminalColors::Palette256: look.depth = ColorDepth::Palette256; break;
    case TerminalColors::TrueColor: look.depth = ColorDepth::TrueColor; break;
    case TerminalColors::Auto:
      look.depth = answers.truecolor ? ColorDepth::TrueColor
                                     : colors_from_environment(facts.colorterm, facts.term);
      break;
  }

  const bool cells_known = look.cell_width > 0 && look.cell_height > 0;
  switch (options.terminal_graphics) {
    case TerminalGraphics::Blocks: look.graphics = GraphicsKind::Blocks; break;
    case TerminalGraphics::Kitty: look.graphics = GraphicsKind::Kitty; break;
    case TerminalGraphics::Sixel: look.graphics = GraphicsKind::Sixel; break;
    case TerminalGraphics::Auto:
      // Images need a known cell size here; without one, or without a matching answer, the default
      // Blocks stays. Kitty wins when both formats are reported.
      if (cells_known && answers.kitty)
        look.graphics = GraphicsKind::Kitty;
      else if (cells_known && answers.sixel)
        look.graphics = GraphicsKind::Sixel;
      break;
  }
  if (look.graphics == GraphicsKind::Sixel) {
    look.image_max_width = answers.sixel_max_width > 0 ? answers.sixel_max_width
                                                       : kUntoldSixelMaxWidth;
  }
  if (look.graphics != GraphicsKind::Blocks && !cells_known) {
    // Asked for images by name, the cell size untold: the common 8x16.
    look.cell_width = 8;
    look.cell_height = 16;
  }
  return look;
}

TerminalLook probe_terminal(const HostOptions& options, const TerminalFacts& facts,
                            TerminalSession& session, std::string* keys) {
  const ProbeRequest request = terminal_queries(options, facts);
  ProbeAnswers answers;
  // cell_size needs no test of its own, because it is only set together with graphics.
  if (request.truecolor || request.graphics || request.sixel_size) {
    std::string got;
    if (session.write(probe_queries(request))) {
      // One deadline covers all the answers: bytes that arrive do not extend the wait.
      const int64_t deadline = now_ms() + kProbeTimeoutMs;
      for (;;) {
        const int64_t left = deadline - now_ms();
        if (left <= 0) break;
        pollfd p{kInFd, POLLIN, 0};
        // A timeout and an interrupted poll both lead back to the deadline check above.
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char buffer[512];
        const ssize_t n = ::read(kInFd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
        // An answer may be split between two reads, so everything received so far is parsed again
        // each time.
        answers = parse_probe_answers(got);
        if (answers.device_attributes) break;
      }
    }
    // After a failed write got is empty and the answers stay empty too. The contents of keys are
    // replaced here, but left alone when nothing was asked.
    answers = parse_probe_answers(got);
    *keys = answers.other;
  }
  return decide_terminal_look(options, facts, answers);
}

}  // namespace host
