// The explorer in a terminal: the session and the probe of the terminal host,
// its image encoders, and a loop of its own around the Explorer.
#include "explore/terminal/explore_terminal.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "explore/explorer.hpp"
#include "host/terminal/kitty.hpp"
#include "host/terminal/sixel.hpp"
#include "host/terminal/terminal_probe.hpp"
#include "host/terminal/terminal_session.hpp"
#include "schemes/scheme_rules.hpp"

namespace explore {

namespace {

// Runs the explorer in a terminal with one loop: it waits briefly for input, turns bytes into
// Explorer moves, collects what the workers have finished and repaints when something changed and
// the frame interval has passed. Input split between reads waits in pending_, and dirty_ carries
// the need for a repaint from the handlers to the painting step. The layout ties together the
// picture's size, the pointer's coordinates and the encoders, so a new terminal size must change
// the layout and the explorer together.
constexpr int kPollMs = 10;
constexpr int64_t kBlocksFrameMs = 33;  // the most paints a second
constexpr int64_t kImageFrameMs = 80;
// Mode 1000 reports presses and releases, 1002 adds motion while a button is held, and 1006
// selects the "<button;column;row" form that take_sequence reads.
constexpr const char* kMouseOn = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
constexpr const char* kMouseOff = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";
constexpr uint32_t kImageId = 77;

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The picture's size for a terminal of columns x rows cells (the last row
// is the status line).
struct Layout {
  int columns = 0;
  int rows = 0;
  int width = 0;  // the picture in pixels
  int height = 0;
  double pixel_per_column = 1;  // pointer cells to picture pixels
  double pixel_per_row = 2;
};

// An image terminal of 80 x 24 cells of 10 x 20 pixels gets 800 x 456: 23 rows make 460 pixels,
// cut to a multiple of 6. Half blocks in the same terminal give 80 x 46. Without a known cell size
// the block measures serve for images too.
Layout layout_for(host::GraphicsKind kind, int columns, int rows, int cell_w, int cell_h) {
  Layout l;
  l.columns = std::max(columns, 2);
  l.rows = std::max(rows, 2);
  if (kind != host::GraphicsKind::Blocks && cell_w > 0 && cell_h > 0) {
    l.width = l.columns * cell_w;
    // Sixel rows are 6 pixels: none may reach the status row.
    l.height = std::max(6, ((l.rows - 1) * cell_h) / 6 * 6);
    l.pixel_per_column = cell_w;
    l.pixel_per_row = cell_h;
  } else {
    l.width = l.columns;
    l.height = 2 * (l.rows - 1);
    l.pixel_per_column = 1;
    l.pixel_per_row = 2;
  }
  return l;
}

std::string move_to(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// Half blocks: the upper pixel in the foreground of U+2580, the lower in
// the background.
std::string blocks(const std::vector<uint8_t>& rgb, const Layout& l) {
  std::string out;
  // A cell takes at most 39 bytes, 36 for the colours with three-digit values and 3 for the
  // character, so 40 per cell avoids regrowth, and the status row's share leaves room for the
  // cursor moves.
  out.reserve(static_cast<size_t>(l.width) * static_cast<size_t>(l.rows) * 40);
  for (int row = 0; row < l.height / 2; ++row) {
    out += move_to(row + 1, 1);
    for (int x = 0; x < l.width; ++x) {
      const uint8_t* up = &rgb[(static_cast<size_t>(2 * row) * l.width + x) * 3];
      const uint8_t* down = &rgb[(static_cast<size_t>(2 * row + 1) * l.width + x) * 3];
      char cell[64];
      std::snprintf(cell, sizeof cell, "\x1b[38;2;%d;%d;%d;48;2;%d;%d;%dm\xe2\x96\x80", up[0],
                    up[1], up[2], down[0], down[1], down[2]);
      out += cell;
    }
  }
  out += "\x1b[0m";
  return out;
}

std::string image(host::GraphicsKind kind, const std::vector<uint8_t>& rgb, const Layout& l) {
  std::vector<host::Rgb> pixels(static_cast<size_t>(l.width) * static_cast<size_t>(l.height));
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = {rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]};
  std::string out = move_to(1, 1);
  if (kind == host::GraphicsKind::Kitty)
    out += host::encode_kitty(pixels, l.width, l.height, kImageId);
  else
    out += host::encode_sixel(host::index_colors(pixels.data(), l.width, l.height));
  return out;
}

std::string status_row(const std::string& status, const Layout& l) {
  std::string text = status.substr(0, static_cast<size_t>(l.columns));
  // Padding to the full width overwrites what a longer status left behind.
  text.resize(static_cast<size_t>(l.columns), ' ');
  return move_to(l.rows, 1) + "\x1b[0;7m" + text + "\x1b[0m";
}

class TerminalExplorer {
 public:
  explicit TerminalExplorer(const WindowSettings& settings) : settings_(settings) {}

  int run(std::string* error);

 private:
  void take_input(const std::string& bytes);
  bool take_sequence(const std::string& bytes, size_t* at);
  void mouse(int button, int column, int row, bool release);
  void key(char c);
  void follow_size();

  WindowSettings settings_;
  host::TerminalSession session_;
  host::TerminalLook look_;
  Layout layout_;
  std::unique_ptr<Explorer> explorer_;
  // Bytes not yet parsed: the start of an unfinished sequence, and at first whatever
  // probe_terminal put there.
  std::string pending_;
  // One line for each save, its command or its error, held back until the session closes because
  // the picture owns the screen until then.
  std::string printed_;
  bool quit_ = false;
  bool dirty_ = true;
  int64_t painted_ms_ = 0;
  std::string shown_status_;
  bool dragging_ = false;
  double drag_x_ = 0, drag_y_ = 0;
  // False from the press to the first motion, so that only this motion is passed to drag() as the
  // first and the whole drag stays one step of the history.
  bool drag_moved_ = false;
  bool boxing_ = false;
  double box_x_ = 0, box_y_ = 0;
};

// Needs look_ from the probe, whose cell size fills in where the terminal reports 0. The first
// call comes before explorer_ exists, which is why it is tested.
void TerminalExplorer::follow_size() {
  int columns = 80, rows = 24, cell_w = 0, cell_h = 0;
  host::terminal_size(&columns, &rows, &cell_w, &cell_h);
  if (cell_w == 0) cell_w = look_.cell_width;
  if (cell_h == 0) cell_h = look_.cell_height;
  layout_ = layout_for(look_.graphics, columns, rows, cell_w, cell_h);
  if (explorer_) explorer_->resize(layout_.width, layout_.height);
  // The old picture may reach beyond the new one, so the screen is cleared and a full repaint
  // asked for.
  session_.write("\x1b[2J");
  dirty_ = true;
}

int TerminalExplorer::run(std::string* error) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    *error = "--host=terminal needs a terminal on standard input and output";
    return kWindowCannotStart;
  }
  if (!session_.open(error)) return kWindowCannotStart;
  host::TerminalFacts facts;
  facts.colorterm = std::getenv("COLORTERM");
  facts.term = std::getenv("TERM");
  int columns = 0, rows = 0;
  host::terminal_size(&columns, &rows, &facts.cell_width, &facts.cell_height);
  look_ = host::probe_terminal(host::HostOptions{}, facts, session_, &pending_);
  // Must come before the Explorer is made, which takes its size from layout_.
  follow_size();
  explorer_ = std::make_unique<Explorer>(settings_.start, layout_.width, layout_.height,
                                         settings_.threads, settings_.kernel);
  session_.write(kMouseOn);
  // Handles what the probe left in pending_ without waiting for a key. It has to follow the making
  // of explorer_, which the handlers call.
  take_input("");
  while (!quit_ && !session_.lost()) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {session_.wake_fd(), POLLIN, 0}};
    // The timeout lets the loop go on without input, so finished rows still reach the screen.
    if (::poll(fds, 2, kPollMs) > 0) {
      if ((fds[0].revents & POLLIN) != 0) {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) break;
        take_input(std::string(buffer, static_cast<size_t>(n)));
      }
      if ((fds[1].revents & POLLIN) != 0) {
        char drain[64];
        // Empties the descriptor so that old wake-ups do not end the next poll at once. The loop
        // stops when a read brings nothing or fails, so it relies on the descriptor not blocking
        // when empty.
        while (::read(session_.wake_fd(), drain, sizeof drain) > 0) {
        }
      }
    }
    if (session_.take_resized()) follow_size();
    if (explorer_->update()) dirty_ = true;
    if (const std::optional<SaveResult> saved = explorer_->take_save_result())
      printed_ += (saved->ok ? saved->command : "torbanix explore: " + saved->error) + "\n";
    const int64_t frame_ms = look_.graphics == host::GraphicsKind::Blocks ? kBlocksFrameMs
                                                                          : kImageFrameMs;
    const std::string status = explorer_->status();
    // Until the interval has passed dirty_ stays set, so several changes merge into one paint. A
    // change of the status alone rewrites just its row.
    if ((dirty_ || status != shown_status_) && now_ms() - painted_ms_ >= frame_ms) {
      std::string out = "\x1b[?25l";
      if (dirty_) {
        out += look_.graphics == host::GraphicsKind::Blocks
                   ? blocks(explorer_->picture(), layout_)
                   : image(look_.graphics, explorer_->picture(), layout_);
      }
      out += status_row(status, layout_);
      session_.write(out);
      shown_status_ = status;
      dirty_ = false;
      // Taken after the write, so a slow terminal gets the whole interval before the next paint.
      painted_ms_ = now_ms();
    }
  }
  // Mouse reports are switched off before the session closes; otherwise the shell would receive
  // them as typed text.
  std::string leave = kMouseOff;
  if (look_.graphics == host::GraphicsKind::Kitty) leave += host::kitty_delete_all();
  session_.write(leave);
  session_.close(printed_);
  return kWindowClosed;
}

void TerminalExplorer::take_input(const std::string& bytes) {
  pending_ += bytes;
  size_t at = 0;
  while (at < pending_.size()) {
    const char c = pending_[at];
    if (c == '\x1b') {
      if (at + 1 >= pending_.size()) break;  // the rest of it is on its way (or Esc alone)
      // An unfinished sequence leaves `at` on its Esc, so the erase below keeps it for the next
      // read. From "h", Esc, "[" the h is handled and Esc "[" stays.
      if (!take_sequence(pending_, &at)) break;
      continue;
    }
    key(c);
    ++at;
  }
  pending_.erase(0, at);
  // Esc alone, with nothing after it: quit.
  if (pending_ == "\x1b") {
    quit_ = true;
    pending_.clear();
  }
}

// One escape sequence from `*at`; false when it is not complete yet.
bool TerminalExplorer::take_sequence(const std::string& s, size_t* at) {
  const size_t start = *at;
  // The caller has checked that a byte follows the Esc. Arrow keys arrive as Esc [ A or, in
  // application mode, as Esc O A; both forms go on to the same switch.
  if (s[start + 1] != '[' && s[start + 1] != 'O') {
    quit_ = true;  // Esc and a key: Esc
    *at = start + 1;
    return true;
  }
  size_t end = start + 2;
  while (end < s.size() && !(s[end] >= 0x40 && s[end] <= 0x7e)) ++end;
  if (end >= s.size()) return false;
  const std::string body = s.substr(start + 2, end - start - 2);
  const char final = s[end];
  *at = end + 1;
  // Left button pressed at column 10, row 5 is Esc [<0;10;5M; a small m at the end means release.
  if (!body.empty() && body[0] == '<' && (final == 'M' || final == 'm')) {
    int button = 0, column = 0, row = 0;
    if (std::sscanf(body.c_str() + 1, "%d;%d;%d", &button, &column, &row) == 3)
      mouse(button, column, row, final == 'm');
    return true;
  }
  // The arrows ignore the body, so one with a modifier, such as Esc [1;5C for Ctrl+Right, pans
  // like the plain key.
  switch (final) {
    case 'A': explorer_->pan_step(0, -1); break;
    case 'B': explorer_->pan_step(0, 1); break;
    case 'C': explorer_->pan_step(1, 0); break;
    case 'D': explorer_->pan_step(-1, 0); break;
    case 'H': explorer_->home(); break;
    case '~':
      // Some terminals send Home as Esc [1~ or Esc [7~ instead of Esc [H.
      if (body == "1" || body == "7") explorer_->home();
      break;
    default: break;
  }
  dirty_ = true;
  return true;
}

void TerminalExplorer::mouse(int button, int column, int row, bool release) {
  // The middle of the cell, in the picture's pixels.
  const double x = (column - 0.5) * layout_.pixel_per_column;
  const double y = (row - 0.5) * layout_.pixel_per_row;
  const bool motion = (button & 32) != 0;
  // Drops the motion bit and the Shift, Meta and Ctrl bits, so a modifier does not change the
  // action: 68, the wheel up with Shift, becomes 64.
  const int which = button & ~(32 | 4 | 8 | 16);
  if (which == 64 || which == 65) {
    explorer_->zoom_at(x, y, which == 64 ? 1 : -1);
  } else if (which == 0) {
    if (release) {
      dragging_ = false;
    } else if (!motion || !dragging_) {
      dragging_ = true;
      drag_moved_ = false;
      drag_x_ = x;
      drag_y_ = y;
    } else {
      // drag() gets the way since the last report, not since the press, so the anchor moves on
      // after each call.
      explorer_->drag(x - drag_x_, y - drag_y_, !drag_moved_);
      drag_moved_ = true;
      drag_x_ = x;
      drag_y_ = y;
    }
  } else if (which == 2) {
    if (!release && !motion) {
      boxing_ = true;
      box_x_ = x;
      box_y_ = y;
    } else if (release && boxing_) {
      boxing_ = false;
      // The corners go over in the order they were drawn, so the second may lie left of or above
      // the first. A release without a press seen before it does nothing.
      explorer_->zoom_box(box_x_, box_y_, x, y);
    }
  }
  dirty_ = true;
}

void TerminalExplorer::key(char c) {
  switch (c) {
    case 'h': explorer_->step_h(-1, false); break;
    case 'H': explorer_->step_h(1, false); break;
    case 'p': explorer_->step_p(-1, false); break;
    case 'P': explorer_->step_p(1, false); break;
    case '\x08': explorer_->step_h(-1, true); break;  // Ctrl+H: a fine step down
    case '\x10': explorer_->step_p(-1, true); break;  // Ctrl+P
    case '[': explorer_->halve_iterations(); break;
    case ']': explorer_->double_iterations(); break;
    case '+':
    case '=': explorer_->zoom_step(1); break;
    case '-': explorer_->zoom_step(-1); break;
    case '\x7f': explorer_->undo(); break;  // Backspace
    case 'r': explorer_->redo(); break;     // Shift+Backspace does not reach a terminal
    case 's': explorer_->request_save(); break;
    case 'i': explorer_->toggle_status(); break;
    case 'q':
    case '\x03': quit_ = true; break;
    default:
      if (c >= 'a' && c <= 'z') {
        // Letters with a case above never get here, so a scheme cannot be reached through them. A
        // letter without a rule changes nothing.
        if (const SchemeRule* rule = scheme_rule_for_letter(c)) explorer_->set_scheme(rule->scheme);
      }
      break;
  }
  dirty_ = true;
}

}  // namespace

int run_terminal_explorer(const WindowSettings& settings, std::string* error) {
  TerminalExplorer explorer(settings);
  return explorer.run(error);
}

}  // namespace explore
