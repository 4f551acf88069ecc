#include "pc/adapter.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace pc {

namespace {

constexpr uint32_t kRedFirst = 1u << 26;  // Capabilities bit 26

// The tables below are laid out by hand, one row of facts per line.
// clang-format off

// The mode list most cards of the period report.
const std::vector<uint16_t> kStandardModeList = {0x100, 0x101, 0x103, 0x105, 0x107,
                                                 0x110, 0x111, 0x112, 0x113, 0x114,
                                                 0x115, 0x116, 0x117, 0x118};

// One row per card. Field positions are what Return VBE Mode Information
// reports for the 24-bit modes; the *_byte columns are where the hardware
// really takes each channel from.
std::vector<AdapterProfile> make_profiles() {
  std::vector<AdapterProfile> p;
  //        name, description
  //        vbe, memory, modes, win KB, gran KB, capabilities,
  //        fields r g b, bytes r g b, failing set modes
  p.push_back({"default", "4 MB card with every standard mode, blue in byte 0",
               true, 64, kStandardModeList, 64, 64, 0,
               16, 8, 0, 2, 1, 0, {}});
  p.push_back({"no-vbe", "plain VGA: no VESA BIOS extension",
               false, 4, {}, 64, 64, 0,
               16, 8, 0, 2, 1, 0, {}});
  p.push_back({"no-modes", "VESA BIOS that offers neither mode 112h nor mode 101h",
               true, 16, {0x100, 0x103, 0x105}, 64, 64, 0,
               16, 8, 0, 2, 1, 0, {}});
  p.push_back({"vga256", "896 KB card: mode 112h listed but too large, 256 colours only",
               true, 14, kStandardModeList, 64, 64, 0,
               16, 8, 0, 2, 1, 0, {}});
  p.push_back({"broken-112h", "mode 112h passes every check but Set VBE Mode fails",
               true, 64, kStandardModeList, 64, 64, 0,
               16, 8, 0, 2, 1, 0, {0x112}});
  p.push_back({"bgr", "red in byte 0, blue in byte 2 (field positions red 0, blue 16)",
               true, 64, kStandardModeList, 64, 64, 0,
               0, 8, 16, 0, 1, 2, {}});
  p.push_back({"no-positions", "field positions all 0, red-first clear; blue in byte 0",
               true, 64, kStandardModeList, 64, 64, 0,
               0, 0, 0, 2, 1, 0, {}});
  p.push_back({"no-positions-red-first", "field positions all 0, red-first set; red in byte 0",
               true, 64, kStandardModeList, 64, 64, kRedFirst,
               0, 0, 0, 0, 1, 2, {}});
  p.push_back({"gran4k", "64 KB window moved in 4 KB steps",
               true, 64, kStandardModeList, 64, 4, 0,
               16, 8, 0, 2, 1, 0, {}});
  p.push_back({"win4k", "4 KB window with 4 KB granularity",
               true, 64, kStandardModeList, 4, 4, 0,
               16, 8, 0, 2, 1, 0, {}});
  return p;
}
// clang-format on

// Resolutions and depths of the standard VBE modes.
struct StandardMode {
  uint16_t mode;
  uint16_t x, y;
  uint8_t bits;
};
constexpr StandardMode kStandardModes[] = {
    {0x100, 640, 400, 8},   {0x101, 640, 480, 8},   {0x103, 800, 600, 8},  {0x105, 1024, 768, 8},
    {0x107, 1280, 1024, 8}, {0x110, 640, 480, 15},  {0x111, 640, 480, 16}, {0x112, 640, 480, 24},
    {0x113, 800, 600, 15},  {0x114, 800, 600, 16},  {0x115, 800, 600, 24}, {0x116, 1024, 768, 15},
    {0x117, 1024, 768, 16}, {0x118, 1024, 768, 24},
};

// The palette a mode set loads: the 16 text colours, then a grey ramp.
constexpr Adapter::DacEntry kTextColours[16] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};

// Vertical retrace takes the last twentieth of every frame (a realistic
// blanking share, long enough for a program's poll loop to see it).
constexpr uint64_t kFramePhases = 1'000'000;  // phase units per frame
constexpr uint64_t kRetraceStart = 950'000;   // phase at which retrace begins

// The ports the adapter answers.
enum class Port : uint16_t {
  DacReadIndex = 0x3C7,
  DacWriteIndex = 0x3C8,
  DacData = 0x3C9,
  InputStatus1 = 0x3DA,
};
constexpr Port kPorts[] = {Port::DacReadIndex, Port::DacWriteIndex, Port::DacData,
                           Port::InputStatus1};

}  // namespace

const std::vector<AdapterProfile>& adapter_profiles() {
  static const std::vector<AdapterProfile> kProfiles = make_profiles();
  return kProfiles;
}

const AdapterProfile* find_adapter_profile(std::string_view name) {
  for (const AdapterProfile& p : adapter_profiles())
    if (p.name == name) return &p;
  return nullptr;
}

const AdapterProfile& adapter_profile(std::string_view name) {
  const AdapterProfile* p = find_adapter_profile(name);
  if (p == nullptr) {
    std::fprintf(stderr, "machine: no adapter profile named '%.*s'\n",
                 static_cast<int>(name.size()), name.data());
    std::abort();
  }
  return *p;
}

std::string adapter_profile_list() {
  std::size_t width = 0;
  for (const AdapterProfile& p : adapter_profiles()) width = std::max(width, p.name.size());
  std::string out;
  for (const AdapterProfile& p : adapter_profiles()) {
    out += p.name;
    out.append(width + 2 - p.name.size(), ' ');
    out += p.description;
    out += '\n';
  }
  return out;
}

Adapter::Adapter(const AdapterProfile& profile)
    : profile_(profile), vram_(static_cast<std::size_t>(profile.total_memory) * 65536u, 0) {
  for (uint16_t mode : profile_.modes) {
    for (const StandardMode& s : kStandardModes) {
      if (s.mode != mode) continue;
      const uint16_t bytes_per_pixel = static_cast<uint16_t>((s.bits + 7) / 8);
      VbeModeInfo info;
      info.mode = s.mode;
      info.x_resolution = s.x;
      info.y_resolution = s.y;
      info.bits_per_pixel = s.bits;
      info.bytes_per_scan_line = static_cast<uint16_t>(s.x * bytes_per_pixel);
      // Listed modes are reported as supported even when the frame exceeds
      // video memory: telling them apart by TotalMemory is the program's job.
      info.supported = true;
      modes_.push_back(info);
    }
  }
  reset_dac();
}

const VbeModeInfo* Adapter::mode_info(uint16_t mode) const {
  for (const VbeModeInfo& m : modes_)
    if (m.mode == mode) return &m;
  return nullptr;
}

uint32_t Adapter::window_size_bytes() const {
  return static_cast<uint32_t>(profile_.win_size_kb) * 1024u;
}

uint32_t Adapter::granularity_bytes() const {
  return static_cast<uint32_t>(profile_.win_granularity_kb) * 1024u;
}

void Adapter::set_window_position(uint8_t window, uint16_t position) {
  if (window_calls_.size() == kWindowCallsKept)
    window_calls_.erase(window_calls_.begin(), window_calls_.begin() + kWindowCallsKept / 2);
  window_calls_.push_back(WindowCall{window, position});
  if (window < window_position_.size()) window_position_[window] = position;
}

uint16_t Adapter::window_position(uint8_t window) const {
  return window < window_position_.size() ? window_position_[window] : 0;
}

uint8_t Adapter::window_read(uint32_t offset) const {
  const uint64_t a = static_cast<uint64_t>(window_position_[0]) * granularity_bytes() + offset;
  return a < vram_.size() ? vram_[static_cast<std::size_t>(a)] : 0xFF;
}

void Adapter::window_write(uint32_t offset, uint8_t v) {
  const uint64_t a = static_cast<uint64_t>(window_position_[0]) * granularity_bytes() + offset;
  if (a < vram_.size()) vram_[static_cast<std::size_t>(a)] = v;
}

uint8_t Adapter::set_mode(uint16_t mode) { return set_mode(mode, true); }

uint8_t Adapter::set_mode(uint16_t mode, bool clear_memory) {
  const VbeModeInfo* info = mode_info(mode);
  if (info == nullptr || !info->supported) return 1;
  if (std::find(profile_.failing_set_modes.begin(), profile_.failing_set_modes.end(), mode) !=
      profile_.failing_set_modes.end())
    return 1;
  if (info->frame_bytes() > vram_.size()) return 1;  // the screen would not fit
  current_mode_ = mode;
  if (clear_memory) std::fill(vram_.begin(), vram_.end(), uint8_t{0});
  reset_dac();
  window_position_ = {0, 0};
  return 0;
}

void Adapter::enter_text_mode() {
  current_mode_ = 0;
  reset_dac();
  window_position_ = {0, 0};
}

void Adapter::reset_dac() {
  for (int i = 0; i < 16; ++i) dac_[static_cast<std::size_t>(i)] = kTextColours[i];
  for (int i = 16; i < 256; ++i) {
    const auto v = static_cast<uint8_t>(((i - 16) * 63 + 119) / 239);
    dac_[static_cast<std::size_t>(i)] = {v, v, v};
  }
  dac_write_index_ = dac_read_index_ = 0;
  dac_write_component_ = dac_read_component_ = 0;
  dac_reading_ = false;
}

bool Adapter::handles_port(uint16_t port) const {
  return std::any_of(std::begin(kPorts), std::end(kPorts),
                     [port](Port p) { return static_cast<uint16_t>(p) == port; });
}

uint8_t Adapter::port_read(uint16_t port, uint64_t now_us) {
  switch (static_cast<Port>(port)) {
    case Port::DacReadIndex: return dac_reading_ ? 0x03 : 0x00;  // DAC state: 3 after a read index
    case Port::DacWriteIndex: return dac_write_index_;
    case Port::DacData: {
      const uint8_t v = dac_[dac_read_index_][dac_read_component_];
      if (++dac_read_component_ == 3) {
        dac_read_component_ = 0;
        ++dac_read_index_;  // wraps at 256 like the hardware's 8-bit index
      }
      return v;
    }
    case Port::InputStatus1: return in_retrace(now_us) ? 0x08 : 0x00;
  }
  return 0xFF;  // no device answers
}

void Adapter::port_write(uint16_t port, uint8_t value) {
  switch (static_cast<Port>(port)) {
    case Port::DacReadIndex:
      dac_read_index_ = value;
      dac_read_component_ = 0;
      dac_reading_ = true;
      return;
    case Port::DacWriteIndex:
      dac_write_index_ = value;
      dac_write_component_ = 0;
      dac_reading_ = false;
      return;
    case Port::DacData:
      dac_[dac_write_index_][dac_write_component_] = value & 0x3F;  // 6-bit DAC
      if (++dac_write_component_ == 3) {
        dac_write_component_ = 0;
        ++dac_write_index_;
      }
      return;
    case Port::InputStatus1: return;  // read-only
  }
}

uint32_t Adapter::refresh_hz() const { return current_mode_ == 0 ? 70 : 60; }

bool Adapter::in_retrace(uint64_t now_us) const {
  return (now_us * refresh_hz()) % kFramePhases >= kRetraceStart;
}

uint64_t Adapter::next_retrace_edge_us(uint64_t now_us) const {
  const uint64_t hz = refresh_hz();
  const uint64_t phase_total = now_us * hz;  // in units of 1/1e6 frame times hz
  const uint64_t frame = phase_total / kFramePhases;
  const uint64_t edge_phase = in_retrace(now_us) ? (frame + 1) * kFramePhases
                                                 : frame * kFramePhases + kRetraceStart;
  return (edge_phase + hz - 1) / hz;  // the first microsecond at or past the edge
}

}  // namespace pc
