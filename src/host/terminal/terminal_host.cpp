#include "host/terminal/terminal_host.hpp"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/common/frame.hpp"
#include "host/common/pacer.hpp"
#include "host/common/quiet_stderr.hpp"
#include "host/common/screenshot.hpp"
#include "host/common/sound_notice.hpp"
#include "host/terminal/capabilities.hpp"
#include "host/terminal/graphics_painter.hpp"
#include "host/terminal/kitty.hpp"
#include "host/terminal/terminal_keys.hpp"
#include "host/terminal/terminal_output.hpp"
#include "host/terminal/terminal_probe.hpp"
#include "host/terminal/terminal_screen.hpp"
#include "host/terminal/terminal_session.hpp"
#include "pc/machine.hpp"
#include "sys/exit_registry.hpp"
#include "sys/exit_status.hpp"

#ifdef TORBANIX_HAVE_SOUND_MODULE
#include "host/common/sound_module.hpp"
#endif

namespace host {
namespace {

constexpr int kInFd = 0;
constexpr int kOutFd = 1;
constexpr PacerTiming kTerminalTiming{
    // The program polls the keyboard after every row and the status port in
    // tight loops; the terminal is read at most this often.
    .input_interval_us = 4000,
    // A picture being drawn is shown at about 12 frames a second.
    .present_interval_us = 80'000,
    // Bytes, a change of size and signals all wake the wait: no bound needed.
    .idle_slice_ms = -1,
};

#ifdef TORBANIX_HAVE_SOUND_MODULE
// How long the sound device may take to open (a sound configuration that is
// a FIFO, a sound server that does not answer) before the run goes on
// without it.
constexpr auto kSoundOpenTimeout = std::chrono::seconds(3);

// The sound device, opened before the terminal is taken, through the sound
// module (no window library). The device is opened on a thread of its own
// that holds the terminating signals (so the sound library's threads, which
// take its mask, never take one), while the main thread waits for it with
// every signal open: Ctrl+C and SIGTERM end the run even while the device
// hangs. The sound libraries report a missing device at length on standard
// error; we say it in one line.
std::unique_ptr<SpeakerSound> open_speaker() {
  std::string error;
  const SoundModule* module = load_sound_module(&error);
  if (module == nullptr) {
    say_no_sound(error);
    return nullptr;
  }
  struct Opening {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::unique_ptr<SpeakerSound> audio;
    std::string error;
  };
  auto opening = std::make_shared<Opening>();
  bool in_time = false;
  {
    QuietStderr quiet;
    std::thread([opening, module] {
      const sys::TerminatingSignalsBlocked blocked;
      std::string why;
      std::unique_ptr<SpeakerSound> audio = module->open_speaker(&why);
      const std::lock_guard<std::mutex> hold(opening->lock);
      opening->audio = std::move(audio);
      opening->error = why;
      opening->finished = true;
      opening->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> hold(opening->lock);
    // Left to itself when late: a device that opens after all is closed
    // again with the last reference.
    in_time = opening->done.wait_for(hold, kSoundOpenTimeout, [&] { return opening->finished; });
  }
  const std::lock_guard<std::mutex> hold(opening->lock);
  if (!in_time) {
    say_no_sound("the sound device did not open within 3 seconds");
    return nullptr;
  }
  if (!opening->audio) say_no_sound(opening->error);
  return std::move(opening->audio);
}
#endif

int64_t now_ms() { return static_cast<int64_t>(steady_now_us() / 1000); }

class TerminalHost final : public pc::Host, private PacedScreen {
 public:
  TerminalHost(int columns, int rows, int cell_width, int cell_height, const HostOptions& options)
      : options_(options),
        columns_(columns),
        rows_(rows),
        cell_width_(cell_width),
        cell_height_(cell_height),
        painter_(columns, rows, ColorDepth::Palette256),
        graphics_(GraphicsKind::Blocks, {}) {}

  bool open(const HostOptions& options, std::string* error) {
    pacer_.pace_work(options.speed.value_or(0));
#ifdef TORBANIX_HAVE_SOUND_MODULE
    if (options.sound) audio_ = open_speaker();
#endif
    if (!session_.open(error)) return false;
    const TerminalFacts facts{std::getenv("COLORTERM"), std::getenv("TERM"), cell_width_,
                              cell_height_};
    const TerminalLook look = probe_terminal(options_, facts, session_, &early_keys_);
    cell_width_ = look.cell_width;
    cell_height_ = look.cell_height;
    image_max_width_ = look.image_max_width;
    painter_ = TerminalPainter(columns_, rows_, look.depth);
    graphics_ = GraphicsPainter(look.graphics, geometry());
    output_.open(session_.output_fd());
    // Enough colour registers for a 256-colour picture (a VT340 starts
    // with 16).
    if (look.graphics == GraphicsKind::Sixel) output_.write("\x1b[?1;3;256S");
    return true;
  }

  ~TerminalHost() override { finish(); }

  pc::Clock::Kind clock_kind() const override { return pc::Clock::Kind::Real; }
  void poll(pc::Machine& machine, bool from_key_poll) override {
    pacer_.poll(machine, from_key_poll);
  }
  void wait_for_key(pc::Machine& machine) override { pacer_.wait_for_key(machine); }
  void wait(pc::Machine& machine, uint32_t ms) override { pacer_.wait(machine, ms); }

  void on_mode_set(pc::Machine&, uint16_t) override {
    pacer_.redraw_soon();  // show the new mode at the next chance
  }

  void on_speaker(pc::Machine&, uint32_t frequency_hz) override {
#ifdef TORBANIX_HAVE_SOUND_MODULE
    if (audio_) audio_->set_tone(frequency_hz);
#else
    (void)frequency_hz;  // no sound in this build (no ALSA): silent
#endif
  }

  // The program's standard output would scribble over the screen: it is kept
  // and written once the terminal is restored. Its BELs (a refused number)
  // ring the terminal's bell at once, as they would on the console.
  void on_stdout(pc::Machine&, const char* data, std::size_t size) override {
    for (std::size_t i = 0; i < size; ++i) {
      if (data[i] == '\a')
        output_.write("\a");
      else
        kept_stdout_ += data[i];
    }
  }

  void on_exit(pc::Machine&, int /*status*/) override { finish(); }

  // A snapshot of a finished picture: the command that renders it large,
  // shown (with standard error) once the terminal is given back.
  void on_file_saved(pc::Machine& machine, const char* name) override {
    const std::string message = snapshot_message(machine, options_.describe_picture, name);
    if (!message.empty()) std::fprintf(stderr, "torbanix: %s\n", message.c_str());
    note_in_title(std::string("saved ") + name);
  }

 private:
  CellGeometry geometry() const {
    return {columns_, rows_, cell_width_, cell_height_, image_max_width_};
  }

  // Reads what the terminal sent, waiting up to `timeout_ms` (-1: until
  // something happens) for keys or a change of size; while the terminal is
  // too small, waits until it is large enough. Returns true when the screen
  // must be drawn again (the size changed, the terminal was taken back after
  // a stop, or a frame held back for a busy terminal can go now).
  bool take_input(pc::Machine& machine, int timeout_ms) override {
    // A lone escape byte becomes the Esc key once no more bytes follow it.
    if (decoder_.pending() && (timeout_ms < 0 || timeout_ms > kEscapeTimeoutMs))
      timeout_ms = kEscapeTimeoutMs;
    bool redraw = pump(machine, timeout_ms);
    if (too_small_) {
      wait_until_large_enough(machine);
      redraw = true;
    }
    return redraw;
  }

  bool pump(pc::Machine& machine, int timeout_ms) {
    restore_title_when_due(false);
    if (!early_keys_.empty()) {
      // Keys typed while the terminal was being asked.
      keys_.clear();
      decoder_.feed(early_keys_, keys_);
      early_keys_.clear();
      deliver(machine);
    }
    // While output waits for the terminal, its room wakes the wait too.
    pollfd fds[3] = {{kInFd, POLLIN, 0}, {session_.wake_fd(), POLLIN, 0}, {-1, POLLOUT, 0}};
    if (output_.pending()) fds[2].fd = output_.fd();
    const int ready = ::poll(fds, 3, timeout_ms);
    bool redraw = false;
    if (ready > 0 && (fds[1].revents & POLLIN)) {
      char drain[64];
      while (::read(session_.wake_fd(), drain, sizeof drain) > 0) {
      }
    }
    if (output_.pending()) {
      output_.flush_some();
      if (frame_held_ && !output_.pending()) redraw = true;
    }
    if (session_.take_resized()) redraw = take_new_size() || redraw;
    // A hang-up comes with POLLIN too (a read then finds the end): it is
    // looked at first, or the host would poll for ever.
    bool hung_up = ready > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL));
    if (!hung_up && ready > 0 && (fds[0].revents & POLLIN)) {
      uint8_t buffer[256];
      const ssize_t n = ::read(kInFd, buffer, sizeof buffer);
      if (n > 0) {
        keys_.clear();
        decoder_.feed(buffer, static_cast<std::size_t>(n), keys_);
        deliver(machine);
        last_byte_ms_ = now_ms();
      }
      hung_up = n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR);
    }
    if (hung_up) {
      // The terminal went away: end the run as if the window were closed,
      // without touching the terminal again.
      session_.mark_lost();
      output_.discard();
      finish();
      throw pc::ProgramExit{exit_status::kSuccess, {}};
    }
    if (decoder_.pending() && now_ms() - last_byte_ms_ >= kEscapeTimeoutMs) {
      keys_.clear();
      decoder_.flush(keys_);
      deliver(machine);
    }
    return redraw;
  }

  void deliver(pc::Machine& machine) {
    for (const TerminalKey& key : keys_) {
      if (key.kind == TerminalKey::Kind::Quit) {
        // Ctrl+C interrupts the run, with the status of an interrupted
        // command.
        finish();
        throw pc::ProgramExit{exit_status::kInterrupted, {}};
      }
      if (key.kind == TerminalKey::Kind::Suspend) {
        suspend();
        continue;
      }
      if (too_small_) continue;  // typed blind at the resize request: dropped
      if (key.kind == TerminalKey::Kind::PrintScreen) {
        // Standard error is shown once the terminal is given back.
        const ScreenshotReport report = take_screenshot(machine, options_.describe_picture);
        std::fprintf(stderr, "torbanix: %s\n", report.message.c_str());
        note_in_title(report.name.empty() ? "the screen could not be saved"
                                          : "saved " + report.name);
        continue;
      }
      if (key.kind == TerminalKey::Kind::Extended)
        machine.keyboard().push_extended(key.code);
      else
        machine.keyboard().push(key.code);
    }
  }

  // Ctrl+Z: what is on its way is written (so no image is cut off), the
  // images are removed, and the stop handler does the rest.
  void suspend() {
    output_.drain(1000, kStallMs);
    if (graphics_.kind() == GraphicsKind::Kitty) {
      output_.write(graphics_.leave());
      output_.drain(1000, kStallMs);
    }
    ::raise(SIGTSTP);
  }

  bool take_new_size() {
    int columns = 0, rows = 0, cell_width = 0, cell_height = 0;
    if (!terminal_size(&columns, &rows, &cell_width, &cell_height)) return false;
    columns_ = columns;
    rows_ = rows;
    // Keep the cell size learnt at start-up where the terminal tells none.
    if (cell_width > 0 && cell_height > 0) {
      cell_width_ = cell_width;
      cell_height_ = cell_height;
    }
    painter_.resize(columns, rows);
    graphics_.resize(geometry());
    output_.discard();  // what was not written belongs to the old screen
    shown_ = Shown::Nothing;
    too_small_ = columns < pc::kTextColumns || rows < pc::kTextRows - 1;
    return true;
  }

  // The program is kept waiting (inside whatever machine call pumped) until
  // the terminal is large enough again.
  void wait_until_large_enough(pc::Machine& machine) {
    while (too_small_) {
      show(machine, true);
      if (!too_small_) break;  // the screen changed to one that fits
      pump(machine, -1);
    }
  }

  // Whether the screen fits: 80 columns, and 25 rows or 24 where the text
  // screen has a blank row to leave out (a graphics screen scales to 24).
  bool fits(pc::Machine& machine) {
    if (columns_ < pc::kTextColumns || rows_ < pc::kTextRows - 1) return false;
    if (rows_ >= pc::kTextRows || machine.video_kind() != pc::VideoKind::Text) return true;
    read_text_cells(machine);
    return droppable_text_row(cells_) >= 0;
  }

  void read_text_cells(pc::Machine& machine) {
    cells_.resize(static_cast<std::size_t>(pc::kTextColumns) * pc::kTextRows);
    for (int r = 0; r < pc::kTextRows; ++r)
      for (int c = 0; c < pc::kTextColumns; ++c)
        cells_[static_cast<std::size_t>(r) * pc::kTextColumns + c] = machine.text().cell(c, r);
  }

  void show(pc::Machine& machine, bool blink_visible) override {
    too_small_ = !fits(machine);
    const bool text = machine.video_kind() == pc::VideoKind::Text;
    // A terminal that draws images shows the pictures as large as it can;
    // where that is larger than the 80x25 cells, the text screens come as
    // the same image, so the screen keeps its size from one to the next.
    const bool larger = columns_ > pc::kTextColumns || rows_ > pc::kTextRows;
    const bool images = !too_small_ && graphics_.kind() != GraphicsKind::Blocks &&
                        (!text || larger);
    frame_held_ = false;
    std::string out;
    // Switching between images and characters, the screen is cleared once
    // (ST first: a sequence cut off by a change of size ends here).
    const Shown now = images ? Shown::Images : Shown::Cells;
    if (shown_ != now) {
      out += shown_ == Shown::Images ? graphics_.leave() : std::string("\x1b\\\x1b[0;40m\x1b[2J");
      painter_.invalidate();
      graphics_.invalidate();
      shown_ = now;
    }
    if (too_small_) {
      out += painter_.paint_message(
          "TORBANIX needs a terminal of at least 80x24 characters; this one is " +
          std::to_string(painter_.columns()) + "x" + std::to_string(painter_.rows()) +
          ". Please make it larger to continue.");
    } else if (text && !images) {
      read_text_cells(machine);
      out += painter_.paint_text(cells_, blink_visible);
    } else if (images) {
      // The terminal has not taken the last frame yet: this one waits
      // until it has room (take_input asks for the redraw then).
      if (output_.pending()) {
        frame_held_ = true;
        output_.write(out);
        return;
      }
      out += graphics_.paint(render_frame(machine, blink_visible));
    } else {
      out += painter_.paint_frame(render_frame(machine, true));
    }
    if (out.empty()) return;
    // Synchronized output: terminals that know it show the change at once.
    out.insert(0, "\x1b[?2026h");
    out += "\x1b[?2026l";
    output_.write(out);
  }

  // Gives the terminal back and writes what the program wrote meanwhile.
  // The terminal's title names a file just saved for a few seconds; the
  // title it had is kept on the terminal's title stack meanwhile (a
  // terminal without one keeps the note). Not on a plain console, which
  // has no title.
  void note_in_title(const std::string& note) {
    if (terminal_is_plain_console(std::getenv("TERM"))) return;
    if (title_note_until_ms_ == 0) output_.write("\x1b[22;2t");
    output_.write("\x1b]2;TORBANIX: " + note + "\x1b\\");
    title_note_until_ms_ = now_ms() + kTitleNoteMs;
  }

  void restore_title_when_due(bool now) {
    if (title_note_until_ms_ == 0 || (!now && now_ms() < title_note_until_ms_)) return;
    output_.write("\x1b[23;2t");
    title_note_until_ms_ = 0;
  }

  void finish() {
    if (finished_) return;
    finished_ = true;
    if (!session_.lost()) restore_title_when_due(true);
#ifdef TORBANIX_HAVE_SOUND_MODULE
    audio_.reset();
#endif
    if (!session_.lost()) {
      // The last frame is let through, unless the terminal takes nothing.
      bool drained = output_.drain(2000, kStallMs);
      if (drained && shown_ == Shown::Images && graphics_.kind() == GraphicsKind::Kitty) {
        output_.write(kitty_delete_all());
        drained = output_.drain(500, kStallMs);
      }
      if (!drained) session_.mark_stalled();
    }
    output_.close();
    session_.close(kept_stdout_);
    kept_stdout_.clear();
  }

  enum class Shown { Nothing, Cells, Images };

  static constexpr int64_t kTitleNoteMs = 4000;
  int64_t title_note_until_ms_ = 0;  // the title names a saved file until then (0: it does not)

  HostOptions options_;
  int columns_;
  int rows_;
  int cell_width_;
  int image_max_width_ = 0;  // the widest image the terminal shows (0: no limit known)
  int cell_height_;
  TerminalSession session_;
  TerminalPainter painter_;
  GraphicsPainter graphics_;
  TerminalOutput output_;
  TerminalKeyDecoder decoder_;
  std::vector<TerminalKey> keys_;
  std::vector<pc::TextCell> cells_;
  std::string kept_stdout_;
  std::string early_keys_;
  Shown shown_ = Shown::Nothing;
  bool too_small_ = false;
  bool frame_held_ = false;
  bool finished_ = false;
  int64_t last_byte_ms_ = 0;
#ifdef TORBANIX_HAVE_SOUND_MODULE
  std::unique_ptr<SpeakerSound> audio_;
#endif
  RealTimePacer pacer_{*this, kTerminalTiming};
};

}  // namespace

std::unique_ptr<pc::Host> make_terminal_host(const host::HostOptions& options, std::string* error) {
  if (!::isatty(kInFd) || !::isatty(kOutFd)) {
    if (error) *error = "the terminal host needs standard input and output to be a terminal";
    return nullptr;
  }
  int columns = 0, rows = 0, cell_width = 0, cell_height = 0;
  if (!terminal_size(&columns, &rows, &cell_width, &cell_height)) {
    columns = pc::kTextColumns;  // size unknown: assume the classic screen
    rows = pc::kTextRows;
  }
  auto host = std::make_unique<TerminalHost>(columns, rows, cell_width, cell_height, options);
  if (!host->open(options, error)) return nullptr;
  return host;
}

}  // namespace host
