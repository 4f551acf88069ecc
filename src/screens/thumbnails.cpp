// The eight start-up thumbnails and the farewell animation that plays them.
#include <cstdint>

#include "app/console.hpp"
#include "app/state.hpp"
#include "fractal/renderer.hpp"
#include "pc/machine.hpp"
#include "schemes/schemes.hpp"
#include "screens/screens.hpp"
#include "video/display.hpp"

namespace {

constexpr double kThumbnailP[kThumbnailCount] = {0.4, 0.45, 0.5, 0.55, 0.6, 0.65, 0.675, 0.7};

constexpr uint16_t kInputStatusPort = 0x3DA;
constexpr uint8_t kVerticalRetrace = 0x08;

void draw_loading_box() {
  console_goto(20, 12);
  console_print(" \xC9");
  for (int i = 0; i < 36; ++i) console_print("\xCD");
  console_print("\xBB ");
  console_goto(20, 13);
  console_print(" \xBA         . . . please be patient:   \xBA ");
  console_goto(20, 14);
  console_print(" \xC8");
  for (int i = 0; i < 36; ++i) console_print("\xCD");
  console_print("\xBC ");
}

void wait_for_retrace_start() {
  while (pc::inb(kInputStatusPort) & kVerticalRetrace) {
  }
  while (!(pc::inb(kInputStatusPort) & kVerticalRetrace)) {
  }
}

// Thumbnail n straight into the window: its bytes are quantized indices
// already, so no scheme conversion. Row 0 is the bottom row.
void copy_thumbnail(int16_t n) {
  const uint8_t* thumb = app_state.thumbnails + static_cast<int32_t>(n) * kThumbnailBytes;
  for (int16_t r = 0; r < 60; ++r) {
    for (int16_t c = 0; c < 80; ++c) {
      const uint32_t offset =
          map_pixel(static_cast<int16_t>(280 + c), static_cast<int16_t>(269 - r), 0);
      pc::window_write(offset, thumb[r * 80 + c]);
    }
  }
}

}  // namespace

void prepare_thumbnails() {
  if (app_state.thumbnails_available == 0) return;

  app_state.thumbnail_pos = 0;
  app_state.thumbnail_render = 1;

  console_clear();
  console_set_cursor(CURSOR_HIDDEN);
  console_set_background(4);
  console_set_color(13);
  draw_loading_box();
  console_set_color(142);
  console_goto(23, 13);
  console_print("Loading");
  console_set_color(14);
  console_goto(56, 13);
  console_print("8");

  for (int16_t n = 0; n < kThumbnailCount; ++n) {
    app_state.params.p = kThumbnailP[n];
    // Each thumbnail fills its own 4800-byte slot: a key that stops a render
    // early is consumed by the renderer, and the thumbnail is drawn again
    // from the start of its slot so the animation never shows a torn frame.
    const int32_t slot_end = (n + 1) * kThumbnailBytes;
    do {
      app_state.thumbnail_pos = n * kThumbnailBytes;
      render_fractal();
    } while (app_state.thumbnail_pos != slot_end);
    console_goto(56, 13);
    console_print("%d", 7 - n);
  }

  wait_ms(250);
  app_state.thumbnail_render = 0;
  console_set_background(0);
}

void farewell_screen() {
  set_display_mode(0x101);
  load_quantized_dac();
  // The texts and the frame go through grey_index but are shown through the
  // quantized palette, so they come out in colour: intended.
  app_state.scheme = SCHEME_GREY;

  draw_text("Thanks! Hope you", 256, 100, 120, 120, 120, 0, 0, 0);
  draw_text("enjoyed the program.", 240, 120, 120, 120, 120, 0, 0, 0);

  for (int16_t x = 276; x <= 364; ++x) put_pixel(x, 205, 120, 120, 120);
  for (int16_t x = 276; x <= 364; ++x) put_pixel(x, 274, 120, 120, 120);
  for (int16_t y = 205; y <= 274; ++y) put_pixel(276, y, 120, 120, 120);
  for (int16_t y = 205; y <= 274; ++y) put_pixel(364, y, 120, 120, 120);

  draw_text("Here, h is constant at 0.65", 212, 340, 80, 80, 80, 0, 0, 0);
  draw_text("while p varies from 0.4 to 0.7", 200, 360, 80, 80, 80, 0, 0, 0);

  // Forwards and backwards: 1, 2, ..., 7, 6, ..., 0, 1, ...
  int16_t n = 0;
  bool forward = true;
  for (;;) {
    if (forward) {
      ++n;
      if (n == kThumbnailCount - 1) forward = false;
    } else {
      --n;
      if (n == 0) forward = true;
    }
    wait_for_retrace_start();
    copy_thumbnail(n);
    wait_ms(75);
    if (n == kThumbnailCount - 1) wait_ms(600);
    if (key_waiting()) {
      read_key();
      return;
    }
  }
}
