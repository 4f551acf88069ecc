// The emulated SVGA adapter: a named profile of hardware facts, video memory
// with the banked window at A000h, the VBE mode table, and the VGA DAC and
// status ports. Interrupt 10h (src/pc/bios.cpp) answers from it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

// One row of facts per card. Adding a profile is adding a row (adapter.cpp).
struct AdapterProfile {
  std::string name;
  std::string description;
  bool vbe = true;                   // answers 4F00h with "VESA"
  uint16_t total_memory = 64;        // TotalMemory, 64 KB blocks (64 = 4 MB)
  std::vector<uint16_t> modes;       // the mode list as reported, in order
  uint16_t win_size_kb = 64;         // WinSize
  uint16_t win_granularity_kb = 64;  // WinGranularity
  uint32_t capabilities = 0;         // Capabilities (bit 26: red first)
  // Field positions (bits) that Return VBE Mode Information reports for the
  // 24-bit modes, and the byte each channel really occupies in a pixel.
  uint8_t red_field = 16, green_field = 8, blue_field = 0;
  uint8_t red_byte = 2, green_byte = 1, blue_byte = 0;
  std::vector<uint16_t> failing_set_modes;  // Set VBE Mode answers AH = 01h
};

const std::vector<AdapterProfile>& adapter_profiles();
// The profile of that name; nullptr when there is none.
const AdapterProfile* find_adapter_profile(std::string_view name);
// As find_adapter_profile, but the name must exist (aborts otherwise).
const AdapterProfile& adapter_profile(std::string_view name);
// The text of --adapter=list: one profile a line, name and description.
std::string adapter_profile_list();

// What the adapter knows of one VBE mode.
struct VbeModeInfo {
  uint16_t mode = 0;
  uint16_t x_resolution = 0;
  uint16_t y_resolution = 0;
  uint8_t bits_per_pixel = 0;
  uint16_t bytes_per_scan_line = 0;
  bool supported = true;  // ModeAttributes bit 0
  // Bytes of video memory one screen of this mode occupies.
  uint32_t frame_bytes() const { return static_cast<uint32_t>(bytes_per_scan_line) * y_resolution; }
};

// One call of the window routine, kept for tests.
struct WindowCall {
  uint8_t window = 0;     // 0 = A, 1 = B
  uint16_t position = 0;  // granularity units
};

class Adapter {
 public:
  explicit Adapter(const AdapterProfile& profile);

  const AdapterProfile& profile() const { return profile_; }

  // Mode information for a mode of the table, nullptr for an unknown mode.
  const VbeModeInfo* mode_info(uint16_t mode) const;

  // Video memory (TotalMemory x 64 KB) and the two windows.
  std::vector<uint8_t>& vram() { return vram_; }
  const std::vector<uint8_t>& vram() const { return vram_; }
  uint32_t window_size_bytes() const;
  uint32_t granularity_bytes() const;
  void set_window_position(uint8_t window, uint16_t position);  // the window routine
  uint16_t window_position(uint8_t window) const;
  // The most recent calls (at most kWindowCallsKept: a long run keeps bounded).
  static constexpr std::size_t kWindowCallsKept = 1u << 16;
  const std::vector<WindowCall>& window_calls() const { return window_calls_; }
  void clear_window_calls() { window_calls_.clear(); }
  // Window memory at A000h by a 32-bit offset from the window's start (reads
  // and writes go through window A). Offsets past the window reach the next
  // bytes of video memory; beyond video memory reads give FFh, writes vanish.
  uint8_t window_read(uint32_t offset) const;
  void window_write(uint32_t offset, uint8_t v);

  // Set VBE Mode: 0 on success (video memory cleared, DAC reset to the
  // default VGA palette), 1 when the mode is unknown, unsupported or failing.
  uint8_t set_mode(uint16_t mode);
  // As set_mode; with clear_memory false (BX bit 15 set) video memory is kept.
  uint8_t set_mode(uint16_t mode, bool clear_memory);
  // Mode information of the current VBE mode; nullptr in text mode.
  const VbeModeInfo* current_mode_info() const { return mode_info(current_mode_); }
  uint16_t current_vbe_mode() const { return current_mode_; }  // 0 in text mode
  void enter_text_mode();

  // The VGA DAC: 256 entries of three 6-bit values.
  using DacEntry = std::array<uint8_t, 3>;
  const std::array<DacEntry, 256>& dac() const { return dac_; }
  void reset_dac();
  // Ports 3C7h, 3C8h, 3C9h (DAC) and 3DAh (input status 1, bit 3 = vertical
  // retrace, computed from the time given in microseconds).
  bool handles_port(uint16_t port) const;
  uint8_t port_read(uint16_t port, uint64_t now_us);
  void port_write(uint16_t port, uint8_t value);
  // Vertical retrace timing of the current mode: 70 Hz text, 60 Hz graphics.
  uint32_t refresh_hz() const;
  bool in_retrace(uint64_t now_us) const;
  // The next moment (after now_us) at which the retrace bit changes.
  uint64_t next_retrace_edge_us(uint64_t now_us) const;

 private:
  AdapterProfile profile_;
  std::vector<VbeModeInfo> modes_;
  std::vector<uint8_t> vram_;
  std::array<uint16_t, 2> window_position_{};
  std::vector<WindowCall> window_calls_;
  uint16_t current_mode_ = 0;
  std::array<DacEntry, 256> dac_{};
  uint8_t dac_write_index_ = 0, dac_read_index_ = 0;
  uint8_t dac_write_component_ = 0, dac_read_component_ = 0;
  bool dac_reading_ = false;
};

}  // namespace pc
