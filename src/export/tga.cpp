// The TARGA snapshot writer: reads the finished picture back from the screen
// and stores it as an uncompressed 24-bit TARGA file under the first free name
// of torban00.tga ... torban09.tga, then reports the outcome in a framed box.
//
// The file is written under a hidden temporary name and gets its snapshot
// name only once it is complete and on disk, without replacing anything: a
// failed save leaves the folder as it was, and an existing file is never
// overwritten, whether it can be read or not.
#include "export/tga.hpp"

#include <cstring>

#include "app/console.hpp"
#include "pc/files.hpp"
#include "pc/machine.hpp"
#include "screens/text_frame.hpp"
#include "sys/tga_header.hpp"
#include "video/display.hpp"

int16_t save_status = SAVE_UNDECIDED;
char snapshot_name[13] = "torban00.tga";
int16_t row_bytes = 0;
TgaHeader tga_header = {};

namespace {

constexpr int kDigitIndex = 7;                  // the second digit of snapshot_name
constexpr const char* kNamePrefix = "torban0";  // the messages print "X" for the last digit
constexpr int16_t kStripSpacing = 150;          // one strip pixel per 150 pixels of width

pc::DosFile* snapshot_file = nullptr;

// The header as the 18 little-endian bytes of the file.
void header_bytes(uint8_t out[18]) {
  const TgaHeader& h = tga_header;
  const auto bytes =
      sys::tga_header_bytes({h.id_length, h.color_map_type, h.image_type, h.color_map_first,
                             h.color_map_length, h.color_map_entry_size, h.x_origin, h.y_origin,
                             h.width, h.height, h.pixel_depth, h.descriptor});
  std::memcpy(out, bytes.data(), bytes.size());
}

// Ends a failed save: the buffer is released and the unfinished file goes.
void abandon(int16_t status, uint8_t* buffer) {
  save_status = status;
  if (buffer != nullptr) pc::dos_free(buffer);
  pc::file_discard(snapshot_file);
  snapshot_file = nullptr;
}

// One of torban00.tga ... torban09.tga.
bool is_snapshot_name(const char* name) {
  return std::strlen(name) == 12 && std::strncmp(name, "torban0", 7) == 0 && name[7] >= '0' &&
         name[7] <= '9' && std::strcmp(name + 8, ".tga") == 0;
}

// The next free name after the current digit, for when another process took
// the name between the search and the save; false when none is left.
bool next_free_name() {
  while (snapshot_name[kDigitIndex] < '9') {
    ++snapshot_name[kDigitIndex];
    if (pc::file_lookup(snapshot_name) == pc::NameLookup::Absent) return true;
  }
  return false;
}

// Gives the finished file its name; SAVE_OK, or the failure.
int16_t commit_snapshot() {
  for (;;) {
    switch (pc::file_commit(snapshot_file, snapshot_name)) {
      case pc::CommitResult::Done: snapshot_file = nullptr; return SAVE_OK;
      case pc::CommitResult::Failed:
        snapshot_file = nullptr;  // already removed
        return SAVE_WRITE_FAILED;
      case pc::CommitResult::NameTaken:
        if (!next_free_name()) {
          pc::file_discard(snapshot_file);
          snapshot_file = nullptr;
          return SAVE_NAMES_EXHAUSTED;
        }
        break;
    }
  }
}

void end_of_save_chord() {
  speaker_on(220);
  wait_ms(100);
  speaker_on(277);
  wait_ms(100);
  speaker_on(329);
  wait_ms(100);
  speaker_on(440);
  wait_ms(100);
  speaker_off();
}

}  // namespace

void save_snapshot() {
  find_free_name();
  if (save_status == SAVE_OK) open_snapshot_file();
  if (save_status == SAVE_OK) write_tga_rows();
}

void find_free_name() {
  save_status = SAVE_UNDECIDED;
  // What a killed run left half written goes first; it never had a name.
  pc::remove_stale_temporary_files(is_snapshot_name);
  for (char digit = '0'; digit <= '9'; ++digit) {
    snapshot_name[kDigitIndex] = digit;
    // Free means no entry of that name at all: a file that merely cannot be
    // read is still somebody's file. A folder that cannot even be searched
    // cannot take a snapshot either.
    const pc::NameLookup lookup = pc::file_lookup(snapshot_name);
    if (lookup == pc::NameLookup::Unknown) {
      save_status = SAVE_OPEN_FAILED;
      return;
    }
    if (lookup == pc::NameLookup::Absent) {
      save_status = SAVE_OK;
      break;
    }
  }
  if (save_status != SAVE_OK) save_status = SAVE_NAMES_EXHAUSTED;
}

void open_snapshot_file() {
  snapshot_file = pc::file_create_temporary(snapshot_name);
  if (snapshot_file == nullptr) {
    save_status = SAVE_OPEN_FAILED;
    return;
  }
  tga_header = TgaHeader{};
  tga_header.image_type = 2;  // uncompressed true colour
  tga_header.width = static_cast<uint16_t>(display_info.x_res);
  tga_header.height = static_cast<uint16_t>(display_info.y_res);
  tga_header.pixel_depth = 24;
  tga_header.descriptor = 0x20;  // first row in the file is the top row
}

void write_tga_rows() {
  int16_t strip_blue = 0;  // progress colour: red 0, green 128, blue counts rows

  row_bytes = static_cast<int16_t>(display_info.x_res * 3);
  auto* buffer = static_cast<uint8_t*>(
      pc::dos_alloc(static_cast<uint16_t>(row_bytes), pc::AllocSite::RowBuffer));
  if (buffer == nullptr) {
    abandon(SAVE_NO_MEMORY, nullptr);
    return;
  }

  uint8_t header[18];
  header_bytes(header);
  if (pc::file_write(header, sizeof header, 1, snapshot_file) != 1) {
    abandon(SAVE_WRITE_FAILED, buffer);
    return;
  }

  // Address order, top row first, each row from the left: the order in which
  // the banks follow one another.
  for (int16_t y = 0; y < display_info.y_res; ++y) {
    for (int16_t x = 0; x < display_info.x_res; ++x) {
      uint16_t r = 0, g = 0, b = 0;
      get_pixel(x, y, &r, &g, &b);
      buffer[3 * x] = static_cast<uint8_t>(b);
      buffer[3 * x + 1] = static_cast<uint8_t>(g);
      buffer[3 * x + 2] = static_cast<uint8_t>(r);
    }
    if (pc::file_write(buffer, static_cast<uint16_t>(row_bytes), 1, snapshot_file) != 1) {
      abandon(SAVE_WRITE_FAILED, buffer);
      return;
    }
    // Drawn only in a row already saved, so the strip never reaches the file.
    for (int16_t n = 0; n * kStripSpacing < display_info.x_res; ++n) {
      put_pixel(static_cast<int16_t>(display_info.x_res - 1 - n), y, 0, 128, strip_blue);
    }
    strip_blue = static_cast<int16_t>((strip_blue + 1) % 256);
  }

  pc::dos_free(buffer);
  save_status = commit_snapshot();
  if (save_status != SAVE_OK) return;

  end_of_save_chord();
  read_key();  // the picture, strip and all, stays until a key
}

void show_save_status() {
  set_display_mode(3);
  console_set_color(13);      // light magenta
  console_set_background(4);  // red
  console_set_cursor(CURSOR_HIDDEN);

  // The frame: 35 cells from column 23, rows 2 to 5.
  print_frame_line(23, 2, kBoxTopLeft, kBoxDoubleHorizontal, 31, kBoxTopRight);
  print_frame_line(23, 3, kBoxDoubleVertical, ' ', 31, kBoxDoubleVertical);
  print_frame_line(23, 4, kBoxDoubleVertical, ' ', 31, kBoxDoubleVertical);
  print_frame_line(23, 5, kBoxBottomLeft, kBoxDoubleHorizontal, 31, kBoxBottomRight);

  switch (save_status) {
    case SAVE_OK:
      console_goto(26, 3);
      console_print("Image saved as %s;  ", snapshot_name);
      console_goto(26, 4);
      console_print("Limit: 10 %sX.tga files  ", kNamePrefix);
      break;
    case SAVE_NAMES_EXHAUSTED:
      console_goto(26, 3);
      console_print("10 %sX.tga files exist.  ", kNamePrefix);
      console_goto(26, 4);
      console_print("Rename some and try again.    ");
      break;
    case SAVE_OPEN_FAILED:
      console_goto(26, 3);
      console_print("Couldn't open a save file.    ");
      break;
    case SAVE_NO_MEMORY:
      console_goto(26, 3);
      console_print("Not enough memory to save.    ");
      break;
    case SAVE_WRITE_FAILED:
      console_goto(26, 3);
      console_print("Couldn't write to save file.  ");
      break;
    default: break;
  }

  console_set_background(0);
  read_key();
}
