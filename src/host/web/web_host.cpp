#include "host/web/web_host.hpp"

#include <emscripten/emscripten.h>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "host/common/frame.hpp"
#include "host/web/web_keys.hpp"
#include "pc/keyboard.hpp"
#include "pc/machine.hpp"

// The page side (page.js) is Module.page; these are its entry points.

// Yields to the browser until a key is pressed on the page or `timeout_ms`
// has passed (0: only let the browser run what is due, then go on).
EM_ASYNC_JS(void, web_wait_event, (int timeout_ms), {
  await Module.page.waitEvent(timeout_ms);
});

// The next key pressed on the page: its name into `name` (UTF-8), the result
// bit 0 for Ctrl, bit 1 for Alt; -1 when no key is waiting.
EM_JS(int, web_next_key, (char* name, int size), {
  const key = Module.page.nextKey();
  if (!key) return -1;
  stringToUTF8(key.key, name, size);
  return (key.ctrl ? 1 : 0) | (key.alt ? 2 : 0);
});

EM_JS(void, web_present, (const uint8_t* rgba, int width, int height), {
  Module.page.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});

EM_JS(void, web_tone, (int frequency_hz), { Module.page.tone(frequency_hz); });

// One line of the run's event log, as the headless host records it.
EM_JS(void, web_event, (double ms, const char* text), {
  Module.page.event(ms, UTF8ToString(text));
});

EM_JS(void, web_waiting_for_key, (int waiting), { Module.page.waitingForKey(waiting !== 0); });

EM_JS(void, web_stdout, (const char* data, int size), {
  Module.page.stdout(UTF8ToString(data, size));
});

// The program may have written a snapshot: keep the folder in the browser's
// storage and list it again.
EM_JS(void, web_files_changed, (), { Module.page.filesChanged(); });

namespace host {

namespace {

uint64_t steady_now_us() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

class WebHost final : public pc::Host {
 public:
  void poll(pc::Machine& machine, bool from_key_poll) override;
  void wait_for_key(pc::Machine& machine) override;
  void wait(pc::Machine& machine, uint32_t ms) override;
  void before_key_read(pc::Machine& machine) override;
  void on_key_read(pc::Machine& machine, uint8_t code) override;
  void on_mode_set(pc::Machine& machine, uint16_t mode) override;
  void on_speaker(pc::Machine& machine, uint32_t frequency_hz) override;
  void on_stdout(pc::Machine& machine, const char* data, std::size_t size) override;
  void on_exit(pc::Machine& machine, int status) override;

 private:
  // The program computes at most this long before the browser gets its turn
  // (the page's events, the canvas shown, the sound scheduled).
  static constexpr uint64_t kSliceUs = 16'000;
  // A present at most this often while the program runs: the page's refresh.
  static constexpr uint64_t kPresentIntervalUs = 16'000;
  // The longest the host waits in one go while the program waits for a key
  // on a screen without blinking.
  static constexpr int kIdleWaitMs = 250;
  // Keys typed ahead of the program, at most (a PC's BIOS keeps 15).
  static constexpr std::size_t kTypeAheadBytes = 15;

  void attach(pc::Machine& machine);
  void yield(pc::Machine& machine, int timeout_ms);
  void take_keys(pc::Machine& machine);
  void present(pc::Machine& machine);
  void event(const pc::Machine& machine, const std::string& text);

  bool attached_ = false;
  bool program_ran_ = true;  // the program may have drawn since the last present
  bool shown_blink_ = true;
  uint64_t last_yield_us_ = 0;
  uint64_t last_present_us_ = 0;
  std::vector<uint8_t> rgba_;
  std::vector<uint8_t> shown_rgb_;
  int shown_h_ = 0;
  int screens_ = 0;  // key reads so far
};

void WebHost::attach(pc::Machine& machine) {
  if (attached_) return;
  attached_ = true;
  if (machine.clock().is_virtual()) machine.clock().set_kind(pc::Clock::Kind::Real);
}

void WebHost::event(const pc::Machine& machine, const std::string& text) {
  web_event(static_cast<double>(machine.clock().now_ms()), text.c_str());
}

void WebHost::take_keys(pc::Machine& machine) {
  char name[64];
  for (;;) {
    const int mods = web_next_key(name, sizeof name);
    if (mods < 0) return;
    const std::vector<uint8_t> codes = dos_codes_for_dom_key(name, (mods & 1) != 0, (mods & 2) != 0);
    // The BIOS buffer holds only so many keys: a key held down while the
    // program draws must not pile up repeats to be answered afterwards.
    pc::Keyboard& keyboard = machine.keyboard();
    if (keyboard.size() + codes.size() > kTypeAheadBytes) continue;
    for (uint8_t code : codes) keyboard.push(code);
  }
}

void WebHost::yield(pc::Machine& machine, int timeout_ms) {
  web_wait_event(timeout_ms);
  last_yield_us_ = steady_now_us();
  take_keys(machine);
}

void WebHost::present(pc::Machine& machine) {
  const bool blink = blink_visible_at(machine.clock().now_us());
  Frame frame = render_frame(machine, blink);
  // An unchanged screen is already on show.
  if (frame.width > 0 && frame.height > 0 && (frame.height != shown_h_ || frame.rgb != shown_rgb_)) {
    const std::size_t pixels = static_cast<std::size_t>(frame.width) * frame.height;
    rgba_.resize(pixels * 4);
    for (std::size_t i = 0; i < pixels; ++i) {
      rgba_[4 * i] = frame.rgb[3 * i];
      rgba_[4 * i + 1] = frame.rgb[3 * i + 1];
      rgba_[4 * i + 2] = frame.rgb[3 * i + 2];
      rgba_[4 * i + 3] = 255;
    }
    web_present(rgba_.data(), frame.width, frame.height);
    shown_rgb_ = std::move(frame.rgb);
    shown_h_ = frame.height;
  }
  shown_blink_ = blink;
  program_ran_ = false;
  last_present_us_ = steady_now_us();
}

void WebHost::poll(pc::Machine& machine, bool /*from_key_poll*/) {
  attach(machine);
  program_ran_ = true;
  const uint64_t now = steady_now_us();
  if (now - last_yield_us_ < kSliceUs) return;
  if (now - last_present_us_ >= kPresentIntervalUs) present(machine);
  yield(machine, 0);
}

void WebHost::wait_for_key(pc::Machine& machine) {
  attach(machine);
  web_files_changed();
  // The person is to answer what is on the screen: show it now.
  present(machine);
  web_waiting_for_key(1);
  take_keys(machine);
  while (machine.keyboard().empty()) {
    int timeout_ms = kIdleWaitMs;
    if (machine.video_kind() == pc::VideoKind::Text) {
      // Wake up for the next turn of the blink phase: 16 retraces at 70 Hz.
      constexpr uint64_t kPhaseUs = 16 * 1'000'000 / 70;
      const uint64_t now = machine.clock().now_us();
      timeout_ms = static_cast<int>((kPhaseUs - now % kPhaseUs) / 1000 + 1);
    }
    yield(machine, timeout_ms);
    if (machine.video_kind() == pc::VideoKind::Text &&
        blink_visible_at(machine.clock().now_us()) != shown_blink_)
      present(machine);
  }
  web_waiting_for_key(0);
}

void WebHost::wait(pc::Machine& machine, uint32_t ms) {
  attach(machine);
  program_ran_ = true;
  const uint64_t deadline = steady_now_us() + static_cast<uint64_t>(ms) * 1000;
  for (;;) {
    uint64_t now = steady_now_us();
    const bool blink_turned = machine.video_kind() == pc::VideoKind::Text &&
                              blink_visible_at(machine.clock().now_us()) != shown_blink_;
    if ((program_ran_ && now - last_present_us_ >= kPresentIntervalUs) || blink_turned) {
      present(machine);
      now = steady_now_us();
    }
    if (now >= deadline) break;
    // The browser's timers fire a little late, never early: the wait ends
    // within about a millisecond of the time asked for.
    const uint64_t remaining_us = deadline - now;
    const uint64_t slice_us = remaining_us < kPresentIntervalUs ? remaining_us : kPresentIntervalUs;
    yield(machine, static_cast<int>(slice_us / 1000));
  }
}

void WebHost::before_key_read(pc::Machine& machine) {
  attach(machine);
  // Numbered as the headless host numbers its recorded screens.
  ++screens_;
  char number[16];
  std::snprintf(number, sizeof number, "screen %04d", screens_);
  event(machine, number);
}

void WebHost::on_key_read(pc::Machine& machine, uint8_t code) {
  event(machine, "key " + std::to_string(code));
}

void WebHost::on_mode_set(pc::Machine& machine, uint16_t mode) {
  attach(machine);
  char text[16];
  std::snprintf(text, sizeof text, "mode %X", mode);
  event(machine, text);
}

void WebHost::on_speaker(pc::Machine& machine, uint32_t frequency_hz) {
  attach(machine);
  web_tone(static_cast<int>(frequency_hz));
  event(machine, frequency_hz == 0 ? std::string("silence") : "tone " + std::to_string(frequency_hz));
}

void WebHost::on_stdout(pc::Machine&, const char* data, std::size_t size) {
  web_stdout(data, static_cast<int>(size));
}

void WebHost::on_exit(pc::Machine& machine, int status) {
  web_tone(0);
  present(machine);
  web_files_changed();
  event(machine, "exit " + std::to_string(status));
}

}  // namespace

std::unique_ptr<pc::Host> make_web_host() { return std::make_unique<WebHost>(); }

}  // namespace host
