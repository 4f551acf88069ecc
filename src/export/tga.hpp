// The TARGA snapshot writer.
#pragma once

#include <cstdint>

enum SaveStatus : int16_t {
  SAVE_UNDECIDED = 0,
  SAVE_OK = 1,
  SAVE_NAMES_EXHAUSTED = 2,
  SAVE_OPEN_FAILED = 3,
  SAVE_NO_MEMORY = 4,
  SAVE_WRITE_FAILED = 5,
};

#pragma pack(push, 1)
struct TgaHeader {
  uint8_t id_length;
  uint8_t color_map_type;
  uint8_t image_type;
  uint16_t color_map_first;
  uint16_t color_map_length;
  uint8_t color_map_entry_size;
  uint16_t x_origin;
  uint16_t y_origin;
  uint16_t width;
  uint16_t height;
  uint8_t pixel_depth;
  uint8_t descriptor;
};
#pragma pack(pop)
static_assert(sizeof(TgaHeader) == 18, "the TARGA header is 18 bytes");

extern int16_t save_status;
// Twelve characters and the terminator fill the array exactly; the search changes only the digit
// at index 7.
extern char snapshot_name[13];
extern int16_t row_bytes;
extern TgaHeader tga_header;

void save_snapshot();
void find_free_name();
void open_snapshot_file();
// Needs the file and header that open_snapshot_file prepared; on failure it discards the
// unfinished file and leaves the reason in save_status.
void write_tga_rows();
void show_save_status();
