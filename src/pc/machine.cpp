#include "pc/machine.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "pc/font_rom.hpp"
#include "pc/host.hpp"

namespace pc {

namespace {

Machine* g_machine = nullptr;

constexpr uint32_t kWindowBase = static_cast<uint32_t>(kWindowSegment) << 4;  // A0000h
constexpr uint32_t kWindowAreaEnd = 0xB0000;                               // end of A000h segment
constexpr uint32_t kRomBase = static_cast<uint32_t>(kRomSegment) << 4;        // C0000h
constexpr uint16_t kDataSegmentLimit = 0xA000;  // conventional memory ends here

constexpr char kOemString[] = "TORBANIX emulated SVGA";
constexpr uint8_t kRetf = 0xCB;

constexpr uint16_t kVbeOk = 0x004F;
constexpr uint16_t kVbeFailed = 0x014F;

void put16(uint8_t* block, std::size_t at, uint16_t v) {
  block[at] = static_cast<uint8_t>(v);
  block[at + 1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* block, std::size_t at, uint32_t v) {
  put16(block, at, static_cast<uint16_t>(v));
  put16(block, at + 2, static_cast<uint16_t>(v >> 16));
}

// Channel layout of a direct-colour mode: mask sizes and field positions of
// red, green, blue and the reserved bits.
struct ChannelLayout {
  uint8_t red_size = 0, red_pos = 0, green_size = 0, green_pos = 0;
  uint8_t blue_size = 0, blue_pos = 0, rsvd_size = 0, rsvd_pos = 0;
};

ChannelLayout channel_layout(const AdapterProfile& profile, uint8_t bits_per_pixel) {
  switch (bits_per_pixel) {
    case 15:
      return {5, 10, 5, 5, 5, 0, 1, 15};
    case 16:
      return {5, 11, 6, 5, 5, 0, 0, 0};
    case 24:
      return {8, profile.red_field, 8, profile.green_field, 8, profile.blue_field, 0, 0};
    default:
      return {};
  }
}

}  // namespace

Machine::Machine(const AdapterProfile& profile) : adapter_(profile), text_(memory_) {
  // Option ROM signature and size (in 512-byte blocks), then the adapter's data.
  memory_.write8(kRomBase + 0, 0x55);
  memory_.write8(kRomBase + 1, 0xAA);
  memory_.write8(kRomBase + 2, 0x40);
  for (std::size_t i = 0; i < sizeof kOemString; ++i)
    memory_.write8(kRomBase + kOemStringOffset + static_cast<uint32_t>(i),
                   static_cast<uint8_t>(kOemString[i]));
  memory_.write8(kRomBase + kWindowRoutineOffset, kRetf);
  // The mode list has room up to the font; a longer list is cut there.
  constexpr std::size_t kMaxModes = (kFontOffset - kModeListOffset) / 2 - 1;
  uint32_t at = kRomBase + kModeListOffset;
  std::size_t n = 0;
  for (uint16_t mode : adapter_.profile().modes) {
    if (n++ == kMaxModes) break;
    memory_.write16(at, mode);
    at += 2;
  }
  memory_.write16(at, 0xFFFF);
  for (std::size_t i = 0; i < sizeof kFontRom; ++i)
    memory_.write8(kRomBase + kFontOffset + static_cast<uint32_t>(i), kFontRom[i]);
  text_.clear(0x07);
  text_.set_cursor(0, 0);
}

Machine::~Machine() {
  for (void* block : blocks_) std::free(block);
  if (g_machine == this) g_machine = nullptr;
}

VideoKind Machine::video_kind() const {
  if (video_mode_ < 0x100) return VideoKind::Text;
  const VbeModeInfo* info = adapter_.mode_info(video_mode_);
  if (info == nullptr) return VideoKind::Unknown;
  switch (info->bits_per_pixel) {
    case 8:
      return VideoKind::Packed8;
    case 24:
      return VideoKind::Direct24;
    default:
      return VideoKind::Unknown;
  }
}

// ---- interrupt 10h ------------------------------------------------------------

void Machine::set_video_mode_text(bool clear_screen) {
  adapter_.enter_text_mode();
  if (clear_screen) text_.clear(0x07);
  text_.set_cursor(0, 0);
  text_.set_cursor_shape(0x0607);
  video_mode_ = 3;
  if (host_ != nullptr) host_->on_mode_set(*this, 3);
}

void Machine::int10(Regs& regs) {
  switch (regs.ah()) {
    case 0x00: {  // set video mode: only the 80x25 colour text modes exist
      // AL bit 7 set asks to keep the screen's contents.
      const uint8_t mode = regs.al() & 0x7F;
      if (mode == 2 || mode == 3) set_video_mode_text((regs.al() & 0x80) == 0);
      return;
    }
    case 0x01:  // cursor shape
      text_.set_cursor_shape(regs.cx);
      return;
    case 0x02:  // cursor position, DH row, DL column
      text_.set_cursor(regs.dx & 0xFF, regs.dx >> 8);
      return;
    case 0x03:  // read cursor position and shape
      regs.dx = static_cast<uint16_t>((text_.cursor_row() << 8) | text_.cursor_column());
      regs.cx = text_.cursor_shape();
      return;
    case 0x0F:  // current video mode
      regs.ax = static_cast<uint16_t>((kTextColumns << 8) | (video_mode_ & 0xFF));
      regs.bx &= 0x00FF;
      return;
    case 0x11:
      if (regs.al() == 0x30 && regs.bh() == 0x06) {  // pointer to the 8x16 font
        regs.es = kRomSegment;
        regs.bp = kFontOffset;
        regs.cx = kFontHeight;
        regs.dx = static_cast<uint16_t>((regs.dx & 0xFF00) | (kTextRows - 1));
      }
      return;
    case 0x4F:
      handle_vbe(regs);
      return;
    default:
      return;  // functions the adapter does not offer are ignored
  }
}

void Machine::handle_vbe(Regs& regs) {
  const AdapterProfile& profile = adapter_.profile();
  if (!profile.vbe) return;  // a plain VGA BIOS leaves AX as it was
  auto store = [this, &regs](const uint8_t* block, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
      poke8(FarPtr{regs.es, static_cast<uint16_t>(regs.di + i)}, block[i]);
  };
  switch (regs.al()) {
    case 0x00: {  // Return VBE Controller Information
      std::array<uint8_t, 256> b{};
      std::memcpy(b.data(), "VESA", 4);
      put16(b.data(), 4, 0x0102);  // VbeVersion 1.2
      put16(b.data(), 6, kOemStringOffset);
      put16(b.data(), 8, kRomSegment);
      put32(b.data(), 10, profile.capabilities);
      put16(b.data(), 14, kModeListOffset);
      put16(b.data(), 16, kRomSegment);
      put16(b.data(), 18, profile.total_memory);
      store(b.data(), b.size());
      regs.ax = kVbeOk;
      return;
    }
    case 0x01: {  // Return VBE Mode Information
      const VbeModeInfo* info = adapter_.mode_info(regs.cx);
      if (info == nullptr) {
        regs.ax = kVbeFailed;
        return;
      }
      const ChannelLayout ch = channel_layout(profile, info->bits_per_pixel);
      const bool packed = info->bits_per_pixel == 8;
      const uint32_t frame = info->frame_bytes();
      const uint32_t pages = frame == 0 ? 0 : static_cast<uint32_t>(adapter_.vram().size()) / frame;
      std::array<uint8_t, 256> b{};
      // supported, optional information present, colour, graphics
      put16(b.data(), 0, static_cast<uint16_t>(0x001A | (info->supported ? 1 : 0)));
      b[2] = 0x07;  // window A: present, readable, writable
      b[3] = 0x00;  // no window B: window A serves reads and writes
      put16(b.data(), 4, profile.win_granularity_kb);
      put16(b.data(), 6, profile.win_size_kb);
      put16(b.data(), 8, kWindowSegment);
      put16(b.data(), 10, 0);
      put16(b.data(), 12, kWindowRoutineOffset);
      put16(b.data(), 14, kRomSegment);
      put16(b.data(), 16, info->bytes_per_scan_line);
      put16(b.data(), 18, info->x_resolution);
      put16(b.data(), 20, info->y_resolution);
      b[22] = 8;   // XCharSize
      b[23] = 16;  // YCharSize
      b[24] = 1;   // NumberOfPlanes
      b[25] = info->bits_per_pixel;
      b[26] = 1;                   // NumberOfBanks
      b[27] = packed ? 0x04 : 0x06;  // MemoryModel: packed pixel / direct colour
      b[28] = 0;                   // BankSize
      b[29] = static_cast<uint8_t>(pages == 0 ? 0 : std::min<uint32_t>(pages - 1, 255));
      b[30] = 1;  // reserved
      b[31] = ch.red_size;
      b[32] = ch.red_pos;
      b[33] = ch.green_size;
      b[34] = ch.green_pos;
      b[35] = ch.blue_size;
      b[36] = ch.blue_pos;
      b[37] = ch.rsvd_size;
      b[38] = ch.rsvd_pos;
      b[39] = 0;  // DirectColorModeInfo
      store(b.data(), b.size());
      regs.ax = kVbeOk;
      return;
    }
    case 0x02: {  // Set VBE Mode
      const uint16_t mode = regs.bx & 0x3FFF;
      const bool clear = (regs.bx & 0x8000) == 0;
      uint8_t status = 1;
      if ((regs.bx & 0x4000) != 0) {
        status = 1;  // no linear frame buffer on this card
      } else if (mode == 2 || mode == 3) {
        set_video_mode_text(clear);
        status = 0;
      } else if (mode >= 0x100) {
        status = adapter_.set_mode(mode, clear);
        if (status == 0) {
          video_mode_ = mode;
          if (host_ != nullptr) host_->on_mode_set(*this, mode);
        }
      }
      regs.ax = static_cast<uint16_t>((status << 8) | 0x4F);
      return;
    }
    case 0x03:  // Return Current VBE Mode
      regs.bx = video_mode_;
      regs.ax = kVbeOk;
      return;
    case 0x05:  // Display Window Control through the interrupt
      if (regs.bh() == 0x00) {
        adapter_.set_window_position(regs.bl(), regs.dx);
      } else if (regs.bh() == 0x01) {
        regs.dx = adapter_.window_position(regs.bl());
      }
      regs.ax = kVbeOk;
      return;
    default:
      return;
  }
}

void Machine::far_call(FarPtr target, Regs& regs) {
  if (linear_address(target) == linear_address(FarPtr{kRomSegment, kWindowRoutineOffset})) {
    // The window routine: BH = 00h sets, BH = 01h returns a window position.
    if (regs.bh() == 0x00) {
      adapter_.set_window_position(regs.bl(), regs.dx);
    } else if (regs.bh() == 0x01) {
      regs.dx = adapter_.window_position(regs.bl());
    }
    return;
  }
  char message[80];
  std::snprintf(message, sizeof message,
                "machine: far call to an address without code: %04X:%04X", target.segment,
                target.offset);
  throw ProgramExit{1, message};
}

// ---- memory ---------------------------------------------------------------------

uint8_t Machine::peek8(FarPtr p) const {
  const uint32_t a = linear_address(p);
  if (a >= kWindowBase && a < kWindowAreaEnd) {
    const uint32_t offset = a - kWindowBase;
    return offset < adapter_.window_size_bytes() ? adapter_.window_read(offset) : 0xFF;
  }
  return memory_.read8(a);
}

uint16_t Machine::peek16(FarPtr p) const {
  const uint8_t lo = peek8(p);
  const uint8_t hi = peek8(FarPtr{p.segment, static_cast<uint16_t>(p.offset + 1)});
  return static_cast<uint16_t>(lo | (hi << 8));
}

void Machine::poke8(FarPtr p, uint8_t v) {
  const uint32_t a = linear_address(p);
  if (a >= kWindowBase && a < kWindowAreaEnd) {
    const uint32_t offset = a - kWindowBase;
    if (offset < adapter_.window_size_bytes()) adapter_.window_write(offset, v);
    return;  // the rest of the segment has no memory behind it
  }
  if (a >= kRomBase) return;  // ROM
  memory_.write8(a, v);
}

FarPtr Machine::program_data_block(uint16_t bytes) {
  const uint32_t paragraphs = (static_cast<uint32_t>(bytes) + 15) / 16;
  if (next_data_segment_ + paragraphs > kDataSegmentLimit)
    throw ProgramExit{1, "machine: conventional memory exhausted"};
  const FarPtr block{next_data_segment_, 0};
  const uint32_t base = linear_address(block);
  for (uint32_t i = 0; i < paragraphs * 16; ++i) memory_.write8(base + i, 0);
  next_data_segment_ = static_cast<uint16_t>(next_data_segment_ + paragraphs);
  return block;
}

// ---- ports ----------------------------------------------------------------------

uint8_t Machine::inb(uint16_t port) {
  if (!adapter_.handles_port(port)) return 0xFF;
  const uint64_t now = clock_.now_us();
  const uint8_t v = adapter_.port_read(port, now);
  if (port == 0x3DA) {
    // A poll loop on the status port must see time pass on a virtual clock:
    // each read moves it to the next change of the retrace bit.
    if (clock_.is_virtual()) clock_.advance_to_us(adapter_.next_retrace_edge_us(now));
    if (host_ != nullptr) host_->poll(*this, false);
  }
  return v;
}

void Machine::outb(uint16_t port, uint8_t value) {
  if (adapter_.handles_port(port)) adapter_.port_write(port, value);
}

// ---- keyboard, speaker, timer ----------------------------------------------------

bool Machine::key_available() {
  if (host_ != nullptr) host_->poll(*this, true);
  return !keyboard_.empty();
}

uint8_t Machine::read_key() {
  if (host_ != nullptr) host_->before_key_read(*this);
  while (keyboard_.empty()) {
    if (host_ == nullptr) throw ProgramExit{3, "the program waits for a key and none will come"};
    host_->wait_for_key(*this);
  }
  const uint8_t code = keyboard_.pop();
  if (host_ != nullptr) host_->on_key_read(*this, code);
  return code;
}

void Machine::set_speaker(uint32_t frequency_hz) {
  speaker_.set(frequency_hz);
  if (host_ != nullptr) host_->on_speaker(*this, frequency_hz);
}

void Machine::delay_ms(uint32_t ms) {
  if (host_ != nullptr) {
    host_->wait(*this, ms);
  } else if (clock_.is_virtual()) {
    clock_.advance_us(static_cast<uint64_t>(ms) * 1000);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

// ---- heap, output, exit ----------------------------------------------------------

void* Machine::alloc(std::size_t bytes, AllocSite site) {
  if (faults_.alloc_fails(site)) return nullptr;
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block != nullptr) blocks_.insert(block);
  return block;
}

void Machine::release(void* block) {
  auto it = blocks_.find(block);
  if (it == blocks_.end()) return;  // null, or not ours: nothing to free
  std::free(block);
  blocks_.erase(it);
}

void Machine::write_stdout(const char* data, std::size_t size) {
  // Only the recent output is kept, so a long run stays bounded.
  constexpr std::size_t kStdoutKept = 1u << 16;
  if (stdout_.size() + size > kStdoutKept)
    stdout_.erase(0, std::min(stdout_.size(), stdout_.size() + size - kStdoutKept / 2));
  stdout_.append(data, size);
  if (host_ != nullptr) {
    host_->on_stdout(*this, data, size);
    return;
  }
  while (size > 0) {
    const ssize_t n = ::write(1, data, size);
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void Machine::exit(int status) { throw ProgramExit{status, {}}; }

// ---- the one instance and the program's view -------------------------------------

Machine& machine() {
  if (g_machine == nullptr) {
    std::fputs("machine: no machine installed\n", stderr);
    std::abort();
  }
  return *g_machine;
}

void install_machine(Machine* m) { g_machine = m; }

void int10(Regs& regs) { machine().int10(regs); }
void far_call(FarPtr target, Regs& regs) { machine().far_call(target, regs); }
uint8_t peek8(FarPtr p) { return machine().peek8(p); }
uint16_t peek16(FarPtr p) { return machine().peek16(p); }
void poke8(FarPtr p, uint8_t v) { machine().poke8(p, v); }
uint8_t window_read(uint32_t offset) { return machine().adapter().window_read(offset); }
void window_write(uint32_t offset, uint8_t v) { machine().adapter().window_write(offset, v); }
uint8_t inb(uint16_t port) { return machine().inb(port); }
void outb(uint16_t port, uint8_t value) { machine().outb(port, value); }
bool bios_key_available() { return machine().key_available(); }
uint8_t bios_read_key() { return machine().read_key(); }
void speaker_tone(uint32_t frequency_hz) { machine().set_speaker(frequency_hz); }
void delay_ms(uint32_t ms) { machine().delay_ms(ms); }
void* dos_alloc(std::size_t bytes, AllocSite site) { return machine().alloc(bytes, site); }
void dos_free(void* block) { machine().release(block); }
void stdout_write(const char* data, std::size_t size) { machine().write_stdout(data, size); }
void dos_exit(int status) { machine().exit(status); }
FarPtr program_data_block(uint16_t bytes) { return machine().program_data_block(bytes); }

}  // namespace pc
