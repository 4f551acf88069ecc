// The machine: its memory map (the window at A000h routed to the adapter, the
// ROM read-only), ports, keyboard, speaker, timer, heap, standard output and
// exit, and the one instance the program reaches. Interrupt 10h is bios.cpp.
#include "pc/machine.hpp"
#include "sys/exit_status.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "pc/files.hpp"
#include "pc/font_rom.hpp"
#include "pc/host.hpp"

namespace pc {

namespace {

// Not owned: install_machine sets it, and the destructor of the installed machine clears it again.
Machine* g_machine = nullptr;

constexpr uint32_t kWindowBase = static_cast<uint32_t>(kWindowSegment) << 4;  // A0000h
constexpr uint32_t kWindowAreaEnd = 0xB0000;                            // end of A000h segment
constexpr uint32_t kRomBase = static_cast<uint32_t>(kRomSegment) << 4;  // C0000h
// A segment number, not a linear address, so it compares directly with next_data_segment_.
constexpr uint16_t kDataSegmentLimit = 0xA000;  // conventional memory ends here

constexpr char kOemString[] = "TORBANIX emulated SVGA";
constexpr uint8_t kRetf = 0xCB;

}  // namespace

// Fills the ROM through memory_ directly, because poke8 drops writes from C0000h up.
Machine::Machine(const AdapterProfile& profile) : adapter_(profile), text_(memory_) {
  // Option ROM signature and size (in 512-byte blocks), then the adapter's data.
  memory_.write8(kRomBase + 0, 0x55);
  memory_.write8(kRomBase + 1, 0xAA);
  // 40h is 64 blocks of 512 bytes, so the ROM declares 32 KB.
  memory_.write8(kRomBase + 2, 0x40);
  // sizeof counts the terminating zero, so the string is stored with its end mark.
  for (std::size_t i = 0; i < sizeof kOemString; ++i)
    memory_.write8(kRomBase + kOemStringOffset + static_cast<uint32_t>(i),
                   static_cast<uint8_t>(kOemString[i]));
  // far_call recognises this address and does the window control itself; the byte only gives the
  // address a plausible routine to look at.
  memory_.write8(kRomBase + kWindowRoutineOffset, kRetf);
  // The mode list has room up to the font; a longer list is cut there.
  constexpr std::size_t kMaxModes = (kFontOffset - kModeListOffset) / 2 - 1;
  uint32_t at = kRomBase + kModeListOffset;
  std::size_t n = 0;
  for (uint16_t mode : adapter_.profile().modes) {
    // The old value of n is compared, so exactly kMaxModes entries fit before the loop stops. The
    // 1 subtracted in kMaxModes keeps a word free for the end mark below.
    if (n++ == kMaxModes) break;
    memory_.write16(at, mode);
    at += 2;
  }
  // FFFFh ends the list; with no modes in the profile it is the first word.
  memory_.write16(at, 0xFFFF);
  for (std::size_t i = 0; i < sizeof kFontRom; ++i)
    memory_.write8(kRomBase + kFontOffset + static_cast<uint32_t>(i), kFontRom[i]);
  text_.clear(0x07);
  text_.set_cursor(0, 0);
}

Machine::~Machine() {
  // The slots in files.cpp are shared by the process rather than held per machine, so this
  // discards whatever is open there.
  close_all_temporary_files();
  // Blocks the program never released are freed here; release takes its blocks out of the set, so
  // none is freed twice.
  for (void* block : blocks_) std::free(block);
  if (g_machine == this) g_machine = nullptr;
}

// Mode numbers below 100h count as text. Of the graphics modes only 8 and 24 bits per pixel have a
// kind; 15 and 16 bits give Unknown.
VideoKind Machine::video_kind() const {
  if (video_mode_ < 0x100) return VideoKind::Text;
  const VbeModeInfo* info = adapter_.mode_info(video_mode_);
  if (info == nullptr) return VideoKind::Unknown;
  switch (info->bits_per_pixel) {
    case 8: return VideoKind::Packed8;
    case 24: return VideoKind::Direct24;
    default: return VideoKind::Unknown;
  }
}

// Null detaches the host and leaves the clock in the kind it last had.
void Machine::attach_host(Host* host) {
  host_ = host;
  if (host_ == nullptr) return;
  clock_.set_kind(host_->clock_kind());
  host_->on_attach(*this);
}

// ---- memory ---------------------------------------------------------------------

uint8_t Machine::peek8(FarPtr p) const {
  const uint32_t a = linear_address(p);
  if (a >= kWindowBase && a < kWindowAreaEnd) {
    const uint32_t offset = a - kWindowBase;
    // The adapter itself would read on into the following video memory, so the limit is applied
    // here: with a 32 KB window, offset 8000h gives FFh.
    return offset < adapter_.window_size_bytes() ? adapter_.window_read(offset) : 0xFF;
  }
  return memory_.read8(a);
}

uint16_t Machine::peek16(FarPtr p) const {
  const uint8_t lo = peek8(p);
  // The offset wraps within the segment: the high byte of a word at offset FFFFh comes from offset
  // 0.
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

// Hands out whole 16-byte paragraphs, zeroed, and never takes them back: 17 bytes take (17 + 15) /
// 16 = 2 paragraphs, and the next block starts two segments higher. Zero bytes take none, so the
// following call returns the same address.
FarPtr Machine::program_data_block(uint16_t bytes) {
  const uint32_t paragraphs = (static_cast<uint32_t>(bytes) + 15) / 16;
  // A block may end exactly at A000h. The check precedes any change, so a refused request leaves
  // the next segment as it was.
  if (next_data_segment_ + paragraphs > kDataSegmentLimit)
    throw ProgramExit{exit_status::kFailure, "machine: conventional memory exhausted"};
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
  // Read before the clock moves, so the program gets the state at the time of its call, not the
  // one after the edge.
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
  // Polled first, so that keys due by now are already counted in the answer.
  if (host_ != nullptr) host_->poll(*this, true);
  return !keyboard_.empty();
}

uint8_t Machine::read_key() {
  if (host_ != nullptr) host_->before_key_read(*this);
  // Tested again after each wait, so a host that returns without a key is simply asked again. An
  // extended key takes two calls: F1 gives 0, then 3Bh.
  while (keyboard_.empty()) {
    if (host_ == nullptr)
      throw ProgramExit{exit_status::kScriptEnded,
                        "the program waits for a key and none will come"};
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
    // Widened before multiplying; in 32 bits the product would overflow above 4,294,967 ms.
    clock_.advance_us(static_cast<uint64_t>(ms) * 1000);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

// ---- heap, output, exit ----------------------------------------------------------

void* Machine::alloc(std::size_t bytes, AllocSite site) {
  if (faults_.alloc_fails(site)) return nullptr;
  // malloc(0) may return null, which the caller would take for a failed allocation.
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
  // Trims to half the limit, so erasing is not needed on every write. With 65,000 bytes held and
  // 1,000 arriving, 66,000 - 32,768 = 33,232 are erased, and 32,768 remain after the append.
  if (stdout_.size() + size > kStdoutKept)
    stdout_.erase(0, std::min(stdout_.size(), stdout_.size() + size - kStdoutKept / 2));
  stdout_.append(data, size);
  if (host_ != nullptr) {
    host_->on_stdout(*this, data, size);
    return;
  }
  // write may accept fewer bytes than asked, so the loop continues from where it stopped.
  while (size > 0) {
    const ssize_t n = ::write(1, data, size);
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void Machine::note_file_saved(const char* name) {
  if (host_ != nullptr) host_->on_file_saved(*this, name);
}

// Ends the run by unwinding to whoever catches ProgramExit, so destructors on the way still run.
void Machine::exit(int status) { throw ProgramExit{status, {}}; }

// ---- the one instance and the program's view -------------------------------------

Machine& machine() {
  if (g_machine == nullptr) {
    std::fputs("machine: no machine installed\n", stderr);
    std::abort();
  }
  return *g_machine;
}

// Replaces any earlier instance without destroying it; the caller keeps ownership, and null
// uninstalls.
void install_machine(Machine* m) { g_machine = m; }

void int10(Regs& regs) { machine().int10(regs); }
void far_call(FarPtr target, Regs& regs) { machine().far_call(target, regs); }
uint8_t peek8(FarPtr p) { return machine().peek8(p); }
uint16_t peek16(FarPtr p) { return machine().peek16(p); }
void poke8(FarPtr p, uint8_t v) { machine().poke8(p, v); }
// Goes straight to the adapter, past the checks in peek8, so an offset beyond the window reaches
// the next bytes of video memory instead of giving FFh.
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
void picture_finished() { machine().mark_finished_picture(); }
void account_work(uint64_t pixel_iterations) { machine().add_work(pixel_iterations); }
// Does not return to the program, since Machine::exit throws.
void dos_exit(int status) { machine().exit(status); }
FarPtr program_data_block(uint16_t bytes) { return machine().program_data_block(bytes); }

}  // namespace pc
