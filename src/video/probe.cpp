// Finding the VESA BIOS and its modes, choosing the picture mode, and entering
// text and graphics modes (deriving DisplayInfo for the latter).
#include <cstdint>

#include "app/state.hpp"
#include "pc/machine.hpp"
#include "pc/vbe.hpp"
#include "schemes/schemes.hpp"
#include "video/display.hpp"

DisplayInfo display_info;  // static storage: zero at program start

namespace {

using pc::vbe::ModeInfoBlock;
using pc::vbe::VbeInfoBlock;

constexpr uint16_t kVbeSuccess = pc::vbe::kSuccess;
constexpr int16_t kModeListEnd = -1;
constexpr int kMaxListedModes = kModeListSlots - 1;  // room for the terminator
// A mode list without its FFFFh end would otherwise be walked for ever: one
// segment holds at most this many words.
constexpr uint32_t kMaxModeWords = 0x8000;

struct ModeFallback {
  uint16_t requested;
  uint16_t fallback;
};
constexpr ModeFallback kFallbacks[] = {{0x112, 0x101}, {0x115, 0x103}};

pc::FarPtr at(pc::FarPtr block, uint16_t offset) {
  return pc::FarPtr{block.segment, static_cast<uint16_t>(block.offset + offset)};
}

uint8_t byte_at(pc::FarPtr block, uint16_t offset) { return pc::peek8(at(block, offset)); }
uint16_t word_at(pc::FarPtr block, uint16_t offset) { return pc::peek16(at(block, offset)); }

bool allocated(pc::FarPtr block) { return block.segment != 0 || block.offset != 0; }

void ensure_scratch_blocks() {
  if (!allocated(display_info.vbe_info_block))
    display_info.vbe_info_block = pc::program_data_block(VbeInfoBlock::kSize);
  if (!allocated(display_info.mode_info_block))
    display_info.mode_info_block = pc::program_data_block(ModeInfoBlock::kSize);
}

// Return VBE Controller Information into the VbeInfoBlock; the BIOS's status word.
uint16_t return_controller_info() {
  ensure_scratch_blocks();
  pc::Regs regs;
  regs.ax = pc::vbe::kReturnControllerInfo;
  regs.es = display_info.vbe_info_block.segment;
  regs.di = display_info.vbe_info_block.offset;
  pc::int10(regs);
  return regs.ax;
}

// Return VBE Mode Information into the ModeInfoBlock; the BIOS's status word.
uint16_t return_mode_info(uint16_t mode) {
  ensure_scratch_blocks();
  pc::Regs regs;
  regs.ax = pc::vbe::kReturnModeInfo;
  regs.cx = mode;
  regs.es = display_info.mode_info_block.segment;
  regs.di = display_info.mode_info_block.offset;
  pc::int10(regs);
  return regs.ax;
}

// Set VBE Mode; the BIOS's status (AH: 0 success).
uint8_t set_vbe_mode(uint16_t mode) {
  pc::Regs regs;
  regs.ax = pc::vbe::kSetMode;
  regs.bx = mode;
  pc::int10(regs);
  return regs.ah();
}

// log2 of the window size: 4, 16, 32, 64 KB; -1 for any other size.
int16_t window_shift_for(uint16_t win_size_kb) {
  switch (win_size_kb) {
    case 4: return 12;
    case 16: return 14;
    case 32: return 15;
    case 64: return 16;
    default: return -1;
  }
}

// log2 of WinSize / WinGranularity (1 ... 64); -1 for any other quotient,
// a granularity of 0 included.
int16_t granularity_shift_for(uint16_t win_size_kb, uint16_t granularity_kb) {
  if (granularity_kb == 0) return -1;
  switch (static_cast<uint16_t>(win_size_kb / granularity_kb)) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    case 16: return 4;
    case 32: return 5;
    case 64: return 6;
    default: return -1;
  }
}

void read_mode_list(pc::FarPtr list) {
  int kept = 0;
  for (uint32_t words = 0; words < kMaxModeWords; ++words) {
    const uint16_t word = pc::peek16(list);
    if (word == 0xFFFF) break;
    const auto mode = static_cast<int16_t>(word);
    // Only the first 37 modes of the kept range fit beside the terminator.
    if (mode >= 0x9A && mode <= 0x127 && kept < kMaxListedModes)
      display_info.mode_list[kept++] = mode;
    list.offset = static_cast<uint16_t>(list.offset + 2);  // the segment stays
  }
  display_info.mode_list[kept] = kModeListEnd;
}

// The window of mode 101h serves every graphics mode. An adapter whose mode
// information for 101h cannot be had, or whose window cannot be reduced to
// shift counts, could not be drawn on correctly: it is treated as one that
// offers no usable mode, so the mode selection ends the program.
void read_window_parameters() {
  const pc::FarPtr block = display_info.mode_info_block;
  const bool answered = return_mode_info(0x101) == kVbeSuccess;
  const uint16_t win_size = word_at(block, ModeInfoBlock::WinSize);
  const uint16_t granularity = word_at(block, ModeInfoBlock::WinGranularity);
  const int16_t window_shift = window_shift_for(win_size);
  const int16_t granularity_shift = granularity_shift_for(win_size, granularity);
  if (!answered || window_shift < 0 || granularity_shift < 0) {
    display_info.mode_list[0] = kModeListEnd;
    return;
  }
  display_info.window_function = pc::FarPtr{word_at(block, ModeInfoBlock::WinFuncPtr + 2),
                                            word_at(block, ModeInfoBlock::WinFuncPtr)};
  display_info.window_shift = static_cast<uint16_t>(window_shift);
  display_info.granularity_shift = static_cast<uint16_t>(granularity_shift);
}

bool mode_listed(int16_t mode) {
  for (int i = 0; i < kModeListSlots && display_info.mode_list[i] != kModeListEnd; ++i)
    if (display_info.mode_list[i] == mode) return true;
  return false;
}

}  // namespace

int16_t probe_vbe() {
  display_info.red_first = 0;
  display_info.channels_assigned = 0;
  display_info.only_256 = 0;
  app_state.scheme = SCHEME_TRUECOLOR;

  if (return_controller_info() != kVbeSuccess) return 0;
  const pc::FarPtr info = display_info.vbe_info_block;
  constexpr uint16_t kSignature = VbeInfoBlock::VbeSignature;
  if (byte_at(info, kSignature) != 'V' || byte_at(info, kSignature + 1) != 'E' ||
      byte_at(info, kSignature + 2) != 'S' || byte_at(info, kSignature + 3) != 'A')
    return 0;

  display_info.total_memory = word_at(info, VbeInfoBlock::TotalMemory);
  if ((byte_at(info, VbeInfoBlock::Capabilities + 3) & 0x04) != 0)
    display_info.red_first = 1;  // bit 26
  read_mode_list(pc::FarPtr{word_at(info, VbeInfoBlock::VideoModePtr + 2),
                            word_at(info, VbeInfoBlock::VideoModePtr)});

  read_window_parameters();
  return 1;
}

void select_display_mode(uint16_t requested) {
  if (try_mode(static_cast<int16_t>(requested)) == 0) {
    display_info.only_256 = 0;
    return;
  }
  for (const ModeFallback& f : kFallbacks) {
    if (f.requested != requested) continue;
    if (try_mode(static_cast<int16_t>(f.fallback)) == 0) {
      display_info.only_256 = 1;
      return;
    }
  }
  fatal_video_error(2);
}

int16_t try_mode(int16_t mode) {
  if (mode < 20) {
    display_info.vbe_mode = mode;
    return 0;
  }
  if (mode < 0x100) return 1;
  if (!mode_listed(mode)) return 1;

  const pc::FarPtr block = display_info.mode_info_block;
  return_mode_info(static_cast<uint16_t>(mode));
  if ((word_at(block, ModeInfoBlock::ModeAttributes) & pc::vbe::kModeSupported) == 0) return 1;
  // One block more than the frame's size, as a 32-bit quantity.
  const uint32_t frame = static_cast<uint32_t>(word_at(block, ModeInfoBlock::XResolution)) *
                         word_at(block, ModeInfoBlock::YResolution) *
                         (byte_at(block, ModeInfoBlock::BitsPerPixel) / 8u);
  const int32_t need = static_cast<int32_t>(frame / 65536u + 1u);
  if (need > static_cast<int16_t>(display_info.total_memory)) return 1;

  display_info.vbe_mode = mode;
  return 0;
}

int16_t set_display_mode(int16_t mode) {
  if (mode <= 19) {
    pc::Regs regs;
    regs.ax = static_cast<uint16_t>(mode & 0xFF);  // AH = 00h, AL = mode
    pc::int10(regs);
    return 0;
  }

  const pc::FarPtr block = display_info.mode_info_block;
  return_mode_info(static_cast<uint16_t>(mode));
  display_info.x_res = static_cast<int16_t>(word_at(block, ModeInfoBlock::XResolution));
  display_info.y_res = static_cast<int16_t>(word_at(block, ModeInfoBlock::YResolution));
  display_info.bytes_per_line =
      static_cast<int16_t>(word_at(block, ModeInfoBlock::BytesPerScanLine));
  display_info.bytes_per_pixel =
      static_cast<int16_t>(byte_at(block, ModeInfoBlock::BitsPerPixel) >> 3);

  const uint8_t red_field = byte_at(block, ModeInfoBlock::RedFieldPosition);
  const uint8_t green_field = byte_at(block, ModeInfoBlock::GreenFieldPosition);
  const uint8_t blue_field = byte_at(block, ModeInfoBlock::BlueFieldPosition);
  if (red_field == 0 && green_field == 0 && blue_field == 0) {
    display_info.green_pos = 1;
    display_info.red_pos = display_info.red_first ? 0 : 2;
    display_info.blue_pos = display_info.red_first ? 2 : 0;
  } else {
    display_info.red_pos = static_cast<int16_t>(red_field >> 3);
    display_info.green_pos = static_cast<int16_t>(green_field >> 3);
    display_info.blue_pos = static_cast<int16_t>(blue_field >> 3);
  }
  if (display_info.channels_assigned == 0) {
    display_info.red_out = display_info.red_pos;
    display_info.green_out = display_info.green_pos;
    display_info.blue_out = display_info.blue_pos;
  }

  display_info.current_bank = -1;
  // The table has room for 768 scan lines; taller modes are not drawn on.
  const int rows = display_info.y_res < kRowOffsetSlots ? display_info.y_res : kRowOffsetSlots;
  for (int i = 0; i < rows; ++i)
    display_info.row_offset[i] = static_cast<int32_t>(i) * display_info.bytes_per_line;

  if (app_state.scheme == SCHEME_DITHER) clear_dither_rows(display_info.x_res);

  return static_cast<int16_t>(set_vbe_mode(static_cast<uint16_t>(mode)));
}
