/*
 * Works out, in whole pixels, where the machine's screen lands in the drawable and how large the
 * window should be. Both the smooth placement and the window size for a small desktop rest on the
 * same 4:3 fit. Nothing is kept between calls, so each result depends on the arguments alone.
 */
#include "host/sdl/sdl_layout.hpp"

#include <algorithm>

namespace host {

namespace {

int ceil_div(int a, int b) { return (a + b - 1) / b; }

// The largest 4:3 rectangle inside the drawable, centred.
PixelRect fit_four_by_three(int w, int h) {
  PixelRect r;
  // Cross-multiplied to compare w/h with 4/3 without fractions; a wide area is bound by its
  // height.
  if (static_cast<long>(w) * 3 >= static_cast<long>(h) * 4) {
    r.h = h;
    r.w = static_cast<int>((static_cast<long>(h) * 8 + 3) / 6);  // h * 4/3, rounded
    r.w = std::min(r.w, w);
  } else {
    r.w = w;
    r.h = static_cast<int>((static_cast<long>(w) * 6 + 4) / 8);  // w * 3/4, rounded
    r.h = std::min(r.h, h);
  }
  r.x = (w - r.w) / 2;
  r.y = (h - r.h) / 2;
  return r;
}

}  // namespace

ScreenPlacement place_screen(int drawable_w, int drawable_h, int screen_w, int screen_h,
                             bool integer_scale, int max_texture) {
  ScreenPlacement p;
  // Sizes of zero or less become 1, which keeps the divisions by the screen's size below valid.
  drawable_w = std::max(drawable_w, 1);
  drawable_h = std::max(drawable_h, 1);
  screen_w = std::max(screen_w, 1);
  screen_h = std::max(screen_h, 1);

  if (integer_scale) {
    // The multiple is that of the 4:3 picture, so text and graphics screens
    // come out equally wide.
    const int k = std::min(drawable_w / kPictureWidth, drawable_h / kPictureHeight);
    // A 1920x1080 drawable gives k = min(3, 2) = 2, so a 640x400 screen becomes 1280x800 at (320,
    // 140).
    if (k >= 1 && screen_w * k <= drawable_w && screen_h * k <= drawable_h) {
      p.picture.w = screen_w * k;
      p.picture.h = screen_h * k;
      p.picture.x = (drawable_w - p.picture.w) / 2;
      p.picture.y = (drawable_h - p.picture.h) / 2;
      p.prescale_x = k;
      p.prescale_y = k;
      p.smooth = false;
      return p;
    }
  }

  p.picture = fit_four_by_three(drawable_w, drawable_h);
  // Rounded up so the blocks cover the picture: 640x400 into 1440x1080 gives 3 and 3.
  p.prescale_x = std::max(1, ceil_div(p.picture.w, screen_w));
  p.prescale_y = std::max(1, ceil_div(p.picture.h, screen_h));
  if (max_texture > 0) {
    // This cap may leave the enlarged screen smaller than the picture, so `smooth` is decided
    // after it.
    p.prescale_x = std::clamp(max_texture / screen_w, 1, p.prescale_x);
    p.prescale_y = std::clamp(max_texture / screen_h, 1, p.prescale_y);
  }
  p.smooth = !(p.picture.w == screen_w * p.prescale_x && p.picture.h == screen_h * p.prescale_y);
  return p;
}

namespace {
constexpr int kTitleBar = 40;  // room left for the window manager's title bar
}  // namespace

PixelSize window_size_within(int scale, int usable_w, int usable_h) {
  const int room_h = usable_h - kTitleBar;
  const int k = std::min({scale, usable_w / kPictureWidth, room_h / kPictureHeight});
  if (k >= 1) return {kPictureWidth * k, kPictureHeight * k};
  // The minimums keep the result at 4x3 or more, even when the title bar takes all the height.
  const PixelRect fit = fit_four_by_three(std::max(usable_w, 4), std::max(room_h, 3));
  return {fit.w, fit.h};
}

int default_window_scale(int usable_w, int usable_h) {
  const int title_bar = kTitleBar;
  const int k = std::min(usable_w / kPictureWidth, (usable_h - title_bar) / kPictureHeight);
  // Gives 1 even where 640x480 does not fit.
  return std::clamp(k, 1, 2);
}

}  // namespace host
