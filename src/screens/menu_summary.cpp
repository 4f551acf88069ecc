// The two small text screens around every picture: the colouring-scheme menu
// before it, the parameter summary after it.
#include <cstdint>

#include "app/console.hpp"
#include "app/state.hpp"
#include "schemes/scheme_rules.hpp"
#include "screens/screens.hpp"
#include "screens/text_frame.hpp"
#include "video/display.hpp"

namespace {

constexpr int16_t kMenuLetterColumn = 5;
constexpr int16_t kMenuRowOfLetter = 85;  // 'a' (97) is on row 12
constexpr int16_t kSummaryColumn = 20;
constexpr int16_t kSummaryValueColumn = 40;

constexpr TextLine kMenuLines[] = {
    {10, 14, "Select a coloring scheme; a - d are 256-color options:"},
    {12, 5, "a: pseudo-quantized mapping (closest to true-color mode)"},
    {13, 5, "b: 192-color greyscale"},
    {14, 5, "c: dithered 3-3-2 scheme (adapted from POV-Ray)"},
    {15, 5, "d: standard HSV scheme (adapted from POV-Ray)"},
};
constexpr TextLine kTrueColorLine = {16, 5, "e: 24-bit true-color"};

// The inner lines of the summary box, label padded with '=' to a '>' in
// column 38, then room for the value.
constexpr const char* kSummaryLines[10] = {
    " \xBA xmin ==========>                    \xBA ",
    " \xBA xmax ==========>                    \xBA ",
    " \xBA ymin ==========>                    \xBA ",
    " \xBA ymax ==========>                    \xBA ",
    " \xBA h =============>                    \xBA ",
    " \xBA p =============>                    \xBA ",
    " \xBA iterations ====>                    \xBA ",
    " \xBA blue index ====>                    \xBA ",
    " \xBA green index ===>                    \xBA ",
    " \xBA red index =====>                    \xBA ",
};

// The scheme of a folded key, when the menu offers it.
const SchemeRule* offered(int16_t folded) {
  if (folded < 'a' || folded > 'z') return nullptr;
  const SchemeRule* rule = scheme_rule_for_letter(static_cast<char>(folded));
  if (rule == nullptr || (rule->pixel_index == nullptr && display_info.only_256 != 0))
    return nullptr;
  return rule;
}

}  // namespace

void scheme_menu() {
  set_display_mode(3);
  console_set_color(14);      // yellow
  console_set_background(2);  // green
  console_set_cursor(CURSOR_HIDDEN);

  print_emblem_top_edge(9);
  print_frame_line(2, 17, kBoxBottomLeft, kBoxDoubleHorizontal, 74, kBoxBottomRight);
  for (int16_t row = 10; row <= 16; ++row) {
    print_frame_line(2, row, kBoxDoubleVertical, ' ', 74, kBoxDoubleVertical);
  }
  print_frame_line(2, 11, kBoxJunctionLeft, kBoxSingleHorizontal, 74, kBoxJunctionRight);

  for (const TextLine& line : kMenuLines) print_text_line(line);
  if (display_info.only_256 == 0) print_text_line(kTrueColorLine);

  int16_t folded = 0;
  const SchemeRule* choice = nullptr;
  for (;;) {
    folded = read_key();
    // Upper case folds to lower case; every other code below 97 folds to
    // something that is no choice (intended: no separate range check).
    if (folded < 97) folded = static_cast<int16_t>(folded + 32);
    choice = offered(folded);
    if (choice != nullptr) break;
    beep_error();
  }
  app_state.scheme = choice->scheme;
  display_info.vbe_mode = static_cast<int16_t>(choice->vbe_mode);

  // The chosen letter blinks for a second over its own line.
  console_set_color(143);  // blinking white
  console_goto(kMenuLetterColumn, static_cast<int16_t>(folded - kMenuRowOfLetter));
  console_print("%c", static_cast<char>(folded));
  console_set_color(14);
  wait_ms(1000);
}

void summary_screen() {
  set_display_mode(3);
  console_set_cursor(CURSOR_HIDDEN);
  console_set_color(13);      // light magenta
  console_set_background(1);  // blue

  print_frame_line(kSummaryColumn, 7, kBoxTopLeft, kBoxDoubleHorizontal, 37, kBoxTopRight);
  for (int16_t i = 0; i < 10; ++i) {
    console_goto(kSummaryColumn, static_cast<int16_t>(8 + i));
    console_print("%s", kSummaryLines[i]);
  }
  print_frame_line(kSummaryColumn, 18, kBoxBottomLeft, kBoxDoubleHorizontal, 37, kBoxBottomRight);

  // A blank or a minus sign before every value, so the digits line up.
  const FractalParams& prm = app_state.params;
  const double reals[6] = {prm.xmin, prm.xmax, prm.ymin, prm.ymax, prm.h, prm.p};
  for (int16_t i = 0; i < 6; ++i) {
    console_goto(kSummaryValueColumn, static_cast<int16_t>(8 + i));
    console_print("% .14f", reals[i]);
  }
  const int16_t integers[4] = {prm.iterations, display_info.blue_out, display_info.green_out,
                               display_info.red_out};
  for (int16_t i = 0; i < 4; ++i) {
    console_goto(kSummaryValueColumn, static_cast<int16_t>(14 + i));
    console_print(" %d", integers[i]);
  }

  console_set_background(0);
  read_key();  // any key: the key itself means nothing here
}
