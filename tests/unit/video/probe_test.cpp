// The adapter probe, the choice of picture mode and the entry into modes.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/state.hpp"
#include "schemes/schemes.hpp"
#include "video/display.hpp"
#include "support/video_fixture.hpp"

namespace {

using video_test::VideoTest;

// Simulated adapters with chosen mode lists, memory sizes and windows show what the probe, the
// mode choice and the mode entry leave in display_info. The steps depend on each other: probe_vbe
// reads the list, the memory and the window shifts, try_mode judges a mode by them and stores an
// accepted one, select_display_mode settles on a mode or ends the program, and set_display_mode
// enters it and derives the pixel layout. As these results are global, tests plant values first to
// see which fields a step changes. The helper here changes only the name and mode list of the
// default profile.
pc::AdapterProfile profile_with(std::vector<uint16_t> modes) {
  pc::AdapterProfile p = pc::adapter_profile("default");
  p.name = "test";
  p.modes = std::move(modes);
  return p;
}

std::vector<int16_t> kept_modes() {
  std::vector<int16_t> kept;
  // The list ends at -1; the slot count keeps the loop inside the array even when no terminator is
  // met.
  for (int i = 0; i < kModeListSlots && display_info.mode_list[i] != -1; ++i)
    kept.push_back(display_info.mode_list[i]);
  return kept;
}

class ProbeTest : public VideoTest {};

TEST_F(ProbeTest, ModeListKeepsOnly9AhTo127hInTheAdaptersOrder) {
  // 8000h and FFFEh are negative as signed numbers; 99h and 128h are just
  // outside the range.
  start(profile_with({0x112, 0x99, 0x9A, 0x8000, 0x101, 0x128, 0x127, 0xFFFE, 0x100, 0x105}));
  ASSERT_EQ(probe_vbe(), 1);
  EXPECT_EQ(kept_modes(), (std::vector<int16_t>{0x112, 0x9A, 0x101, 0x127, 0x100, 0x105}));
}

TEST_F(ProbeTest, AListWithoutKeptModesIsJustTheTerminatorAndNothingFromMode100hOnIsUsable) {
  start(profile_with({0x13, 0x6A, 0x200}));
  ASSERT_EQ(probe_vbe(), 1);
  // 13h and 6Ah lie below 9Ah and 200h lies above 127h, so nothing is kept and the terminator
  // takes the first slot.
  EXPECT_EQ(display_info.mode_list[0], -1);
  for (int16_t mode : {0x100, 0x101, 0x112, 0x127}) EXPECT_EQ(try_mode(mode), 1) << mode;
}

TEST_F(ProbeTest, MoreThan37ModesKeepTheFirst37) {
  std::vector<uint16_t> modes;
  for (uint16_t m = 0x100; m <= 0x127; ++m) modes.push_back(m);  // 40 modes
  start(profile_with(modes));
  ASSERT_EQ(probe_vbe(), 1);
  const std::vector<int16_t> kept = kept_modes();
  // The kept modes run from 100h to 100h + 36 = 124h. The terminator needs a slot of its own after
  // them, index 37.
  ASSERT_EQ(kept.size(), 37u);
  EXPECT_EQ(kept.front(), 0x100);
  EXPECT_EQ(kept.back(), 0x124);
  EXPECT_EQ(display_info.mode_list[37], -1);
}

TEST_F(ProbeTest, NoVbeReturnsZeroAfterResettingOnlyTheFlagsAndTheScheme) {
  start("no-vbe");
  // Nonzero values are planted so that a reset can be told from a field that was never touched.
  // total_memory must keep its 77, because without VBE there is no answer to read it from.
  display_info.red_first = 1;
  display_info.channels_assigned = 1;
  display_info.only_256 = 1;
  display_info.total_memory = 77;
  app_state.scheme = SCHEME_HSV;
  EXPECT_EQ(probe_vbe(), 0);
  EXPECT_EQ(display_info.red_first, 0);
  EXPECT_EQ(display_info.channels_assigned, 0);
  EXPECT_EQ(display_info.only_256, 0);
  EXPECT_EQ(app_state.scheme, SCHEME_TRUECOLOR);
  EXPECT_EQ(display_info.total_memory, 77);
}

TEST_F(ProbeTest, ReadsTotalMemoryRedFirstAndTheWindowRoutine) {
  start("no-positions-red-first");
  ASSERT_EQ(probe_vbe(), 1);
  EXPECT_EQ(display_info.red_first, 1);
  EXPECT_EQ(display_info.total_memory, 64);
  EXPECT_EQ(display_info.window_function.segment, pc::kRomSegment);
  EXPECT_EQ(display_info.window_function.offset, pc::kWindowRoutineOffset);
  // A second probe on an adapter without the red-first mark must bring the flag back to 0, so the
  // value cannot carry over from the adapter before.
  start("default");
  ASSERT_EQ(probe_vbe(), 1);
  EXPECT_EQ(display_info.red_first, 0);
}

TEST_F(ProbeTest, WindowSizeAndGranularityBecomeShifts) {
  struct Case {
    uint16_t size_kb, granularity_kb, window_shift, granularity_shift;
  };
  // window_shift is the power of two of the window size in bytes, and granularity_shift that of
  // the size divided by the granularity. For 32 KB and 16 KB, 32,768 is 2 to the 15th and the
  // quotient 2 gives 1.
  const Case cases[] = {{64, 64, 16, 0}, {64, 4, 16, 4}, {4, 4, 12, 0},  {32, 16, 15, 1},
                        {16, 4, 14, 2},  {64, 8, 16, 3}, {64, 2, 16, 5}, {64, 1, 16, 6}};
  for (const Case& c : cases) {
    pc::AdapterProfile p = pc::adapter_profile("default");
    p.win_size_kb = c.size_kb;
    p.win_granularity_kb = c.granularity_kb;
    start(p);
    ASSERT_EQ(probe_vbe(), 1);
    EXPECT_EQ(display_info.window_shift, c.window_shift) << c.size_kb << "/" << c.granularity_kb;
    EXPECT_EQ(display_info.granularity_shift, c.granularity_shift)
        << c.size_kb << "/" << c.granularity_kb;
  }
}

// A window that cannot be reduced to shift counts could not be drawn on
// correctly: such an adapter counts as one without usable modes.
TEST_F(ProbeTest, AWindowWithoutShiftsEndsTheProgramAsWithoutModes) {
  struct Case {
    uint16_t size_kb, granularity_kb;
  };
  // 48 KB is not a power of two, a granularity of 0 or 3 KB gives no power-of-two quotient, and 8
  // KB steps are larger than a 4 KB window. 8 KB with 8 KB is refused as well, although its
  // quotient is 1.
  const Case cases[] = {{48, 16}, {64, 0}, {64, 3}, {8, 8}, {4, 8}};
  for (const Case& c : cases) {
    pc::AdapterProfile p = pc::adapter_profile("default");
    p.win_size_kb = c.size_kb;
    p.win_granularity_kb = c.granularity_kb;
    start(p);
    // The probe itself still succeeds; the unusable window only shows when a mode is chosen.
    ASSERT_EQ(probe_vbe(), 1);
    EXPECT_EQ(exit_status_of([] { select_display_mode(0x112); }), 1)
        << c.size_kb << "/" << c.granularity_kb;
    EXPECT_NE(machine->stdout_text().find("Unable to set VESA modes 112H and 101H."),
              std::string::npos);
  }
}

TEST_F(ProbeTest, WithoutModeInformationFor101hNoModeIsUsable) {
  // 112h is listed and the adapter could show it, yet it is refused because 101h is missing from
  // the list.
  start(profile_with({0x112, 0x103}));
  ASSERT_EQ(probe_vbe(), 1);
  EXPECT_EQ(try_mode(0x112), 1);
  EXPECT_EQ(exit_status_of([] { select_display_mode(0x112); }), 1);
}

class TryModeTest : public VideoTest {};

TEST_F(TryModeTest, ModesBelow20AreUsableAnd20ToFFhAreNot) {
  start("default");
  ASSERT_EQ(probe_vbe(), 1);
  for (int16_t mode : {int16_t{-5}, int16_t{0}, int16_t{3}, int16_t{19}}) {
    // Set again in each round, so that an accepted mode is seen to replace it and a refused one to
    // leave it alone.
    display_info.vbe_mode = 0x101;
    EXPECT_EQ(try_mode(mode), 0) << mode;
    EXPECT_EQ(display_info.vbe_mode, mode);
  }
  for (int16_t mode : {int16_t{20}, int16_t{0x13 + 1}, int16_t{0x6A}, int16_t{0xFF}}) {
    display_info.vbe_mode = 0x101;
    EXPECT_EQ(try_mode(mode), 1) << mode;
    EXPECT_EQ(display_info.vbe_mode, 0x101);
  }
}

TEST_F(TryModeTest, AFrameNeedsOneBlockMoreThanItsSize) {
  struct Case {
    int16_t mode;
    uint16_t total_memory;
    int16_t result;
  };
  // Memory is counted in blocks of 65,536 bytes and must exceed the whole blocks in a frame.
  // 921,600 bytes hold 14 whole blocks, so 14 is refused and 15 accepted. A frame that fills its
  // blocks exactly, like the 12 of 105h, still needs a thirteenth.
  const Case cases[] = {
      {0x105, 12, 1}, {0x105, 13, 0},  // 1024 x 768 x 1 = exactly 12 blocks
      {0x112, 14, 1}, {0x112, 15, 0},  // 921,600 bytes: 14 blocks and a part
      {0x101, 4, 1},  {0x101, 5, 0},   // 307,200 bytes
      {0x118, 36, 1}, {0x118, 37, 0},  // 1024 x 768 x 3 = exactly 36 blocks
  };
  for (const Case& c : cases) {
    pc::AdapterProfile p = pc::adapter_profile("default");
    p.total_memory = c.total_memory;
    start(p);
    ASSERT_EQ(probe_vbe(), 1);
    // 55h is not among the modes tried, so finding it afterwards proves that a refusal stored
    // nothing.
    display_info.vbe_mode = 0x55;
    EXPECT_EQ(try_mode(c.mode), c.result)
        << std::hex << c.mode << " with " << std::dec << c.total_memory;
    EXPECT_EQ(display_info.vbe_mode, c.result == 0 ? c.mode : 0x55);
  }
}

TEST_F(TryModeTest, AModeMissingFromTheListIsNotUsableEvenIfTheAdapterKnowsIt) {
  start(profile_with({0x101, 0x112, 0x12A}));
  ASSERT_EQ(probe_vbe(), 1);
  EXPECT_EQ(try_mode(0x112), 0);
  // The default profile can show 105h, but the list given here leaves it out, and the list
  // decides.
  EXPECT_EQ(try_mode(0x105), 1);
}

// Every adapter profile: what the probe and the mode choice make of it.
TEST(SelectDisplayMode, EveryAdapterProfile) {
  struct Expect {
    int status;  // -1: select_display_mode returns; else the exit status
    int16_t vbe_mode;
    int16_t only_256;
  };
  const std::map<std::string, Expect> expected = {
      {"default", {-1, 0x112, 0}},
      {"no-vbe", {1, 0, 0}},  // the probe itself fails
      {"no-modes", {1, 0, 0}},
      {"vga256", {-1, 0x101, 1}},
      {"broken-112h", {-1, 0x112, 0}},  // only setting the mode fails
      {"bgr", {-1, 0x112, 0}},
      {"no-positions", {-1, 0x112, 0}},
      {"no-positions-red-first", {-1, 0x112, 0}},
      {"gran4k", {-1, 0x112, 0}},
      {"win4k", {-1, 0x112, 0}},
  };
  for (const pc::AdapterProfile& profile : pc::adapter_profiles()) {
    SCOPED_TRACE(profile.name);
    const auto it = expected.find(profile.name);
    // Stops at a profile that the table does not name, so a newly added profile needs its own row
    // here.
    ASSERT_NE(it, expected.end()) << "a profile without an expectation";
    const Expect& e = it->second;
    pc::Machine m(profile);
    test_support::FakeHost host;
    m.attach_host(&host);
    pc::install_machine(&m);
    // The program's globals outlive each round, so they are reset before the next adapter is
    // probed; otherwise the mode chosen for the previous profile could pass for this one's.
    reset_program_state();
    int status = -1;
    // The program's end arrives as a ProgramExit exception carrying the status. A failed probe
    // throws nothing, so its status 1 is set by hand.
    try {
      if (probe_vbe() == 1) {
        select_display_mode(0x112);
      } else {
        status = 1;
      }
    } catch (const pc::ProgramExit& x) {
      status = x.status;
    }
    EXPECT_EQ(status, e.status);
    // The chosen mode is compared only when the choice returned; after an exit the mode fields of
    // the table are placeholders.
    if (status == -1) {
      EXPECT_EQ(display_info.vbe_mode, e.vbe_mode);
      EXPECT_EQ(display_info.only_256, e.only_256);
    } else if (profile.name == "no-modes") {
      EXPECT_EQ(m.stdout_text(), "\nUnable to set VESA modes 112H and 101H.\n");
    }
    // Host and machine are local to this round, so both links are cut before they are destroyed.
    // Otherwise the installed machine would be a dangling pointer.
    m.attach_host(nullptr);
    pc::install_machine(nullptr);
  }
}

class SetDisplayModeTest : public VideoTest {};

TEST_F(SetDisplayModeTest, ChannelPositionsFromFieldPositionsOrTheFallbackOrder) {
  struct Case {
    const char* profile;
    int16_t red, green, blue;
  };
  // The numbers are byte offsets inside a pixel. Without field positions the order follows the
  // red-first flag: when it is clear red is byte 2 and blue byte 0, and when it is set they change
  // places.
  const Case cases[] = {{"default", 2, 1, 0},
                        {"bgr", 0, 1, 2},
                        {"no-positions", 2, 1, 0},
                        {"no-positions-red-first", 0, 1, 2}};
  for (const Case& c : cases) {
    start_up(c.profile);
    EXPECT_EQ(set_display_mode(0x112), 0) << c.profile;
    EXPECT_EQ(display_info.red_pos, c.red) << c.profile;
    EXPECT_EQ(display_info.green_pos, c.green) << c.profile;
    EXPECT_EQ(display_info.blue_pos, c.blue) << c.profile;
    EXPECT_EQ(display_info.red_out, c.red) << c.profile;
    EXPECT_EQ(display_info.green_out, c.green) << c.profile;
    EXPECT_EQ(display_info.blue_out, c.blue) << c.profile;
    EXPECT_EQ(display_info.bytes_per_pixel, 3);
    EXPECT_EQ(display_info.bytes_per_line, 1920);
  }
}

TEST_F(SetDisplayModeTest, AssignedChannelsKeepTheWriteOffsets) {
  start_up("default");
  display_info.channels_assigned = 1;
  display_info.red_out = 0;
  display_info.green_out = 2;
  display_info.blue_out = 1;
  // 9 is no valid offset in a pixel of three bytes. It must be replaced by the mode's own
  // positions even though the write offsets are kept.
  display_info.red_pos = display_info.green_pos = display_info.blue_pos = 9;
  ASSERT_EQ(set_display_mode(0x112), 0);
  EXPECT_EQ(display_info.red_pos, 2);
  EXPECT_EQ(display_info.green_pos, 1);
  EXPECT_EQ(display_info.blue_pos, 0);
  EXPECT_EQ(display_info.red_out, 0);
  EXPECT_EQ(display_info.green_out, 2);
  EXPECT_EQ(display_info.blue_out, 1);
}

TEST_F(SetDisplayModeTest, AVbeModeDerivesTheRecordAndTheScanLineTable) {
  start_up("default");
  // The entry just past the 480 lines acts as a guard: the table is filled for the lines of the
  // mode and no further.
  display_info.row_offset[480] = 12345;
  display_info.current_bank = 7;
  ASSERT_EQ(set_display_mode(0x101), 0);
  EXPECT_EQ(machine->video_mode(), 0x101);
  EXPECT_EQ(display_info.x_res, 640);
  EXPECT_EQ(display_info.y_res, 480);
  EXPECT_EQ(display_info.bytes_per_line, 640);
  EXPECT_EQ(display_info.bytes_per_pixel, 1);
  // -1 matches no bank, so the first pixel after the entry has to move the window whatever bank
  // was current before.
  EXPECT_EQ(display_info.current_bank, -1);
  for (int i = 0; i < 480; ++i) ASSERT_EQ(display_info.row_offset[i], i * 640) << i;
  EXPECT_EQ(display_info.row_offset[480], 12345);
  ASSERT_EQ(set_display_mode(0x112), 0);
  // The table follows the new line length: 479 * 1,920 is 919,680, where the mode before gave 479
  // * 640.
  EXPECT_EQ(display_info.row_offset[479], 479 * 1920);
}

TEST_F(SetDisplayModeTest, TextModeLeavesTheRecordAlone) {
  start_up("default");
  ASSERT_EQ(set_display_mode(0x112), 0);
  // A bank other than -1 is planted because a picture mode would reset it; the copy is taken
  // afterwards, so it includes this value.
  display_info.current_bank = 3;
  const DisplayInfo before = display_info;
  EXPECT_EQ(set_display_mode(3), 0);
  EXPECT_EQ(machine->video_mode(), 3);
  EXPECT_EQ(display_info.current_bank, 3);
  EXPECT_EQ(display_info.x_res, before.x_res);
  EXPECT_EQ(display_info.y_res, before.y_res);
  for (int i = 0; i < kRowOffsetSlots; ++i)
    ASSERT_EQ(display_info.row_offset[i], before.row_offset[i]);
}

TEST_F(SetDisplayModeTest, AFailingSwitchReturnsItsStatusWithTheRecordDerived) {
  start_up("broken-112h");
  ASSERT_EQ(display_info.vbe_mode, 0x112);
  display_info.current_bank = 4;
  EXPECT_NE(set_display_mode(0x112), 0);
  // The layout is the same as after a successful entry, so the status is the only sign of failure
  // and a caller must check it before drawing.
  EXPECT_EQ(display_info.bytes_per_pixel, 3);
  EXPECT_EQ(display_info.bytes_per_line, 1920);
  EXPECT_EQ(display_info.current_bank, -1);
  // The failure does not last: another mode can be entered straight afterwards.
  EXPECT_EQ(set_display_mode(0x101), 0);
}

TEST_F(SetDisplayModeTest, DitheredPicturesStartFromClearedErrorRows) {
  struct Case {
    int16_t scheme;
    int16_t mode;
    bool cleared;
  };
  // Both conditions are needed, the dither scheme and a picture mode. The last row keeps the
  // scheme but enters text mode 3, which leaves the rows as they are.
  const Case cases[] = {{SCHEME_DITHER, 0x101, true},
                        {SCHEME_GREY, 0x101, false},
                        {SCHEME_TRUECOLOR, 0x112, false},
                        {SCHEME_DITHER, 3, false}};
  for (const Case& c : cases) {
    start_up("default");
    // Every entry gets 5, so that cleared and untouched entries can be told apart.
    for (auto& channel : dither_rows.rows)
      for (auto& row : channel)
        for (int16_t& v : row) v = 5;
    app_state.scheme = c.scheme;
    EXPECT_EQ(set_display_mode(c.mode), 0);
    for (auto& channel : dither_rows.rows) {
      for (auto& row : channel) {
        // Clearing covers entries 0 to 641, which is 642 entries, two more than the 640 pixels of
        // a line. The entries behind them must keep their 5.
        for (int k = 0; k <= 641; ++k)
          ASSERT_EQ(row[k], c.cleared ? 0 : 5) << c.scheme << " entry " << k;
        for (int k = 642; k < kDitherRowEntries; ++k) ASSERT_EQ(row[k], 5) << k;
      }
    }
  }
}

}  // namespace

namespace {

// A listed mode from 9Ah to FFh is refused before any mode-information
// query: here the block still holds 112h's usable answer, which a query of
// the unknown mode would leave in place and wrongly accept.
TEST_F(TryModeTest, ListedModesBelow100hAreRefusedWithoutAQuery) {
  start(profile_with({0xA0, 0xFF, 0x101, 0x112}));
  ASSERT_EQ(probe_vbe(), 1);
  ASSERT_EQ(try_mode(0x112), 0);
  // A0h and FFh lie within the range the probe keeps, so they are in the list and the refusal
  // comes from try_mode itself. The mode accepted before stays stored.
  for (int16_t mode : {int16_t{0xA0}, int16_t{0xFF}}) {
    EXPECT_EQ(try_mode(mode), 1) << std::hex << mode;
    EXPECT_EQ(display_info.vbe_mode, 0x112);
  }
}

}  // namespace
