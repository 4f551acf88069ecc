// The emulated PC that the program runs on.
//
// The program's Parts call only the free functions at the bottom of this file
// (interrupt 10h, far calls into adapter ROM, memory, ports, keyboard, speaker,
// timer, heap, files, standard output, exit). They reach the one machine
// instance, `pc::machine()`. Hosts (src/host/) see the Machine class: they
// push keys, read the screen state through `host::frame`, and receive events
// through the Host interface (src/pc/host.hpp).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pc/adapter.hpp"
#include "pc/clock.hpp"
#include "pc/faults.hpp"
#include "pc/keyboard.hpp"
#include "pc/memory.hpp"
#include "pc/speaker.hpp"
#include "pc/textmode.hpp"

namespace pc {

class Host;

// Registers handed to interrupt 10h and to far calls into the adapter ROM.
struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  uint16_t si = 0, di = 0, bp = 0;
  uint16_t ds = 0, es = 0;

  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t al() const { return static_cast<uint8_t>(ax); }
  uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
  uint8_t bl() const { return static_cast<uint8_t>(bx); }
  void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
  void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
};

// How the program left: thrown by `dos_exit` (the program's own exits) and by
// hosts that end a run (script exhausted, window closed). Caught by main and by
// in-process drivers (tests, fuzzing). Not an error path of the program.
struct ProgramExit {
  int status = 0;
  std::string message;  // written to standard error by main when non-empty
};

// The video state a host needs to show the screen.
enum class VideoKind { Text, Packed8, Direct24, Unknown };

class Machine {
 public:
  explicit Machine(const AdapterProfile& profile = adapter_profile("default"));
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;
  ~Machine();  // frees the heap blocks and removes the temporary files the program left behind

  // --- pieces ---------------------------------------------------------------
  Memory& memory() { return memory_; }
  const Memory& memory() const { return memory_; }
  Adapter& adapter() { return adapter_; }
  const Adapter& adapter() const { return adapter_; }
  TextMode& text() { return text_; }
  const TextMode& text() const { return text_; }
  Keyboard& keyboard() { return keyboard_; }
  const Keyboard& keyboard() const { return keyboard_; }
  Speaker& speaker() { return speaker_; }
  const Speaker& speaker() const { return speaker_; }
  Clock& clock() { return clock_; }
  const Clock& clock() const { return clock_; }
  Faults& faults() { return faults_; }
  const Faults& faults() const { return faults_; }

  // The host that shows this machine; null means no host (unit tests): then
  // waiting for a key with an empty queue ends the run with ProgramExit{3}.
  // The clock is put on the host's kind of time, the one place that happens.
  void attach_host(Host* host);
  Host* host() const { return host_; }

  // Current display: text mode 3 or the VBE mode last set.
  VideoKind video_kind() const;
  uint16_t video_mode() const { return video_mode_; }

  // --- services used by the program (through the free functions below) -------
  void int10(Regs& regs);
  void far_call(FarPtr target, Regs& regs);
  uint8_t inb(uint16_t port);
  void outb(uint16_t port, uint8_t value);
  bool key_available();                     // pumps the host, never blocks
  uint8_t read_key();                       // blocks until a key, pumping the host
  void set_speaker(uint32_t frequency_hz);  // 0 = silence
  void delay_ms(uint32_t ms);
  void* alloc(std::size_t bytes, AllocSite site);
  void release(void* block);
  void write_stdout(const char* data, std::size_t size);
  [[noreturn]] void exit(int status);

  // Memory as the program sees it: the graphics window at A000h goes to the
  // adapter, writes to the ROM area (C0000h on) are ignored.
  uint8_t peek8(FarPtr p) const;
  uint16_t peek16(FarPtr p) const;  // the second byte at offset + 1, wrapping in the segment
  void poke8(FarPtr p, uint8_t v);
  // A zero-filled block of conventional memory from segment 1000h on.
  FarPtr program_data_block(uint16_t bytes);

  // Whether the screen shows a picture the program finished drawing (set
  // when its last row is out, cleared by the next mode set): a host's
  // screenshot of it can then carry the picture's parameters.
  void mark_finished_picture() { finished_picture_ = true; }
  bool shows_finished_picture() const { return finished_picture_; }
  // The work of the picture's rows since the host last took it, in pixel
  // iterations (what a period machine spent its time on): --speed paces it.
  void add_work(uint64_t pixel_iterations) { work_ += pixel_iterations; }
  uint64_t take_work() { return std::exchange(work_, 0); }
  // A file of the program's was published under `name` (a snapshot).
  void note_file_saved(const char* name);

  // Standard output as the program wrote it, the most recent 64 KB at most
  // (hosts decide where it goes).
  const std::string& stdout_text() const { return stdout_; }

 private:
  void set_video_mode_text(bool clear_screen);
  // Interrupt 10h, AH = 4Fh: one function each (bios.cpp).
  void handle_vbe(Regs& regs);
  void vbe_controller_info(Regs& regs);  // 4F00h
  void vbe_mode_info(Regs& regs);        // 4F01h
  void vbe_set_mode(Regs& regs);         // 4F02h
  void vbe_window_control(Regs& regs);   // 4F05h and the window routine
  void store_at_es_di(const Regs& regs, const uint8_t* block, std::size_t size);

  Memory memory_;
  Adapter adapter_;
  TextMode text_;
  Keyboard keyboard_;
  Speaker speaker_;
  Clock clock_;
  Faults faults_;
  Host* host_ = nullptr;
  uint16_t video_mode_ = 3;
  bool finished_picture_ = false;
  uint64_t work_ = 0;
  std::string stdout_;
  std::set<void*> blocks_;
  uint16_t next_data_segment_ = kProgramDataSegment;
};

// The one machine instance. `install_machine` is called by main (and by
// in-process drivers) before the program runs; `machine()` aborts if none.
Machine& machine();
void install_machine(Machine* m);

// ---- the program's view of the platform --------------------------------------
void int10(Regs& regs);
void far_call(FarPtr target, Regs& regs);
uint8_t peek8(FarPtr p);
uint16_t peek16(FarPtr p);
void poke8(FarPtr p, uint8_t v);
// Window memory at A000h by a 32-bit offset from the window's start: bytes of
// a pixel that lie past the window's end reach the next bytes of video memory.
uint8_t window_read(uint32_t offset);
void window_write(uint32_t offset, uint8_t v);
uint8_t inb(uint16_t port);
void outb(uint16_t port, uint8_t value);
bool bios_key_available();
uint8_t bios_read_key();
void speaker_tone(uint32_t frequency_hz);  // 0 = silence
void delay_ms(uint32_t ms);
void* dos_alloc(std::size_t bytes, AllocSite site);
void dos_free(void* block);
void stdout_write(const char* data, std::size_t size);
// The full-screen picture is complete (Machine::mark_finished_picture).
void picture_finished();
// A row of a picture was computed: its pixel iterations (Machine::add_work).
void account_work(uint64_t pixel_iterations);
[[noreturn]] void dos_exit(int status);
// A block of conventional memory for the program's scratch data that the BIOS
// fills (VBE information blocks); lives for the whole run.
FarPtr program_data_block(uint16_t bytes);

}  // namespace pc
