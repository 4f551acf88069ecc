// Console, keyboard, speaker and delay operations, carried out the way a DOS
// runtime does them: characters and attributes go straight into the text cells
// at B800:0000, the cursor is placed through the video BIOS, keys come from
// the BIOS keyboard buffer.
#include "app/console.hpp"

#include <cstdarg>
#include <cstdio>

#include "pc/machine.hpp"
#include "pc/textmode.hpp"

namespace {

constexpr int16_t kColumns = pc::kTextColumns;
constexpr int16_t kRows = pc::kTextRows;
constexpr int16_t kCells = kColumns * kRows;

constexpr uint16_t kCursorHiddenShape = 0x2000;  // CH bit 5: cursor off
constexpr uint16_t kCursorNormalShape = 0x0607;  // underline

// The runtime's idea of the text window: colours for new characters and the
// cell the next character goes to (0 .. 1999; 2000 = past the last cell).
struct ConsoleState {
  uint8_t foreground = 7;  // bits 0-3 colour, bit 7 blink
  uint8_t background = 0;
  int16_t position = 0;
  // The cell last handed to the BIOS, to notice when something else (a mode
  // set) has moved the cursor behind the runtime's back.
  int16_t bios_position = 0;
};

ConsoleState console;

}  // namespace

void console_reset() { console = ConsoleState{}; }

namespace {

uint8_t current_attribute() {
  return static_cast<uint8_t>((console.foreground & 0x8F) | ((console.background & 0x07) << 4));
}

void bios_set_cursor(int16_t position) {
  // The BIOS cursor cannot stand past the last cell: it stays on it.
  const int16_t cell = position < kCells ? position : static_cast<int16_t>(kCells - 1);
  pc::Regs regs;
  regs.set_ah(0x02);
  regs.bx = 0;  // page 0
  regs.dx = static_cast<uint16_t>(((cell / kColumns) << 8) | (cell % kColumns));
  pc::int10(regs);
  console.bios_position = cell;
}

// The cell of the BIOS cursor: interrupt 10h function 03h, DH row, DL column.
int16_t bios_cursor() {
  pc::Regs regs;
  regs.set_ah(0x03);
  regs.bx = 0;  // page 0
  pc::int10(regs);
  return static_cast<int16_t>((regs.dx >> 8) * kColumns + (regs.dx & 0xFF));
}

// Adopts the BIOS cursor when it no longer stands where the runtime put it.
void sync_with_bios() {
  const int16_t bios = bios_cursor();
  if (bios != console.bios_position) {
    console.position = bios;
    console.bios_position = bios;
  }
}

void put_cell(int16_t position, uint8_t character, uint8_t attribute) {
  const uint16_t offset = static_cast<uint16_t>(position * 2);
  pc::poke8(pc::FarPtr{pc::kTextSegment, offset}, character);
  pc::poke8(pc::FarPtr{pc::kTextSegment, static_cast<uint16_t>(offset + 1)}, attribute);
}

}  // namespace

void console_clear() {
  const uint8_t attribute = current_attribute();
  for (int16_t i = 0; i < kCells; ++i) put_cell(i, ' ', attribute);
  console.position = 0;
  bios_set_cursor(0);
}

void console_goto(int16_t column, int16_t row) {
  // A cell outside the screen is not a place to write: clamp like the BIOS.
  if (column < 1) column = 1;
  if (column > kColumns) column = kColumns;
  if (row < 1) row = 1;
  if (row > kRows) row = kRows;
  console.position = static_cast<int16_t>((row - 1) * kColumns + (column - 1));
  bios_set_cursor(console.position);
}

void console_set_color(int16_t attribute) {
  // Foreground and blink only; the background is set on its own.
  console.foreground = static_cast<uint8_t>(attribute & 0x8F);
}

void console_set_background(int16_t color) {
  console.background = static_cast<uint8_t>(color & 0x07);
}

void console_set_cursor(int16_t shape) {
  pc::Regs regs;
  regs.set_ah(0x01);
  regs.cx = shape == CURSOR_HIDDEN ? kCursorHiddenShape : kCursorNormalShape;
  pc::int10(regs);
}

void console_print(const char* format, ...) {
  // Room for a whole screen: anything longer could not be shown anyway.
  char text[kCells + 1];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (length <= 0) return;
  const int count = length < static_cast<int>(sizeof text) ? length
                                                           : static_cast<int>(sizeof text) - 1;

  sync_with_bios();
  const uint8_t attribute = current_attribute();
  // Every byte is a character of the code page; lines wrap to the next row,
  // and output that would run past the last cell is dropped: the screen never
  // scrolls.
  for (int i = 0; i < count && console.position < kCells; ++i) {
    put_cell(console.position, static_cast<uint8_t>(text[i]), attribute);
    ++console.position;
  }
  bios_set_cursor(console.position);
}

int16_t read_key() { return pc::bios_read_key(); }

int16_t key_waiting() { return pc::bios_key_available() ? 1 : 0; }

void speaker_on(uint16_t hz) { pc::speaker_tone(hz); }

void speaker_off() { pc::speaker_tone(0); }

void wait_ms(uint16_t ms) { pc::delay_ms(ms); }

void beep_error() {
  speaker_on(40);
  wait_ms(500);
  speaker_off();
}

void print_stdout(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (length <= 0) return;
  const int count = length < static_cast<int>(sizeof text) ? length
                                                           : static_cast<int>(sizeof text) - 1;
  pc::stdout_write(text, static_cast<std::size_t>(count));
}
