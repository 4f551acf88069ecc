// The parameter form: a framed help text, then the seven values of the next
// picture one after the other, each in the number editor, the range rules and
// a confirmation. Esc in any field ends the program.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/console.hpp"
#include "app/state.hpp"
#include "fractal/view_rules.hpp"
#include "pc/machine.hpp"
#include "screens/screens.hpp"
#include "screens/text_frame.hpp"
#include "video/display.hpp"

namespace {

constexpr int16_t kFieldColumn = 37;
constexpr int16_t kFieldWidth = 15;
constexpr int16_t kLabelColumn = 5;
constexpr int16_t kFirstFieldRow = 16;
constexpr int16_t kPromptRow = 23;
constexpr int kEditorBufferBytes = 80;  // room for any field that fits on a line

constexpr int16_t kKeyBackspace = 8;
constexpr int16_t kKeyEnter = 13;
constexpr int16_t kKeyEsc = 27;

constexpr TextLine kHelp[] = {
    {3, 7, "TORBANIX - A demonstration of Volterra-Lotka fractals in True-Color"},
    {5, 5, "Press Enter to accept default parameters."},
    {6, 8, "Subsequent defaults correspond to the previously-drawn image."},
    {7, 8, "For Map 83-86 from THE BEAUTY OF FRACTALS, use h = p = 0.739"},
    {8, 5, "Press Esc at any input prompt to quit the program."},
    {9, 5, "Press Tab when plotting stops and a chord sounds to save the image"},
    {10, 8, "to a 24-bit TARGA file."},
    {11, 5, "The program uses a palette of 837 colors (shown in the border of the"},
    {12, 8, "introductory screen). The algorithm iterates 256 times, which is"},
    {13, 8, "sufficient to cover the palette. Integer math or other shortcuts are"},
    {14, 8, "not used, so no claims are made for blinding speed."},
};

constexpr const char* kLabels[7] = {
    "xmin =========================>", "xmax =========================>",
    "ymin =========================>", "ymax =========================>",
    "(0.0 < h < 1.0) ==============>", "(0.0 < p < 1.0) ==============>",
    "iterations ===================>",
};

void draw_form() {
  set_display_mode(3);
  console_set_color(11);      // light cyan
  console_set_background(1);  // blue
  console_set_cursor(CURSOR_HIDDEN);

  print_emblem_top_edge(2);
  print_frame_line(2, 24, kBoxBottomLeft, kBoxDoubleHorizontal, 74, kBoxBottomRight);
  for (int16_t row = 3; row <= 23; ++row) {
    print_frame_line(2, row, kBoxDoubleVertical, ' ', 74, kBoxDoubleVertical);
  }
  print_frame_line(2, 4, kBoxJunctionLeft, kBoxSingleHorizontal, 74, kBoxJunctionRight);
  print_frame_line(2, 15, kBoxJunctionLeft, kBoxSingleHorizontal, 74, kBoxJunctionRight);

  for (const TextLine& line : kHelp) print_text_line(line);
  console_set_color(14);  // yellow on blue from here on
}

bool admitted(int16_t key) {
  return (key >= '0' && key <= '9') || key == '+' || key == '-' || key == '.';
}

// The standard decimal conversion on a text of admitted characters only: an
// optional sign, digits with at most one point among, before or after them,
// at least one digit, the whole text consumed. False for anything else.
bool convert_decimal(const char* text, double* value) {
  const char* p = text;
  if (*p == '+' || *p == '-') ++p;
  int digits = 0;
  int points = 0;
  for (const char* q = p; *q != '\0'; ++q) {
    if (*q >= '0' && *q <= '9') {
      ++digits;
    } else if (*q == '.' && points == 0) {
      ++points;
    } else {
      return false;
    }
  }
  if (digits == 0) return false;
  // from_chars takes no '+', but is independent of the locale.
  const char* end = text + std::strlen(text);
  double v = 0.0;
#if defined(__cpp_lib_to_chars)
  const auto result = std::from_chars(p, end, v, std::chars_format::fixed);
  if (result.ec != std::errc() || result.ptr != end) return false;
#else
  // A library without from_chars for double (the web page's): strtod, in
  // the C locale the program never leaves, rounds as exactly.
  char* stop = nullptr;
  errno = 0;
  v = std::strtod(p, &stop);
  if (errno == ERANGE || stop != end) return false;
#endif
  *value = (*text == '-') ? -v : v;
  return true;
}

[[noreturn]] void leave_program() {
  if (app_state.thumbnails_available) {
    farewell_screen();
    pc::dos_free(app_state.thumbnails);
    app_state.thumbnails = nullptr;
    app_state.thumbnails_available = 0;
  }
  quit_program();
}

// The range rules, in their order. `typed_iterations` is the editor's value
// for the iteration limit: it is truncated and limited while still a double,
// so that no typed number, however long, overflows the 16-bit field.
void apply_range_rules(double typed_iterations) {
  apply_view_rules(app_state.params);
  double limit = std::trunc(typed_iterations);
  if (limit < 1.0) limit = 1.0;
  if (limit > 2048.0) limit = 2048.0;
  app_state.params.iterations = static_cast<int16_t>(limit);
}

}  // namespace

double edit_number(int16_t column, int16_t row, int16_t width, double default_value) {
  char buffer[kEditorBufferBytes];
  if (width < 1) width = 1;
  if (width > kEditorBufferBytes) width = kEditorBufferBytes;

  for (;;) {
    // A new attempt.
    std::memset(buffer, 0, static_cast<std::size_t>(width));
    int16_t c = column;
    int16_t n = 0;
    console_goto(column, row);
    console_print("%.15f [default]  ", default_value);
    console_goto(column, row);

    for (;;) {
      const int16_t key = read_key();
      buffer[n] = static_cast<char>(key);
      if (key == kKeyBackspace) {
        if (n > 0) {
          --n;
          --c;
          console_goto(c, row);
          console_print(" ");
          console_goto(c, row);
          if (n == 0) {
            console_print("%.15f [default] ", default_value);
            console_goto(c, row);
          }
        }
      } else if (key == kKeyEsc) {
        leave_program();
      } else if (key == kKeyEnter) {
        buffer[n] = '\0';
        break;
      } else if (admitted(key)) {
        if (n < width - 1) {
          if (n == 0) {
            // Over the default text, which is erased.
            console_print("%c%31s", static_cast<char>(key), "");
          } else {
            console_goto(c, row);
            console_print("%c", static_cast<char>(key));
          }
          ++c;
          ++n;
        }
      }
      // Every other code is ignored: no echo, no sound.
    }

    if (n == 0) return default_value;
    double value = 0.0;
    if (convert_decimal(buffer, &value)) return value;

    print_stdout("\a\a");
    console_goto(column, row);
    console_print("Not a valid float");
    wait_ms(1000);
  }
}

void parameter_form() {
  draw_form();
  FractalParams& prm = app_state.params;
  for (;;) {
    double* const fields[6] = {&prm.xmin, &prm.xmax, &prm.ymin, &prm.ymax, &prm.h, &prm.p};
    for (int i = 0; i < 6; ++i) {
      const int16_t row = static_cast<int16_t>(kFirstFieldRow + i);
      console_goto(kLabelColumn, row);
      console_print("%s", kLabels[i]);
      *fields[i] = edit_number(kFieldColumn, row, kFieldWidth, *fields[i]);
    }
    const int16_t iterations_row = kFirstFieldRow + 6;
    console_goto(kLabelColumn, iterations_row);
    console_print("%s", kLabels[6]);
    const double typed_iterations =
        edit_number(kFieldColumn, iterations_row, kFieldWidth, prm.iterations);

    // The corrected values are not redrawn here; they are the next defaults.
    apply_range_rules(typed_iterations);

    console_goto(kLabelColumn, kPromptRow);
    console_print("OK? ==========================> [y or Enter = yes / anything else = no]");
    const int16_t answer = read_key();
    if (answer == 'y' || answer == 'Y' || answer == kKeyEnter) return;

    for (int16_t row = kFirstFieldRow; row <= kPromptRow; ++row) {
      console_goto(kLabelColumn, row);
      console_print("%73s", "");
    }
  }
}
