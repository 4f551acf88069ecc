// Every screen besides the picture itself.
#pragma once

#include <cstdint>

// Parameter form and number editor.
void parameter_form();
double edit_number(int16_t column, int16_t row, int16_t width, double default_value);

// Scheme menu and summary.
void scheme_menu();
void summary_screen();

// Bitmap text and intro.
void draw_text(const char* text, int16_t x, int16_t y, int16_t fg_r, int16_t fg_g, int16_t fg_b,
               int16_t bg_r, int16_t bg_g, int16_t bg_b);
void intro_screen();

// Channel assignment.
void channel_assignment_screen();

// Thumbnails and farewell.
void prepare_thumbnails();
void farewell_screen();
