// Console, keyboard, speaker and delay operations every screen relies on.
// Columns and rows are 1-based.
#pragma once

#include <cstdint>

enum CursorShape : int16_t { CURSOR_HIDDEN = 0, CURSOR_NORMAL = 1 };

void console_reset();  // the runtime's colours and position as at program start
void console_clear();
void console_goto(int16_t column, int16_t row);
void console_set_color(int16_t attribute);   // foreground 0-15, +128 to blink
void console_set_background(int16_t color);  // 0-7
void console_set_cursor(int16_t shape);      // CURSOR_HIDDEN or CURSOR_NORMAL
void console_print(const char* format, ...) __attribute__((format(printf, 1, 2)));

int16_t read_key();     // waits, returns the code 0-255, no echo
int16_t key_waiting();  // non-zero when a key waits; does not consume it

void speaker_on(uint16_t hz);
void speaker_off();
void wait_ms(uint16_t ms);
void beep_error();  // 40 Hz for 500 ms

// Formatted output to standard output (the fatal messages and the BELs).
void print_stdout(const char* format, ...) __attribute__((format(printf, 1, 2)));
