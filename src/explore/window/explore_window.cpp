// The explorer's window: the picture at the window's own size, the status
// line in the title, the mouse and the keys. Everything here runs on the
// interface thread; the rows are computed by the explorer's workers, and a
// frame never waits for them.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "explore/explorer.hpp"
#include "explore/window_module.hpp"
#include "host/sdl/sdl_handles.hpp"
#include "schemes/scheme_rules.hpp"

namespace explore {

namespace {

constexpr const char* kTitle = "TORBANIX explore";
constexpr int kEventWaitMs = 4;  // how long a frame sleeps for an event when nothing moves
// The floor for both the shrunken default size and any later resizing by the user.
constexpr int kMinWindowSide = 64;
// Wheel notches closer together than this are one move of the history.
constexpr Uint32 kWheelSpinMs = 400;

// SDL keeps only its latest error text, so this is called right after the call that failed.
std::string sdl_error(const char* what) { return std::string(what) + " (" + SDL_GetError() + ")"; }

// open() must return kWindowClosed before run() is called, since the loop uses the window,
// renderer and explorer without testing them. Event handlers change the explorer or the flags
// below and draw nothing; run() draws once per pass when dirty_ is set.
class ExploreWindow {
 public:
  explicit ExploreWindow(const WindowSettings& settings) : settings_(settings) {}

  // kWindowClosed here means ready to run; any other status comes with *error filled in.
  int open(std::string* error);
  int run();

 private:
  void handle(const SDL_Event& event);
  void key(const SDL_KeyboardEvent& key);
  void text(const char* text);
  void present();
  // The pointer in the picture's pixels (the window may be scaled on a
  // high-resolution desktop).
  double to_picture_x(double x) const { return x * pixel_ratio_x_; }
  // A pure scale without an offset, so it serves for relative motion as well as for positions.
  double to_picture_y(double y) const { return y * pixel_ratio_y_; }
  void follow_size();
  void show_status();
  void report_save();
  void copy_command();

  WindowSettings settings_;
  // Members are destroyed in reverse order: explorer, texture, renderer, window and the video
  // subsystem last. Keep this order, as each SDL object needs the one above it.
  sdl::VideoSubsystem video_;
  sdl::WindowPtr window_;
  sdl::RendererPtr renderer_;
  sdl::TexturePtr texture_;
  // The size texture_ was made for; present() makes a new one when the picture's size differs.
  int texture_w_ = 0;
  int texture_h_ = 0;
  std::unique_ptr<Explorer> explorer_;
  double pixel_ratio_x_ = 1;
  double pixel_ratio_y_ = 1;
  bool quit_ = false;
  // The window needs drawing. It starts true so the first pass of the loop shows a picture without
  // waiting for an event.
  bool dirty_ = true;
  bool left_drag_ = false;
  // Tells the first motion of a left drag from the rest, so drag() hears once per press that a new
  // drag begins.
  bool drag_moved_ = false;
  bool box_drag_ = false;
  bool wheel_move_ = false;  // the last move was the wheel's, at wheel_ms_
  Uint32 wheel_ms_ = 0;
  // The box in picture pixels: corner 0 stays where the button went down, corner 1 follows the
  // pointer, so either may be the smaller.
  double box_x0_ = 0, box_y0_ = 0, box_x1_ = 0, box_y1_ = 0;
  std::string title_;
};

int ExploreWindow::open(std::string* error) {
  // Keeps a fullscreen window on screen when another window takes the focus.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (!video_.init()) {
    *error = sdl_error("no display for a window");
    return kWindowCannotStart;
  }
  SDL_Rect usable{0, 0, 0, 0};
  int w = settings_.width;
  int h = settings_.height;
  // If the desktop's bounds cannot be read, the size is tried as it stands.
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0 &&
      (w > usable.w || h > usable.h)) {
    if (settings_.size_given) {
      *error = "a " + std::to_string(w) + "x" + std::to_string(h) +
               " window does not fit the desktop (" + std::to_string(usable.w) + "x" +
               std::to_string(usable.h) + ")";
      return kWindowRefused;
    }
    // The default size shrinks to the desktop, keeping its shape.
    const double scale =
        std::min(static_cast<double>(usable.w) / w, static_cast<double>(usable.h) / h);
    // For 1280x960 on a usable 1920x900, the scales are 1.5 and 0.9375; the smaller gives
    // 1200x900.
    w = std::max(kMinWindowSide, static_cast<int>(w * scale));
    h = std::max(kMinWindowSide, static_cast<int>(h * scale));
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (settings_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_.reset(
      SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags));
  if (!window_) {
    *error = sdl_error("cannot open a window");
    return kWindowCannotStart;
  }
  SDL_SetWindowMinimumSize(window_.get(), kMinWindowSide, kMinWindowSide);
  // The bytes must match the stated size, or SDL would read past them: a 64x64 icon needs 12288.
  // An icon that does not match is left out without an error.
  if (settings_.icon_size > 0 &&
      settings_.icon.size() == static_cast<size_t>(settings_.icon_size) * settings_.icon_size * 3) {
    // The surface borrows the pixels of settings_.icon, so freeing it leaves them alone, and SDL
    // keeps its own copy for the window.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        settings_.icon.data(), settings_.icon_size, settings_.icon_size, 24,
        settings_.icon_size * 3, SDL_PIXELFORMAT_RGB24);
    if (icon != nullptr) {
      SDL_SetWindowIcon(window_.get(), icon);
      SDL_FreeSurface(icon);
    }
  }
  renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_PRESENTVSYNC));
  // Without an accelerated renderer that waits for the display's refresh, drawing falls back to
  // software.
  if (!renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
  if (!renderer_) {
    *error = sdl_error("cannot draw in the window");
    return kWindowCannotStart;
  }
  // Sizes are read back because the window may not get what it asked for. On a desktop scaled by
  // 2, a 1280x960 window can have 2560x1920 pixels: both ratios are 2 and the explorer computes
  // the larger picture.
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(renderer_.get(), &out_w, &out_h);
  SDL_GetWindowSize(window_.get(), &w, &h);
  pixel_ratio_x_ = w > 0 ? static_cast<double>(out_w) / w : 1.0;
  pixel_ratio_y_ = h > 0 ? static_cast<double>(out_h) / h : 1.0;
  explorer_ = std::make_unique<Explorer>(settings_.start, std::max(out_w, 1), std::max(out_h, 1),
                                         settings_.threads, settings_.kernel);
  // Makes SDL send the SDL_TEXTINPUT events that text() lives on.
  SDL_StartTextInput();
  return kWindowClosed;
}

void ExploreWindow::follow_size() {
  int w = 0, h = 0, out_w = 0, out_h = 0;
  SDL_GetWindowSize(window_.get(), &w, &h);
  SDL_GetRendererOutputSize(renderer_.get(), &out_w, &out_h);
  // A window without an area keeps the last ratios and picture size, which also avoids a division
  // by zero.
  if (w <= 0 || h <= 0 || out_w <= 0 || out_h <= 0) return;
  pixel_ratio_x_ = static_cast<double>(out_w) / w;
  pixel_ratio_y_ = static_cast<double>(out_h) / h;
  explorer_->resize(out_w, out_h);
  dirty_ = true;
}

int ExploreWindow::run() {
  while (!quit_) {
    SDL_Event event;
    // With a drawing pending the wait is zero. After the first event the queue is emptied, so a
    // burst of mouse motions costs one frame instead of one each.
    if (SDL_WaitEventTimeout(&event, dirty_ ? 0 : kEventWaitMs)) {
      handle(event);
      while (!quit_ && SDL_PollEvent(&event)) handle(event);
    }
    if (explorer_->update()) dirty_ = true;
    report_save();
    // The picture first, then the title that says it is exact: whoever reads
    // the title sees that picture.
    if (dirty_) present();
    show_status();
  }
  return kWindowClosed;
}

void ExploreWindow::show_status() {
  const std::string status = explorer_->status();
  const std::string title = status.empty() ? kTitle : std::string(kTitle) + " - " + status;
  // The loop comes here on every pass, so the window system is called only when the text has
  // changed.
  if (title == title_) return;
  title_ = title;
  SDL_SetWindowTitle(window_.get(), title_.c_str());
}

void ExploreWindow::report_save() {
  const std::optional<SaveResult> saved = explorer_->take_save_result();
  if (!saved) return;
  if (saved->ok) {
    std::printf("%s\n", saved->command.c_str());
    // Flushed so that a program reading through a pipe gets the command at once.
    std::fflush(stdout);
  } else {
    std::fprintf(stderr, "torbanix explore: %s\n", saved->error.c_str());
  }
}

// The render command of the view, for a terminal elsewhere (`c` is the
// dithered scheme, so copying is Ctrl+C as everywhere on the desktop).
void ExploreWindow::copy_command() {
  const std::string command = explorer_->render_command("torbanix-explore.png");
  if (SDL_SetClipboardText(command.c_str()) != 0)
    std::fprintf(stderr, "torbanix explore: no clipboard (%s)\n", SDL_GetError());
}

void ExploreWindow::present() {
  // Cleared before drawing; whatever changes later sets it again for the next pass.
  dirty_ = false;
  const int w = explorer_->width();
  const int h = explorer_->height();
  if (!texture_ || texture_w_ != w || texture_h_ != h) {
    texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB24,
                                     SDL_TEXTUREACCESS_STREAMING, w, h));
    texture_w_ = w;
    texture_h_ = h;
  }
  if (!texture_) return;
  // Rows are packed RGB, w * 3 bytes each with no padding, as the pitch says.
  SDL_UpdateTexture(texture_.get(), nullptr, explorer_->picture().data(), w * 3);
  SDL_RenderClear(renderer_.get());
  SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, nullptr);
  if (box_drag_) {
    // The box may be dragged in any direction: from (300, 200) to (100, 50) it is drawn at (100,
    // 50), 200 wide and 150 high.
    const SDL_Rect box{static_cast<int>(std::min(box_x0_, box_x1_)),
                       static_cast<int>(std::min(box_y0_, box_y1_)),
                       static_cast<int>(std::abs(box_x1_ - box_x0_)),
                       static_cast<int>(std::abs(box_y1_ - box_y0_))};
    SDL_SetRenderDrawColor(renderer_.get(), 255, 255, 255, 255);
    SDL_RenderDrawRect(renderer_.get(), &box);
    // SDL_RenderClear uses the draw colour, so without this the next frame would be cleared to
    // white.
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
  }
  SDL_RenderPresent(renderer_.get());
}

void ExploreWindow::handle(const SDL_Event& event) {
  // Any move but the wheel ends a spin of it.
  if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_KEYDOWN || event.type == SDL_TEXTINPUT)
    wheel_move_ = false;
  switch (event.type) {
    case SDL_QUIT: quit_ = true; break;
    case SDL_WINDOWEVENT:
      // SIZE_CHANGED also comes when the program itself changes the size, as the fullscreen toggle
      // in key() does.
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) follow_size();
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED) dirty_ = true;
      break;
    case SDL_MOUSEWHEEL: {
      int x = 0, y = 0;
      SDL_GetMouseState(&x, &y);
      // A flipped wheel reports its values reversed; negating them makes the same turn zoom the
      // same way on either setting.
      const double notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y
                                                                             : event.wheel.y;
      // A purely sideways scroll has no vertical notches and must not start or prolong a spin.
      if (notches == 0) break;
      // Each notch is timed from the one before: at 1000, 1300 and 1800 ms the second joins the
      // first, and the third, 500 ms later, starts a new move. The unsigned difference stays right
      // when the timestamp wraps.
      const bool spinning = wheel_move_ && event.wheel.timestamp - wheel_ms_ < kWheelSpinMs;
      explorer_->zoom_at(to_picture_x(x), to_picture_y(y), notches, !spinning);
      wheel_move_ = true;
      wheel_ms_ = event.wheel.timestamp;
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
      if (event.button.button == SDL_BUTTON_LEFT) {
        left_drag_ = true;
        // A click without motion never reaches drag().
        drag_moved_ = false;
      } else if (event.button.button == SDL_BUTTON_RIGHT) {
        box_drag_ = true;
        box_x0_ = box_x1_ = to_picture_x(event.button.x);
        box_y0_ = box_y1_ = to_picture_y(event.button.y);
      }
      break;
    case SDL_MOUSEMOTION:
      if (left_drag_ && (event.motion.xrel != 0 || event.motion.yrel != 0)) {
        explorer_->drag(to_picture_x(event.motion.xrel), to_picture_y(event.motion.yrel),
                        !drag_moved_);
        drag_moved_ = true;
      }
      if (box_drag_) {
        box_x1_ = to_picture_x(event.motion.x);
        box_y1_ = to_picture_y(event.motion.y);
        dirty_ = true;
      }
      break;
    case SDL_MOUSEBUTTONUP:
      if (event.button.button == SDL_BUTTON_LEFT) left_drag_ = false;
      if (event.button.button == SDL_BUTTON_RIGHT && box_drag_) {
        box_drag_ = false;
        box_x1_ = to_picture_x(event.button.x);
        box_y1_ = to_picture_y(event.button.y);
        explorer_->zoom_box(box_x0_, box_y0_, box_x1_, box_y1_);
        dirty_ = true;
      }
      break;
    case SDL_KEYDOWN: key(event.key); break;
    case SDL_TEXTINPUT: text(event.text.text); break;
    default: break;
  }
}

// Keys that are no characters, and the fine steps with Ctrl (which type
// none).
void ExploreWindow::key(const SDL_KeyboardEvent& key) {
  const SDL_Keymod mod = static_cast<SDL_Keymod>(key.keysym.mod);
  const bool shift = (mod & KMOD_SHIFT) != 0;
  const bool ctrl = (mod & KMOD_CTRL) != 0;
  switch (key.keysym.sym) {
    case SDLK_LEFT: explorer_->pan_step(-1, 0); break;
    case SDLK_RIGHT: explorer_->pan_step(1, 0); break;
    case SDLK_UP: explorer_->pan_step(0, -1); break;
    case SDLK_DOWN: explorer_->pan_step(0, 1); break;
    case SDLK_HOME: explorer_->home(); break;
    case SDLK_BACKSPACE:
      if (shift)
        explorer_->redo();
      else
        explorer_->undo();
      break;
    case SDLK_ESCAPE: quit_ = true; break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      if ((mod & KMOD_ALT) != 0) {
        const bool full = (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        SDL_SetWindowFullscreen(window_.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
      }
      break;
    case SDLK_h:
      // Without Ctrl the same key press also arrives as text, where text() takes the step; acting
      // here too would step twice.
      if (ctrl) explorer_->step_h(shift ? 1 : -1, true);
      break;
    case SDLK_p:
      if (ctrl) explorer_->step_p(shift ? 1 : -1, true);
      break;
    case SDLK_c:
      if (ctrl) copy_command();
      break;
    default: break;
  }
  dirty_ = true;
}

void ExploreWindow::text(const char* typed) {
  // One event may carry several characters in UTF-8. Bytes of non-ASCII characters match no case
  // and fail the letter test below.
  for (const char* c = typed; *c != '\0'; ++c) {
    switch (*c) {
      case 'h': explorer_->step_h(-1, false); break;
      case 'H': explorer_->step_h(1, false); break;
      case 'p': explorer_->step_p(-1, false); break;
      case 'P': explorer_->step_p(1, false); break;
      case '[': explorer_->halve_iterations(); break;
      case ']': explorer_->double_iterations(); break;
      case '+':
      case '=': explorer_->zoom_step(1); break;
      case '-': explorer_->zoom_step(-1); break;
      case 's': explorer_->request_save(); break;
      case 'i': explorer_->toggle_status(); break;
      case 'q': quit_ = true; break;
      default:
        // The scheme letters, as in the menu and render's --scheme.
        if (*c >= 'a' && *c <= 'z') {
          // Letters with a case above never get here, and a letter without a scheme gives null and
          // is ignored.
          if (const SchemeRule* rule = scheme_rule_for_letter(*c))
            explorer_->set_scheme(rule->scheme);
        }
        break;
    }
  }
  dirty_ = true;
}

int run_window(const WindowSettings& settings, std::string* error) {
  ExploreWindow window(settings);
  const int status = window.open(error);
  if (status != kWindowClosed) return status;
  return window.run();
}

const WindowModule kModule{kWindowModuleVersion, &run_window};

}  // namespace

}  // namespace explore

// The loader looks this function up by name, so it needs C linkage, default visibility and the
// exact spelling used in load_window_module().
extern "C" __attribute__((visibility("default"))) const explore::WindowModule*
torbanix_explore_window_module() {
  return &explore::kModule;
}
