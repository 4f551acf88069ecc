// The window host. Everything here runs on the program's thread, from the
// machine's pumping points; only the sound device has a thread of its own.
#include "host/sdl/sdl_host.hpp"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/common/frame.hpp"
#include "host/common/pacer.hpp"
#include "host/common/screenshot.hpp"
#include "host/common/sound_notice.hpp"
#include "host/sdl/sdl_audio.hpp"
#include "host/sdl/sdl_handles.hpp"
#include "host/sdl/sdl_keys.hpp"
#include "host/common/quiet_stderr.hpp"
#include "host/sdl/sdl_layout.hpp"
#include "pc/keyboard.hpp"
#include "pc/machine.hpp"
#include "sys/exit_status.hpp"
#include "sys/exit_registry.hpp"

namespace host {

namespace {

// Set by SIGINT/SIGTERM in the launching terminal (the registry's stop
// request); the next pump ends the run. A second signal ends the process
// after the registry's cleanups, so a program that no longer pumps can still
// be stopped and leaves no temporary behind.
volatile std::sig_atomic_t g_stop_requested = 0;

void on_stop_signal(int) { g_stop_requested = 1; }

using sdl::RendererPtr;
using sdl::TexturePtr;
using sdl::VideoSubsystem;
using sdl::WindowPtr;

constexpr const char* kWindowTitle = "TORBANIX";
// How long the title names a file just saved.
constexpr uint64_t kTitleNoteUs = 4'000'000;

std::string one_line(std::string s) {
  std::replace(s.begin(), s.end(), '\n', ' ');
  return s;
}

// Video drivers that put a window on a person's desktop. Others that SDL may
// find by itself (a bare console's frame buffer) would take over the
// console, so they are used only when asked for by SDL_VIDEODRIVER.
bool is_desktop_driver(const char* name) {
  if (name == nullptr) return false;
  for (const char* d : {"x11", "wayland", "windows", "cocoa"}) {
    if (std::strcmp(name, d) == 0) return true;
  }
  return false;
}

// A present at most once a refresh of the display. With vsync a present
// waits for the next refresh; the next one is due a little before the
// refresh after it, so the program is held up only that little.
constexpr uint64_t kPresentMarginUs = 2000;

constexpr PacerTiming kWindowTiming{
    // Events are looked at this often while the program polls.
    .input_interval_us = 2000,
    .present_interval_us = 1'000'000 / 60 - kPresentMarginUs,
    // The longest the host sleeps in one go while the program waits: the
    // window's events, the blink and Ctrl+C are seen at least this often.
    .idle_slice_ms = 10,
};

// --speed, or the window's own default pace.
double window_speed(const HostOptions& options) {
  double speed = 0;
  if (options.speed) return *options.speed;
  parse_speed(kWindowDefaultSpeed, &speed);
  return speed;
}

class SdlHost final : public pc::Host, private PacedScreen {
 public:
  SdlHost(const HostOptions& options) : options_(options) {
    pacer_.pace_work(window_speed(options));
  }
  ~SdlHost() override;

  bool open(std::string* error);

  pc::Clock::Kind clock_kind() const override { return pc::Clock::Kind::Real; }
  void poll(pc::Machine& machine, bool from_key_poll) override {
    pacer_.poll(machine, from_key_poll);
  }
  void wait_for_key(pc::Machine& machine) override { pacer_.wait_for_key(machine); }
  void wait(pc::Machine& machine, uint32_t ms) override { pacer_.wait(machine, ms); }
  void on_mode_set(pc::Machine& machine, uint16_t mode) override;
  void on_speaker(pc::Machine& machine, uint32_t frequency_hz) override;
  void on_stdout(pc::Machine& machine, const char* data, std::size_t size) override;
  void on_file_saved(pc::Machine& machine, const char* name) override;

 private:
  bool take_input(pc::Machine& machine, int timeout_ms) override;
  void show(pc::Machine& machine, bool blink_visible) override;
  void handle(pc::Machine& machine, const SDL_Event& event);
  void handle_key(pc::Machine& machine, const SDL_KeyboardEvent& key);
  void handle_text(pc::Machine& machine, const char* text);
  static void type(pc::Keyboard& keyboard, const std::vector<uint8_t>& codes);
  void check_stop();
  void draw(const Frame& frame);
  bool ensure_screen_texture(int w, int h);
  SDL_Texture* ensure_prescaled_texture(int w, int h);
  void toggle_fullscreen();
  void follow_refresh_rate();
  void update_pointer();
  void set_icon();
  void save_screen(const pc::Machine& machine);
  void note_in_title(const std::string& note);
  void restore_title_when_due();

  HostOptions options_;
  VideoSubsystem video_;
  WindowPtr window_;
  RendererPtr renderer_;
  TexturePtr screen_texture_;
  int screen_w_ = 0, screen_h_ = 0;
  TexturePtr prescaled_texture_;
  int prescaled_w_ = 0, prescaled_h_ = 0;
  bool prescaled_failed_ = false;
  int max_texture_ = 0;
  std::unique_ptr<SpeakerAudio> audio_;
  RealTimePacer pacer_{*this, kWindowTiming};

  // The pointer is hidden over a full screen, and in a window once it has
  // not moved for this long.
  static constexpr uint64_t kPointerIdleUs = 3'000'000;
  uint64_t pointer_moved_us_ = 0;
  bool pointer_shown_ = true;

  bool window_changed_ = true;  // the window needs drawing even if the screen did not change
  std::vector<uint8_t> shown_rgb_;
  int shown_h_ = 0;

  bool signals_installed_ = false;
  uint64_t title_note_until_us_ = 0;  // the title names a saved file until then (0: it does not)
  bool stdout_is_terminal_ = false;
};

bool SdlHost::open(std::string* error) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A window on the desktop like any other: the compositor stays on, the
  // screen saver may start while the program waits for a key, and a full
  // screen that loses the focus stays where it is.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  const bool driver_chosen = SDL_getenv("SDL_VIDEODRIVER") != nullptr;
  bool video_ready = false;
  {
    QuietStderr quiet;
    video_ready = video_.init();
  }
  if (!video_ready) {
    *error = one_line(std::string("no display for a window (") + SDL_GetError() + ")");
    return false;
  }
  if (!driver_chosen && !is_desktop_driver(SDL_GetCurrentVideoDriver())) {
    *error = "no display for a window (no desktop session)";
    return false;
  }

  SDL_Rect usable{0, 0, 0, 0};
  const bool usable_known = SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 &&
                            usable.h > 0;
  int scale = options_.scale;
  if (scale <= 0) {
    scale = usable_known ? default_window_scale(usable.w, usable.h) : 1;
  }
  PixelSize size{kPictureWidth * scale, kPictureHeight * scale};
  if (usable_known) {
    const PixelSize fitted = window_size_within(scale, usable.w, usable.h);
    if (fitted.w != size.w || fitted.h != size.h) {
      // A window larger than the desktop would put its title bar out of reach.
      std::fprintf(stderr,
                   "torbanix: a %dx%d window does not fit the desktop (%dx%d); using %dx%d\n",
                   size.w, size.h, usable.w, usable.h, fitted.w, fitted.h);
      size = fitted;
    }
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_.reset(SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 size.w, size.h, flags));
  if (!window_) {
    *error = one_line(std::string("cannot open a window (") + SDL_GetError() + ")");
    return false;
  }
  SDL_SetWindowMinimumSize(window_.get(), kPictureWidth / 4, kPictureHeight / 4);
  set_icon();
  follow_refresh_rate();

  renderer_.reset(SDL_CreateRenderer(
      window_.get(), -1,
      SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE));
  if (!renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_PRESENTVSYNC));
  if (!renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
  if (!renderer_) {
    *error = one_line(std::string("cannot draw in the window (") + SDL_GetError() + ")");
    return false;
  }
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_.get(), &info) == 0) {
    max_texture_ = std::max(info.max_texture_width, 0);
    if (info.max_texture_height > 0) max_texture_ = std::min(max_texture_, info.max_texture_height);
    if ((info.flags & SDL_RENDERER_TARGETTEXTURE) == 0) prescaled_failed_ = true;
  }

  SDL_StartTextInput();
  pointer_moved_us_ = steady_now_us();
  update_pointer();

  if (options_.sound) {
    std::string audio_error;
    audio_ = SpeakerAudio::open(&audio_error);
    if (!audio_) say_no_sound(audio_error);
  }

  stdout_is_terminal_ = ::isatty(STDOUT_FILENO) != 0;
  g_stop_requested = 0;
  sys::install_signal_handlers();  // main has, in-process drivers may not have
  sys::set_stop_request(on_stop_signal);
  signals_installed_ = true;

  // A black window at once, before the program's first screen.
  SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
  SDL_RenderClear(renderer_.get());
  SDL_RenderPresent(renderer_.get());
  return true;
}

SdlHost::~SdlHost() {
  audio_.reset();
  prescaled_texture_.reset();
  screen_texture_.reset();
  renderer_.reset();
  window_.reset();
  if (signals_installed_) sys::set_stop_request(nullptr);
}

void SdlHost::follow_refresh_rate() {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(window_.get());
  int hz = 60;
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) {
    hz = mode.refresh_rate;
  }
  const uint64_t period_us = 1'000'000 / static_cast<uint64_t>(std::clamp(hz, 24, 1000));
  pacer_.set_present_interval_us(period_us > 2 * kPresentMarginUs ? period_us - kPresentMarginUs
                                                                  : period_us / 2);
}

void SdlHost::check_stop() {
  if (g_stop_requested) throw pc::ProgramExit{exit_status::kSuccess, ""};
}

// Takes the window's events; waits up to `timeout_ms` for the first one.
bool SdlHost::take_input(pc::Machine& machine, int timeout_ms) {
  check_stop();
  SDL_Event event;
  bool more = true;  // no event within the timeout: none waiting either
  if (timeout_ms != 0) {
    more = SDL_WaitEventTimeout(&event, timeout_ms) != 0;
    if (more) handle(machine, event);
  }
  if (more) {
    while (SDL_PollEvent(&event)) handle(machine, event);
  }
  update_pointer();
  restore_title_when_due();
  check_stop();
  return window_changed_;
}

// The program's own icon, for the task bar and the window switcher.
void SdlHost::set_icon() {
  const int n = options_.window_icon_size;
  if (n <= 0 || options_.window_icon.size() != static_cast<std::size_t>(n) * n * 3) return;
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(options_.window_icon.data(), n, n, 24,
                                                         n * 3, SDL_PIXELFORMAT_RGB24);
  if (icon == nullptr) return;  // the window manager's own icon, then
  SDL_SetWindowIcon(window_.get(), icon);
  SDL_FreeSurface(icon);
}

void SdlHost::update_pointer() {
  const bool full = (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  const bool show = !full && steady_now_us() - pointer_moved_us_ < kPointerIdleUs;
  if (show == pointer_shown_) return;
  SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
  pointer_shown_ = show;
}

void SdlHost::handle(pc::Machine& machine, const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT: throw pc::ProgramExit{exit_status::kSuccess, ""};
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE)
        throw pc::ProgramExit{exit_status::kSuccess, ""};
      if (event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) follow_refresh_rate();
      window_changed_ = true;
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET: window_changed_ = true; break;
    case SDL_MOUSEMOTION: pointer_moved_us_ = steady_now_us(); break;
    case SDL_KEYDOWN: handle_key(machine, event.key); break;
    case SDL_TEXTINPUT: handle_text(machine, event.text.text); break;
    default: break;
  }
}

void SdlHost::handle_key(pc::Machine& machine, const SDL_KeyboardEvent& key) {
  const SDL_Keycode sym = key.keysym.sym;
  const uint16_t mod = key.keysym.mod;
  pc::Keyboard& kb = machine.keyboard();
  const bool alt = (mod & KMOD_ALT) != 0;

  if (alt && (sym == SDLK_RETURN || sym == SDLK_KP_ENTER)) {
    if (!key.repeat) toggle_fullscreen();
    return;
  }
  // F12 too: desktops often give PrintScreen to their own screenshot tool.
  if (sym == SDLK_PRINTSCREEN || sym == SDLK_F12) {
    if (!key.repeat) save_screen(machine);
    return;
  }
  // A key without an ASCII code is its two codes together, or not at all.
  type(kb, dos_codes_for_key(static_cast<int32_t>(sym), mod));
}

void SdlHost::type(pc::Keyboard& keyboard, const std::vector<uint8_t>& codes) {
  keyboard.type(codes.data(), codes.size());  // refused whole when the buffer is full
}

void SdlHost::handle_text(pc::Machine& machine, const char* text) {
  // Left Alt with a key is a shortcut, not typing (Alt Gr still types).
  if (SDL_GetModState() & KMOD_LALT) return;
  for (uint8_t code : dos_codes_for_text(text)) type(machine.keyboard(), {code});
}

void SdlHost::toggle_fullscreen() {
  const bool full = (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  window_changed_ = true;
}

void SdlHost::on_mode_set(pc::Machine& /*machine*/, uint16_t /*mode*/) {
  window_changed_ = true;
  pacer_.redraw_soon();
}

void SdlHost::on_speaker(pc::Machine& /*machine*/, uint32_t frequency_hz) {
  if (audio_) audio_->set_tone(frequency_hz);
}

// The screen into a file: the title says which for a few seconds, and a
// line on standard error says which (or why not) and, for a finished
// picture, how to render it large.
void SdlHost::save_screen(const pc::Machine& machine) {
  const ScreenshotReport report = take_screenshot(machine, options_.describe_picture);
  std::fprintf(stderr, "torbanix: %s\n", report.message.c_str());
  note_in_title(report.name.empty() ? "the screen could not be saved" : "saved " + report.name);
}

void SdlHost::on_file_saved(pc::Machine& machine, const char* name) {
  const std::string message = snapshot_message(machine, options_.describe_picture, name);
  if (!message.empty()) std::fprintf(stderr, "torbanix: %s\n", message.c_str());
  note_in_title(std::string("saved ") + name);
}

void SdlHost::note_in_title(const std::string& note) {
  SDL_SetWindowTitle(window_.get(), (std::string(kWindowTitle) + ": " + note).c_str());
  title_note_until_us_ = steady_now_us() + kTitleNoteUs;
}

void SdlHost::restore_title_when_due() {
  if (title_note_until_us_ == 0 || steady_now_us() < title_note_until_us_) return;
  SDL_SetWindowTitle(window_.get(), kWindowTitle);
  title_note_until_us_ = 0;
}

// The window owns no terminal: the program's bytes for the console (a
// refused number's two BELs) would ring and scribble in the terminal that
// happened to start the window. Only its printable lines (the video
// failures' messages) go there; a file or a pipe gets everything.
void SdlHost::on_stdout(pc::Machine& /*machine*/, const char* data, std::size_t size) {
  if (!stdout_is_terminal_) {
    std::fwrite(data, 1, size, stdout);
  } else {
    for (std::size_t i = 0; i < size; ++i) {
      const auto c = static_cast<unsigned char>(data[i]);
      if (c == '\n' || (c >= 0x20 && c != 0x7F)) std::fputc(c, stdout);
    }
  }
  std::fflush(stdout);
}

void SdlHost::show(pc::Machine& machine, bool blink_visible) {
  Frame frame = render_frame(machine, blink_visible);
  // An unchanged screen in an unchanged window is already on show.
  if (frame.width > 0 && frame.height > 0 &&
      (window_changed_ || frame.height != shown_h_ || frame.rgb != shown_rgb_)) {
    draw(frame);
    shown_rgb_ = std::move(frame.rgb);
    shown_h_ = frame.height;
  }
  window_changed_ = false;
}

bool SdlHost::ensure_screen_texture(int w, int h) {
  if (screen_texture_ && screen_w_ == w && screen_h_ == h) return true;
  screen_texture_.reset(
      SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, w, h));
  if (!screen_texture_) return false;
  SDL_SetTextureScaleMode(screen_texture_.get(), SDL_ScaleModeNearest);
  screen_w_ = w;
  screen_h_ = h;
  return true;
}

SDL_Texture* SdlHost::ensure_prescaled_texture(int w, int h) {
  if (prescaled_failed_) return nullptr;
  if (prescaled_texture_ && prescaled_w_ == w && prescaled_h_ == h) return prescaled_texture_.get();
  prescaled_texture_.reset(
      SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, w, h));
  if (!prescaled_texture_) {
    prescaled_failed_ = true;
    return nullptr;
  }
  SDL_SetTextureScaleMode(prescaled_texture_.get(), SDL_ScaleModeLinear);
  prescaled_w_ = w;
  prescaled_h_ = h;
  return prescaled_texture_.get();
}

void SdlHost::draw(const Frame& frame) {
  SDL_Renderer* r = renderer_.get();
  if (!ensure_screen_texture(frame.width, frame.height)) return;
  SDL_UpdateTexture(screen_texture_.get(), nullptr, frame.rgb.data(), frame.width * 3);

  int out_w = 0, out_h = 0;
  if (SDL_GetRendererOutputSize(r, &out_w, &out_h) != 0 || out_w <= 0 || out_h <= 0) return;
  const ScreenPlacement place =
      place_screen(out_w, out_h, frame.width, frame.height, options_.integer_scale, max_texture_);
  const SDL_Rect dest{place.picture.x, place.picture.y, place.picture.w, place.picture.h};

  SDL_Texture* prescaled = nullptr;
  if (place.smooth) {
    prescaled =
        ensure_prescaled_texture(frame.width * place.prescale_x, frame.height * place.prescale_y);
  }
  if (prescaled != nullptr) {
    // Sharp to whole multiples, then one smooth step to the picture's size.
    SDL_SetRenderTarget(r, prescaled);
    SDL_RenderCopy(r, screen_texture_.get(), nullptr, nullptr);
    SDL_SetRenderTarget(r, nullptr);
  }
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
  SDL_RenderCopy(r, prescaled != nullptr ? prescaled : screen_texture_.get(), nullptr, &dest);
  SDL_RenderPresent(r);
}

}  // namespace

std::unique_ptr<pc::Host> make_sdl_host(const HostOptions& options, std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  auto host = std::make_unique<SdlHost>(options);
  if (!host->open(error)) return nullptr;
  return host;
}

}  // namespace host
