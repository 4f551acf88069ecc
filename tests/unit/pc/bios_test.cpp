// Interrupt 10h as the program calls it: the video BIOS set-mode and font
// pointer, and the VBE functions 4F00h, 4F01h and 4F02h of every adapter
// profile. Answers are checked byte by byte at their offsets, little-endian.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "pc/font_rom.hpp"
#include "pc/machine.hpp"
#include "support/fake_host.hpp"

namespace {

using pc::FarPtr;
using pc::Machine;
using pc::Regs;

// The fill is not zero because many correct answers are zero and would look untouched.
constexpr uint8_t kUntouched = 0xA5;

// A 256-byte answer block in conventional memory, pre-filled so that bytes
// the BIOS did not write can be told apart, with a guard byte behind it.
struct Block {
  // A reference: the block reads the machine's live memory and must not outlive it.
  Machine& m;
  FarPtr at;
  // 272 is the 256-byte answer plus the 16 bytes behind it that the tests expect to keep their
  // fill.
  explicit Block(Machine& machine) : m(machine), at(machine.program_data_block(272)) {
    for (int i = 0; i < 272; ++i) m.poke8(ptr(i), kUntouched);
  }
  // Only the offset grows, and it is cut to 16 bits as in real-mode addressing; the segment stays.
  FarPtr ptr(int i) const { return FarPtr{at.segment, static_cast<uint16_t>(at.offset + i)}; }
  uint8_t u8(int i) const { return m.peek8(ptr(i)); }
  uint16_t u16(int i) const { return static_cast<uint16_t>(u8(i) | (u8(i + 1) << 8)); }
  // The low word comes first. The high word is widened before the shift, since a 16-bit value is
  // promoted to a signed int that the shift could overflow.
  uint32_t u32(int i) const { return u16(i) | (static_cast<uint32_t>(u16(i + 2)) << 16); }
  bool untouched() const {
    for (int i = 0; i < 272; ++i)
      if (u8(i) != kUntouched) return false;
    return true;
  }
};

// A null block leaves ES:DI as Regs starts them, which suits 4F02h, where BX alone carries the
// request. 4F01h takes its mode in CX, so its callers pass 0 for BX.
Regs vbe_call(Machine& m, uint16_t ax, const Block* block, uint16_t bx = 0, uint16_t cx = 0) {
  Regs r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  if (block != nullptr) {
    r.es = block->at.segment;
    r.di = block->at.offset;
  }
  m.int10(r);
  return r;
}

bool lists(const pc::AdapterProfile& p, uint16_t mode) {
  return std::find(p.modes.begin(), p.modes.end(), mode) != p.modes.end();
}

// ---- 4F00h ---------------------------------------------------------------------

TEST(PcVbe, ControllerInformationOfEveryProfile) {
  struct Case {
    const char* profile;
    // Counted in 64 KB units: 64 is 4 MB, and the 14 of vga256 is 896 KB.
    uint16_t total_memory;
    bool red_first;
    bool lists_101, lists_112;
  };
  const Case cases[] = {
      {"default", 64, false, true, true},
      {"no-modes", 16, false, false, false},
      {"vga256", 14, false, true, true},
      {"broken-112h", 64, false, true, true},
      {"bgr", 64, false, true, true},
      {"no-positions", 64, false, true, true},
      {"no-positions-red-first", 64, true, true, true},
      {"gran4k", 64, false, true, true},
      {"win4k", 64, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    Machine m(pc::adapter_profile(c.profile));
    Block b(m);
    const Regs r = vbe_call(m, 0x4F00, &b);
    EXPECT_EQ(r.ax, 0x004F);
    EXPECT_EQ(std::string({char(b.u8(0)), char(b.u8(1)), char(b.u8(2)), char(b.u8(3))}), "VESA");
    EXPECT_EQ(b.u16(4), 0x0102);  // VbeVersion
    // Bit 26 of the doubleword at offset 10 is bit 2 of byte 13 (10 + 26 / 8). The next line reads
    // that byte directly, so a wrong byte order cannot hide in u32.
    EXPECT_EQ((b.u32(10) >> 26) & 1, c.red_first ? 1u : 0u);
    EXPECT_EQ(b.u8(13) & 0x04, c.red_first ? 0x04 : 0x00);  // bit 2 of the top byte
    EXPECT_EQ(b.u16(18), c.total_memory);
    // The OEM string is a far pointer to a NUL-terminated text.
    const FarPtr oem{b.u16(8), b.u16(6)};
    // The offset word is stored before the segment word but FarPtr takes the segment first, hence
    // the reads at 8 and then 6. A first character other than NUL shows the text is not empty.
    EXPECT_NE(m.peek8(oem), 0);
    // VideoModePtr: offset word, then segment word; the words up to FFFFh are
    // the profile's list, in its order.
    FarPtr list{b.u16(16), b.u16(14)};
    std::vector<uint16_t> words;
    // The limit of 100 words ends the loop if the FFFFh terminator is missing; the comparison
    // below then fails instead of the test hanging.
    for (uint16_t w = m.peek16(list); w != 0xFFFF && words.size() < 100; w = m.peek16(list)) {
      words.push_back(w);
      list.offset = static_cast<uint16_t>(list.offset + 2);
    }
    EXPECT_EQ(words, m.adapter().profile().modes);
    EXPECT_EQ(lists(m.adapter().profile(), 0x101), c.lists_101);
    EXPECT_EQ(lists(m.adapter().profile(), 0x112), c.lists_112);
    // The block is 256 bytes: nothing is written past it.
    for (int i = 256; i < 272; ++i) EXPECT_EQ(b.u8(i), kUntouched) << i;
  }
}

TEST(PcVbe, PlainVgaLeavesRegistersAndBlocksAlone) {
  Machine m(pc::adapter_profile("no-vbe"));
  Block b(m);
  for (uint16_t ax : {0x4F00, 0x4F01, 0x4F02}) {
    // BX and CX both carry mode 101h, so each of the three functions would have something valid to
    // act on if the profile offered VBE at all.
    const Regs r = vbe_call(m, ax, &b, 0x101, 0x101);
    // AX coming back unchanged is how a caller learns that there is no VBE: a supported call
    // answers 4Fh in AL.
    EXPECT_EQ(r.ax, ax);
  }
  EXPECT_TRUE(b.untouched());
  EXPECT_EQ(m.video_kind(), pc::VideoKind::Text);
}

// ---- 4F01h ---------------------------------------------------------------------

TEST(PcVbe, ModeInformationFieldsAtTheirOffsets) {
  struct Case {
    const char* profile;
    uint16_t mode;
    // Two separate values: gran4k moves a 64 KB window in 4 KB steps, while win4k has a window of
    // only 4 KB.
    uint16_t granularity_kb, size_kb;
    uint16_t bytes_per_line, x, y;
    uint8_t bits;
    // The lowest bit of each colour in the pixel. Red 16, green 8, blue 0 puts blue in the first
    // byte in memory; the bgr profile has red there.
    uint8_t red, green, blue;  // field positions
  };
  // A 24-bit line takes three bytes a pixel: 640 x 3 = 1920 and 800 x 3 = 2400. An 8-bit line
  // takes as many bytes as it has pixels.
  const Case cases[] = {
      {"default", 0x101, 64, 64, 640, 640, 480, 8, 0, 0, 0},
      {"default", 0x112, 64, 64, 1920, 640, 480, 24, 16, 8, 0},
      {"default", 0x100, 64, 64, 640, 640, 400, 8, 0, 0, 0},
      {"default", 0x105, 64, 64, 1024, 1024, 768, 8, 0, 0, 0},
      {"default", 0x115, 64, 64, 2400, 800, 600, 24, 16, 8, 0},
      {"vga256", 0x112, 64, 64, 1920, 640, 480, 24, 16, 8, 0},
      {"broken-112h", 0x112, 64, 64, 1920, 640, 480, 24, 16, 8, 0},
      {"bgr", 0x112, 64, 64, 1920, 640, 480, 24, 0, 8, 16},
      {"no-positions", 0x112, 64, 64, 1920, 640, 480, 24, 0, 0, 0},
      {"no-positions-red-first", 0x112, 64, 64, 1920, 640, 480, 24, 0, 0, 0},
      {"gran4k", 0x101, 4, 64, 640, 640, 480, 8, 0, 0, 0},
      {"gran4k", 0x112, 4, 64, 1920, 640, 480, 24, 16, 8, 0},
      {"win4k", 0x101, 4, 4, 640, 640, 480, 8, 0, 0, 0},
      {"win4k", 0x112, 4, 4, 1920, 640, 480, 24, 16, 8, 0},
      {"no-modes", 0x100, 64, 64, 640, 640, 400, 8, 0, 0, 0},
  };
  // vga256 and broken-112h describe mode 112h here although SetModeStatusOfEveryProfile shows them
  // refusing to set it. A good answer from 4F01h therefore does not promise that 4F02h will
  // succeed.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + " mode " + std::to_string(c.mode));
    Machine m(pc::adapter_profile(c.profile));
    Block b(m);
    const Regs r = vbe_call(m, 0x4F01, &b, 0, c.mode);
    EXPECT_EQ(r.ax, 0x004F);
    EXPECT_EQ(b.u16(0) & 1, 1);  // ModeAttributes: supported
    EXPECT_EQ(b.u16(4), c.granularity_kb);
    EXPECT_EQ(b.u16(6), c.size_kb);
    EXPECT_EQ(b.u16(8), 0xA000);  // WinASegment
    // WinFuncPtr: offset then segment, and it is the routine far_call knows.
    EXPECT_EQ(b.u16(12), pc::kWindowRoutineOffset);
    EXPECT_EQ(b.u16(14), pc::kRomSegment);
    EXPECT_EQ(b.u16(16), c.bytes_per_line);
    // The two bytes are also read singly: 1920 is 0780h, so 80h must stand at 16 and 07h at 17.
    EXPECT_EQ(b.u8(16), c.bytes_per_line & 0xFF);  // low byte first
    EXPECT_EQ(b.u8(17), c.bytes_per_line >> 8);
    EXPECT_EQ(b.u16(18), c.x);
    EXPECT_EQ(b.u16(20), c.y);
    EXPECT_EQ(b.u8(25), c.bits);
    EXPECT_EQ(b.u8(32), c.red);
    EXPECT_EQ(b.u8(34), c.green);
    EXPECT_EQ(b.u8(36), c.blue);
    // Mask sizes are required only of direct-colour modes; in the 8-bit modes a pixel is a palette
    // index.
    if (c.bits == 24) {
      EXPECT_EQ(b.u8(31), 8);  // mask sizes
      EXPECT_EQ(b.u8(33), 8);
      EXPECT_EQ(b.u8(35), 8);
    }
    for (int i = 256; i < 272; ++i) EXPECT_EQ(b.u8(i), kUntouched) << i;
  }
}

TEST(PcVbe, ModeInformationOfAnUnlistedModeFailsAndLeavesTheBlock) {
  struct Case {
    const char* profile;
    uint16_t mode;
  };
  // FFFFh is among the cases because it ends the mode list: a search that ran onto the terminator
  // would take it for a listed mode.
  const Case cases[] = {{"no-modes", 0x101},
                        {"no-modes", 0x112},
                        {"default", 0x119},
                        {"default", 0x0003},
                        {"default", 0xFFFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + " mode " + std::to_string(c.mode));
    Machine m(pc::adapter_profile(c.profile));
    Block b(m);
    const Regs r = vbe_call(m, 0x4F01, &b, 0, c.mode);
    // AL = 4Fh says the function exists and AH = 01h says this call failed, unlike plain VGA,
    // where AX is not touched.
    EXPECT_EQ(r.ax, 0x014F);
    EXPECT_TRUE(b.untouched());
  }
}

TEST(PcVbe, AnAnswerBlockAtTheEndOfASegmentWrapsInsideIt) {
  Machine m;
  Regs r;
  r.ax = 0x4F00;
  r.es = 0x2000;
  r.di = 0xFFFE;
  // The third byte must go to 2000:0000, linear 20000h. Counting on in linear addresses would put
  // it at 30000h, in another segment.
  m.int10(r);
  EXPECT_EQ(m.peek8({0x2000, 0xFFFE}), 'V');
  EXPECT_EQ(m.peek8({0x2000, 0xFFFF}), 'E');
  EXPECT_EQ(m.peek8({0x2000, 0x0000}), 'S');
  EXPECT_EQ(m.peek8({0x2000, 0x0001}), 'A');
}

// ---- 4F02h ---------------------------------------------------------------------

TEST(PcVbe, SetModeStatusOfEveryProfile) {
  struct Case {
    const char* profile;
    // Bits 0 to 13 hold the mode, bit 14 asks for a linear frame buffer and bit 15 keeps video
    // memory. So 4112h is refused for its bit 14, while 8112h is plain mode 112h without clearing.
    uint16_t bx;
    uint8_t status;  // AH
  };
  // vga256 refuses 112h for lack of memory: 640 x 480 x 3 = 921,600 bytes against 917,504. The
  // broken-112h profile refuses it with 4 MB on board.
  const Case cases[] = {
      {"default", 0x101, 0},
      {"default", 0x112, 0},
      {"default", 0x105, 0},
      {"default", 0x118, 0},
      {"default", 0x003, 0},
      {"default", 0x013, 1},
      {"default", 0x119, 1},
      {"default", 0x4112, 1},
      {"default", 0x8112, 0},
      {"broken-112h", 0x112, 1},
      {"broken-112h", 0x101, 0},
      {"vga256", 0x112, 1},
      {"vga256", 0x101, 0},
      {"no-modes", 0x101, 1},
      {"no-modes", 0x112, 1},
      {"no-modes", 0x100, 0},
      {"bgr", 0x112, 0},
      {"no-positions", 0x112, 0},
      {"no-positions-red-first", 0x112, 0},
      {"gran4k", 0x112, 0},
      {"win4k", 0x112, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + " BX " + std::to_string(c.bx));
    Machine m(pc::adapter_profile(c.profile));
    test_support::FakeHost host;
    m.attach_host(&host);
    const Regs r = vbe_call(m, 0x4F02, nullptr, c.bx);
    EXPECT_EQ(r.al(), 0x4F);
    EXPECT_EQ(r.ah(), c.status);
    // Drops the two flag bits, so 8112h is compared as 112h.
    const uint16_t mode = c.bx & 0x3FFF;
    if (c.status == 0) {
      // The one request below 100h that succeeds in the table is 003h, which brings text mode 3.
      EXPECT_EQ(m.video_mode(), mode < 0x100 ? 3 : mode);
      // The whole list is compared, so a mode set must tell the host exactly once.
      EXPECT_EQ(host.events, std::vector<std::string>{"mode " + std::to_string(m.video_mode())});
    } else {
      EXPECT_EQ(m.video_mode(), 3);  // still in text mode
      EXPECT_TRUE(host.events.empty());
    }
  }
}

TEST(PcVbe, SetModeClearsVideoMemoryUnlessBit15IsSet) {
  Machine m;
  // A value other than zero, so that both kept and cleared memory can be recognised.
  std::fill(m.adapter().vram().begin(), m.adapter().vram().end(), uint8_t{0x3C});
  // 8101h is mode 101h with bit 15. It has to come before the clearing call, which destroys the
  // pattern.
  ASSERT_EQ(vbe_call(m, 0x4F02, nullptr, 0x8101).ax, 0x004F);
  EXPECT_EQ(std::count(m.adapter().vram().begin(), m.adapter().vram().end(), 0x3C),
            static_cast<long>(m.adapter().vram().size()));
  ASSERT_EQ(vbe_call(m, 0x4F02, nullptr, 0x112).ax, 0x004F);
  // All of video memory is counted, not just the 921,600 bytes that mode 112h shows.
  EXPECT_EQ(std::count(m.adapter().vram().begin(), m.adapter().vram().end(), 0),
            static_cast<long>(m.adapter().vram().size()));
}

TEST(PcVbe, ModeSetResetsTheWindowsAndTheDac) {
  Machine m;
  ASSERT_EQ(vbe_call(m, 0x4F02, nullptr, 0x101).ax, 0x004F);
  Regs w;
  // BX stays 0, so the call sets window A to position 5.
  w.dx = 5;
  m.far_call({pc::kRomSegment, pc::kWindowRoutineOffset}, w);
  m.outb(0x3C8, 0);
  // Makes entry 0 white, so the black found after the mode set can only come from a reset.
  for (int i = 0; i < 3; ++i) m.outb(0x3C9, 63);
  ASSERT_EQ(vbe_call(m, 0x4F02, nullptr, 0x112).ax, 0x004F);
  EXPECT_EQ(m.adapter().window_position(0), 0);
  const auto black = pc::Adapter::DacEntry{0, 0, 0};
  EXPECT_EQ(m.adapter().dac()[0], black);
  EXPECT_EQ(m.video_kind(), pc::VideoKind::Direct24);
}

// ---- video BIOS ------------------------------------------------------------------

TEST(PcBios, SetTextModeClearsTheScreenAndHomesTheCursor) {
  struct Case {
    uint16_t ax;
    bool cleared;
  };
  // Bit 7 of AL asks to keep the screen: 83h is mode 3 with that bit. Mode 2 is answered with mode
  // 3.
  const Case cases[] = {{0x0003, true}, {0x0002, true}, {0x0083, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ax);
    Machine m;
    test_support::FakeHost host;
    m.attach_host(&host);
    // Going to graphics first makes the text mode call a real change of mode, and the host must
    // hear of both.
    ASSERT_EQ(vbe_call(m, 0x4F02, nullptr, 0x112).ax, 0x004F);
    // The cell is written while graphics is showing, so the text screen has to survive on its own
    // until the call below clears or keeps it.
    m.text().set_cell(10, 12, {'Q', 0x4E});
    m.text().set_cursor(40, 20);
    // This shape hides the cursor, so the visibility check below proves that the mode set restores
    // it.
    m.text().set_cursor_shape(0x2000);
    Regs r;
    r.ax = c.ax;
    m.int10(r);
    EXPECT_EQ(m.video_kind(), pc::VideoKind::Text);
    EXPECT_EQ(m.adapter().current_vbe_mode(), 0);
    EXPECT_EQ(m.text().cell(10, 12).character, c.cleared ? ' ' : 'Q');
    EXPECT_EQ(m.text().cell(10, 12).attribute, c.cleared ? 0x07 : 0x4E);
    // The cursor goes home and becomes visible in all three cases, even when the cells are kept.
    EXPECT_EQ(m.text().cursor_column(), 0);
    EXPECT_EQ(m.text().cursor_row(), 0);
    EXPECT_TRUE(m.text().cursor_visible());
    // 274 is 112h in decimal.
    EXPECT_EQ(host.events, (std::vector<std::string>{"mode 274", "mode 3"}));
  }
}

TEST(PcBios, OtherVideoModesAreNotOffered) {
  Machine m;
  m.text().set_cell(0, 0, {'Z', 0x1F});
  Regs r;
  // Function 00h returns no status, so the refusal can be seen only in the unchanged mode and in
  // the cell that was not cleared.
  r.ax = 0x0013;
  m.int10(r);
  EXPECT_EQ(m.video_mode(), 3);
  EXPECT_EQ(m.text().cell(0, 0).character, 'Z');
}

TEST(PcBios, FontPointerReachesTheRomFont) {
  Machine m;
  Regs r;
  r.ax = 0x1130;
  // BH = 06h asks for the 8x16 ROM font.
  r.bx = 0x0600;
  m.int10(r);
  EXPECT_EQ(r.es, pc::kRomSegment);
  EXPECT_EQ(r.bp, pc::kFontOffset);
  EXPECT_EQ(r.cx, 16);         // bytes per character
  // The row count is answered in DL, so DH is masked off and not judged.
  EXPECT_EQ(r.dx & 0xFF, 24);  // rows - 1
  for (int i = 0; i < pc::kFontGlyphs * pc::kFontHeight; ++i)
    ASSERT_EQ(m.peek8({r.es, static_cast<uint16_t>(r.bp + i)}), pc::kFontRom[i]) << i;
  // Another font (BH = 03h: 8x8) is not offered: ES:BP stay.
  Regs other;
  other.ax = 0x1130;
  other.bx = 0x0300;
  // Recognisable values, so that any write to ES or BP would show.
  other.es = 0x1234;
  other.bp = 0x5678;
  m.int10(other);
  EXPECT_EQ(other.es, 0x1234);
  EXPECT_EQ(other.bp, 0x5678);
}

TEST(PcBios, CursorShapeAndPosition) {
  Machine m;
  Regs r;
  r.ax = 0x0100;
  // CH = 20h: bit 5 of the start line switches the cursor off.
  r.cx = 0x2000;
  m.int10(r);
  EXPECT_FALSE(m.text().cursor_visible());
  // The registers are cleared between calls, so the shape and position read back below cannot be
  // left over from the calls that set them.
  r = {};
  r.ax = 0x0200;
  r.dx = 0x1803;  // row 24, column 3
  m.int10(r);
  r = {};
  r.ax = 0x0300;
  m.int10(r);
  EXPECT_EQ(r.dx, 0x1803);
  EXPECT_EQ(r.cx, 0x2000);
  // A position off the screen is held at its edge.
  r = {};
  r.ax = 0x0200;
  // Row 3Fh = 63 and column C8h = 200, beyond both edges of an 80 x 25 screen.
  r.dx = 0x3FC8;
  m.int10(r);
  EXPECT_EQ(m.text().cursor_row(), 24);
  EXPECT_EQ(m.text().cursor_column(), 79);
}

}  // namespace
