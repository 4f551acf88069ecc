#include "host/web/web_host.hpp"

#include <emscripten/emscripten.h>

#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "host/common/frame.hpp"
#include "host/common/pacer.hpp"
#include "host/web/web_keys.hpp"
#include "pc/keyboard.hpp"
#include "pc/machine.hpp"

// The page side (page.js) is Module.page; these are its entry points. Their
// bodies are JavaScript, laid out as such.
// clang-format off

// Yields to the browser until a key is pressed on the page or `timeout_ms`
// has passed (0: only let the browser run what is due, then go on; -1: until
// a key).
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
EM_JS(void, web_exit, (int status), { Module.page.exit(status); });
EM_JS(void, web_bad_adapter, (const char* name, const char* known), {
  Module.page.badAdapter(UTF8ToString(name), UTF8ToString(known));
});
// clang-format on

namespace host {

namespace {

class WebHost final : public pc::Host, private PacedScreen {
 public:
  WebHost() : pacer_(*this, timing()) {}

  pc::Clock::Kind clock_kind() const override { return pc::Clock::Kind::Real; }
  void poll(pc::Machine& machine, bool /*from_key_poll*/) override { pacer_.poll(machine); }
  void wait_for_key(pc::Machine& machine) override;
  void wait(pc::Machine& machine, uint32_t ms) override { pacer_.wait(machine, ms); }
  void before_key_read(pc::Machine& machine) override;
  void on_key_read(pc::Machine& machine, uint8_t code) override;
  void on_mode_set(pc::Machine& machine, uint16_t mode) override;
  void on_speaker(pc::Machine& machine, uint32_t frequency_hz) override;
  void on_stdout(pc::Machine& machine, const char* data, std::size_t size) override;
  void on_exit(pc::Machine& machine, int status) override;

 private:
  static PacerTiming timing() {
    PacerTiming t;
    // Every look at the input is a turn of the browser's (its events, the
    // canvas shown, the sound scheduled): the program computes this long
    // between two turns, about a refresh of the display.
    t.input_interval_us = 16'000;
    t.present_interval_us = 16'000;
    // A key wakes the host at once; nothing else needs looking at meanwhile.
    t.idle_slice_ms = -1;
    return t;
  }

  bool take_input(pc::Machine& machine, int timeout_ms) override;
  void show(pc::Machine& machine, bool blink_visible) override;
  void event(const pc::Machine& machine, const std::string& text);

  RealTimePacer pacer_;
  std::vector<uint8_t> rgba_;
  std::vector<uint8_t> shown_rgb_;
  int shown_h_ = 0;
  int screens_ = 0;  // key reads so far
};

void WebHost::event(const pc::Machine& machine, const std::string& text) {
  web_event(static_cast<double>(machine.clock().now_ms()), text.c_str());
}

bool WebHost::take_input(pc::Machine& machine, int timeout_ms) {
  web_wait_event(timeout_ms);
  char name[64];
  for (;;) {
    const int mods = web_next_key(name, sizeof name);
    if (mods < 0) break;
    const std::vector<uint8_t> codes =
        dos_codes_for_dom_key(name, (mods & 1) != 0, (mods & 2) != 0);
    machine.keyboard().type(codes.data(), codes.size());  // refused whole when full
  }
  return false;  // the page scales the canvas itself
}

void WebHost::show(pc::Machine& machine, bool blink_visible) {
  Frame frame = render_frame(machine, blink_visible);
  // An unchanged screen is already on show.
  if (frame.width <= 0 || frame.height <= 0 ||
      (frame.height == shown_h_ && frame.rgb == shown_rgb_))
    return;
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

void WebHost::wait_for_key(pc::Machine& machine) {
  // A snapshot is written just before the program waits for the next key.
  web_files_changed();
  web_waiting_for_key(1);
  pacer_.wait_for_key(machine);
  web_waiting_for_key(0);
}

void WebHost::before_key_read(pc::Machine& machine) {
  // Numbered as the headless host numbers its recorded screens.
  ++screens_;
  char text[32];
  std::snprintf(text, sizeof text, "screen %04d", screens_);
  event(machine, text);
}

void WebHost::on_key_read(pc::Machine& machine, uint8_t code) {
  event(machine, "key " + std::to_string(code));
}

void WebHost::on_mode_set(pc::Machine& machine, uint16_t mode) {
  char text[16];
  std::snprintf(text, sizeof text, "mode %X", mode);
  event(machine, text);
  pacer_.redraw_soon();
}

void WebHost::on_speaker(pc::Machine& machine, uint32_t frequency_hz) {
  web_tone(static_cast<int>(frequency_hz));
  event(machine,
        frequency_hz == 0 ? std::string("silence") : "tone " + std::to_string(frequency_hz));
}

void WebHost::on_stdout(pc::Machine&, const char* data, std::size_t size) {
  web_stdout(data, static_cast<int>(size));
}

void WebHost::on_exit(pc::Machine& machine, int status) {
  web_tone(0);
  pacer_.present(machine);
  web_files_changed();
  event(machine, "exit " + std::to_string(status));
}

}  // namespace

std::unique_ptr<pc::Host> make_web_host() { return std::make_unique<WebHost>(); }

void tell_page_bad_adapter(const std::string& name, const std::string& known) {
  web_bad_adapter(name.c_str(), known.c_str());
}

void tell_page_exit(int status) { web_exit(status); }

}  // namespace host
