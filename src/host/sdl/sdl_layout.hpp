// Where the machine's screen lands in the window, as a 4:3 monitor shows it:
// the 640x480 graphics modes and the 640x400 text mode fill the same 4:3
// picture (text lines 1.2 times as tall as wide, as on a CRT), letterboxed in
// a window of another shape. Pure arithmetic, in the drawable's pixels.
#pragma once

namespace host {

struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
};

struct ScreenPlacement {
  PixelRect picture;  // the screen's place in the drawable
  // The screen is first enlarged by whole multiples, each pixel a block of
  // prescale_x x prescale_y, at least as large as `picture`; a smooth step then
  // brings it to `picture`. So every source row gets the same share of
  // output rows and only the rows at a boundary are blended.
  int prescale_x = 1;
  int prescale_y = 1;
  // False when `picture` is itself a whole multiple of the screen: one sharp
  // step then draws it exactly.
  bool smooth = false;
};

inline constexpr int kPictureWidth = 640;   // the 4:3 picture, in the screen's
inline constexpr int kPictureHeight = 480;  // pixels at scale 1

// `integer_scale`: whole multiples only, every screen pixel a k x k block
// (text mode then keeps its 400 lines, centred in the 4:3 picture); a window
// smaller than the picture falls back to the smooth fit.
// `max_texture`: the largest texture side the renderer takes (0: no limit).
ScreenPlacement place_screen(int drawable_w, int drawable_h, int screen_w, int screen_h,
                             bool integer_scale, int max_texture);

// The window's default scale: the largest whole multiple of 640x480 that
// fits the desktop's usable area (with room for a title bar), 1 or 2.
int default_window_scale(int usable_w, int usable_h);

struct PixelSize {
  int w = 0, h = 0;
};

// The window for `scale` (640x480 times it) made to fit the desktop's usable
// area with room for a title bar: the largest whole multiple that fits, or,
// on a desktop smaller than 640x480, the largest 4:3 size that does.
PixelSize window_size_within(int scale, int usable_w, int usable_h);

}  // namespace host
