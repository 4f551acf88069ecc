// The true-colour channel-assignment screen: three test squares, each lit in
// one byte of the pixel, and two questions that decide which byte is blue and
// which is green.
#include <cstdint>
#include <cstdio>

#include "app/console.hpp"
#include "app/state.hpp"
#include "screens/screens.hpp"
#include "video/display.hpp"

namespace {

struct Rgb16 {
  int16_t r, g, b;
};

// Square i puts 255 into the byte at blue_out, green_out and red_out.
constexpr Rgb16 kTestColor[3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}};
constexpr const char* kSecondChoices[3] = {"1 or 2", "0 or 2", "0 or 1"};

constexpr int16_t kTop = 150;
constexpr int16_t kBottom = 250;

void prompt_text(const char* text, int16_t x, int16_t y) {
  draw_text(text, x, y, 255, 255, 128, 0, 0, 0);
}

void echo_digit(int16_t value, int16_t x, int16_t y) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%c", static_cast<char>('0' + value));
  draw_text(buf, x, y, 255, 255, 255, 0, 0, 0);
}

void draw_square(int16_t left, const Rgb16& color) {
  const int16_t right = static_cast<int16_t>(left + 100);
  // Graded frame, 8 outlines from white inwards: first every top and bottom
  // line, then every left and right line (those include the corners).
  for (int16_t d = 0; d < 8; ++d) {
    const int16_t g = static_cast<int16_t>(255 - 16 * d);
    for (int16_t x = static_cast<int16_t>(left + d); x <= right - d - 1; ++x) {
      put_pixel(x, static_cast<int16_t>(kTop + d), g, g, g);
      put_pixel(x, static_cast<int16_t>(kBottom - d), g, g, g);
    }
  }
  for (int16_t d = 0; d < 8; ++d) {
    const int16_t g = static_cast<int16_t>(255 - 16 * d);
    for (int16_t y = static_cast<int16_t>(kTop + d); y <= kBottom - d; ++y) {
      put_pixel(static_cast<int16_t>(left + d), y, g, g, g);
      put_pixel(static_cast<int16_t>(right - d), y, g, g, g);
    }
  }
  for (int16_t y = kTop + 8; y <= kBottom - 8; ++y) {
    for (int16_t x = static_cast<int16_t>(left + 8); x <= right - 8; ++x) {
      put_pixel(x, y, color.r, color.g, color.b);
    }
  }
}

// Waits for '0', '1' or '2' other than `excluded` (-1: none); every other key
// only beeps.
int16_t read_channel_digit(int16_t excluded) {
  for (;;) {
    const int16_t key = read_key();
    if (key >= '0' && key <= '2' && key - '0' != excluded) {
      return static_cast<int16_t>(key - '0');
    }
    beep_error();
  }
}

}  // namespace

void channel_assignment_screen() {
  // channels_assigned is clear here, so entering the mode resets the write
  // offsets to the mode's own channel positions.
  set_display_mode(display_info.vbe_mode);
  display_info.channels_assigned = 1;

  const int16_t c = static_cast<int16_t>(display_info.x_res / 2);
  int16_t left[3];
  for (int16_t i = 0; i < 3; ++i) {
    left[i] = static_cast<int16_t>(c - 235 + 185 * i);
  }

  prompt_text("Select the color value assignments", static_cast<int16_t>(c - 136), 50);
  prompt_text("(any combination is legal)", static_cast<int16_t>(c - 104), 70);

  for (int16_t i = 0; i < 3; ++i) {
    draw_square(left[i], kTestColor[i]);
  }
  // Each square is labelled with the byte it lights, the answer that keeps
  // its colour: 0, 1, 2 from the left, or 2, 1, 0 where red comes first.
  // Taken from the write offsets rather than from red_first alone, so that a
  // card reporting red in byte 0 without the red-first bit (blue square in
  // byte 2) is labelled 2, 1, 0 as well and the natural answers draw true
  // colours; wherever red_first agrees with the positions both give the same.
  const int16_t lit_byte[3] = {display_info.blue_out, display_info.green_out, display_info.red_out};
  for (int16_t i = 0; i < 3; ++i) {
    char label[4];
    std::snprintf(label, sizeof label, " %c ", static_cast<char>('0' + lit_byte[i]));
    const Rgb16& color = kTestColor[i];
    draw_text(label, static_cast<int16_t>(left[i] + 38), 192, 0, 0, 0, color.r, color.g, color.b);
  }

  const int16_t l0 = left[0];
  prompt_text("Which color would you like the program to consider as blue?", l0, 300);
  prompt_text("(press 0, 1 or 2) ===>", static_cast<int16_t>(l0 + 24), 320);
  const int16_t blue = read_channel_digit(-1);
  echo_digit(blue, static_cast<int16_t>(l0 + 208), 320);

  prompt_text("Which color would you like the program to consider as green?", l0, 360);
  char second[32];
  std::snprintf(second, sizeof second, "(press %s) ======>", kSecondChoices[blue]);
  prompt_text(second, static_cast<int16_t>(l0 + 24), 380);
  const int16_t green = read_channel_digit(blue);
  echo_digit(green, static_cast<int16_t>(l0 + 208), 380);

  int16_t red = 0;
  while (red == blue || red == green) {
    ++red;
  }

  prompt_text("Press a key to continue:", l0, 420);
  read_key();

  display_info.red_out = red;
  display_info.green_out = green;
  display_info.blue_out = blue;
}
