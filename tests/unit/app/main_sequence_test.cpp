// Start-up failures, the defaults, the exits and the reset of the records.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/main_sequence.hpp"
#include "app/state.hpp"
#include "export/tga.hpp"
#include "pc/machine.hpp"
#include "schemes/schemes.hpp"
#include "support/machine_fixture.hpp"
#include "video/display.hpp"

namespace {

// Runs the whole program, or single start-up and exit steps, on adapters that fail at different
// points, and checks the exit status, the standard output, the screen and the global records.
// run_program hands its status back as a return value, while fatal_video_error and quit_program
// end by throwing pc::ProgramExit, which the tests catch. The tests without the fixture write the
// global records directly or install a machine of their own.
class MainSequenceTest : public test_support::MachineTest {
 protected:
  std::string text_row(int row) const {
    std::string s;
    for (int c = 0; c < pc::kTextColumns; ++c) s += char(machine->text().cell(c, row).character);
    return s;
  }
};

TEST_F(MainSequenceTest, NoVbeEndsWithStatusOneBeforeAnythingElse) {
  start("no-vbe");
  // A mark on the text screen: it survives only if the program ends without clearing or redrawing
  // anything.
  machine->text().set_cell(5, 5, pc::TextCell{'#', 0x1E});
  EXPECT_EQ(::run_program(), 1);
  EXPECT_EQ(machine->stdout_text(), "\nVESA BIOS not detected.\n");
  EXPECT_TRUE(host.modes.empty()) << "no screen change";
  EXPECT_EQ(machine->text().cell(5, 5).character, '#');
  EXPECT_EQ(app_state.thumbnails, nullptr) << "nothing allocated";
}

TEST_F(MainSequenceTest, NoUsableModeEndsWithStatusOneAfterTheThumbnails) {
  start("no-modes");
  EXPECT_EQ(::run_program(), 1);
  EXPECT_EQ(machine->stdout_text(), "\nUnable to set VESA modes 112H and 101H.\n");
  EXPECT_EQ(app_state.thumbnails_available, 1);
  // A position equal to the strip's full size shows that the loading ran to its end before the
  // mode was tried.
  EXPECT_EQ(app_state.thumbnail_pos, kThumbnailStripBytes);
  // The loading box is still on the text screen, its countdown at 0.
  EXPECT_EQ(text_row(11).substr(20, 2), "\xC9\xCD");
  EXPECT_EQ(text_row(12).substr(22, 7), "Loading");
  EXPECT_EQ(text_row(12).substr(55, 1), "0");
  EXPECT_EQ(machine->adapter().current_vbe_mode(), 0);
}

TEST_F(MainSequenceTest, WithoutTheThumbnailBufferThereIsNoLoadingBox) {
  // With no picture mode to enter, the text screen is still there at the end, so a box drawn on it
  // would be seen.
  start("no-modes", {"alloc-thumbnails"});
  EXPECT_EQ(::run_program(), 1);
  EXPECT_EQ(app_state.thumbnails, nullptr);
  EXPECT_EQ(app_state.thumbnails_available, 0);
  for (int row = 0; row < pc::kTextRows; ++row) {
    EXPECT_EQ(text_row(row), std::string(80, ' ')) << row;
  }
}

TEST_F(MainSequenceTest, StartUpReachesTheIntroWithFontPaletteAndModeChosen) {
  // The script has no key for the intro: the run ends there.
  start("default");
  EXPECT_EQ(::run_program(), 3);
  EXPECT_EQ(display_info.vbe_mode, 0x112);
  ASSERT_FALSE(host.modes.empty());
  EXPECT_EQ(host.modes.back(), 0x112);
  // The font pointer from the video BIOS, and a built palette.
  pc::Regs regs;
  // Function 1130h with BH = 6 returns the address of the ROM's 8x16 font in ES:BP. Asking again
  // here avoids tying the test to a fixed address.
  regs.ax = 0x1130;
  regs.bx = 0x0600;
  pc::int10(regs);
  EXPECT_EQ(app_state.rom_font.segment, regs.es);
  EXPECT_EQ(app_state.rom_font.offset, regs.bp);
  // The records start zeroed, so a non-zero entry shows that the palette was built.
  EXPECT_NE(app_state.palette[291].green, 0);
  // set_default_params leaves the iterations alone, so this value has to come from another step of
  // the start-up.
  EXPECT_EQ(app_state.params.iterations, 256);
}

TEST_F(MainSequenceTest, EachRunStartsFromZeroedRecords) {
  // Leftovers of an earlier run in the same process; start-up itself never
  // writes these, so only the reset at the entry clears them.
  start("default");
  // The leftovers are written after start(), which resets the records too and would wipe them.
  display_info.channels_assigned = 1;
  // Index 7 is the last digit of "torban00.tga", so the stale name reads torban05.tga.
  snapshot_name[7] = '5';
  EXPECT_EQ(::run_program(), 3) << "the intro waits for a key the test does not give";
  EXPECT_EQ(display_info.channels_assigned, 0);
  EXPECT_STREQ(snapshot_name, "torban00.tga");
  EXPECT_EQ(app_state.thumbnails_available, 1);
}

TEST(FatalVideoError, MessagesByCode) {
  const struct {
    int16_t code;
    const char* message;
  } cases[] = {{1, "\nVESA BIOS not detected.\n"},
               {2, "\nUnable to set VESA modes 112H and 101H.\n"},
               {0, ""},
               {3, ""}};
  for (const auto& c : cases) {
    // A new machine for each code keeps one case's output out of the next.
    pc::Machine m;
    pc::install_machine(&m);
    // Stays -1 if the call returns instead of ending the program.
    int status = -1;
    try {
      fatal_video_error(c.code);
    } catch (const pc::ProgramExit& e) {
      status = e.status;
    }
    EXPECT_EQ(status, 1) << c.code;
    EXPECT_EQ(m.stdout_text(), c.message) << c.code;
    // The installed pointer refers to the local m, so it has to be cleared before m is destroyed.
    pc::install_machine(nullptr);
  }
}

TEST_F(MainSequenceTest, QuitReturnsToTheTextScreenWithStatusZero) {
  start("default");
  // These three steps reach the picture mode without run_program, so no intro and no keys are
  // needed.
  ASSERT_EQ(probe_vbe(), 1);
  select_display_mode(0x112);
  ASSERT_EQ(set_display_mode(0x112), 0);
  int status = -1;
  try {
    quit_program();
  } catch (const pc::ProgramExit& e) {
    status = e.status;
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(machine->video_mode(), 3);
  EXPECT_TRUE(machine->text().cursor_visible());
  EXPECT_EQ(machine->stdout_text(), "");
}

TEST(SetDefaultParams, WritesTheDefaultViewAndLeavesIterations) {
  // Each value differs from its default, so a field left unwritten would show; 777 marks the one
  // that must stay.
  app_state.params = FractalParams{-3, -2, -1, 1, 0.9, 0.1, 777};
  set_default_params();
  EXPECT_EQ(app_state.params.xmin, 0.0);
  EXPECT_EQ(app_state.params.xmax, 6.0);
  EXPECT_EQ(app_state.params.ymin, 0.0);
  EXPECT_EQ(app_state.params.ymax, 4.5);
  EXPECT_EQ(app_state.params.h, 0.5);
  EXPECT_EQ(app_state.params.p, 0.5);
  EXPECT_EQ(app_state.params.iterations, 777);
}

TEST(ResetProgramState, EveryRecordIsAsAtProgramStart) {
  app_state.scheme = SCHEME_HSV;
  app_state.thumbnails_available = 1;
  app_state.palette[5] = PaletteEntry{1, 2, 3};
  app_state.rom_font = pc::FarPtr{0xC000, 0x1000};
  display_info.vbe_mode = 0x112;
  // The array elements picked here and below lie well past the start, so a reset of the first few
  // entries would not pass.
  display_info.row_offset[700] = 99;
  display_info.channels_assigned = 1;
  dither_rows.rows[2][1][801] = -7;
  save_status = SAVE_WRITE_FAILED;
  snapshot_name[7] = '9';
  row_bytes = 1920;

  reset_program_state();

  const AppState zero_app{};
  // The comparison is by bytes, so even a negative zero would count as a difference.
  EXPECT_EQ(std::memcmp(&app_state.params, &zero_app.params, sizeof zero_app.params), 0);
  EXPECT_EQ(app_state.scheme, 0);
  EXPECT_EQ(app_state.thumbnails_available, 0);
  EXPECT_EQ(app_state.thumbnails, nullptr);
  EXPECT_EQ(app_state.palette[5].red, 0);
  EXPECT_EQ(app_state.rom_font.segment, 0);
  EXPECT_EQ(display_info.vbe_mode, 0);
  EXPECT_EQ(display_info.row_offset[700], 0);
  EXPECT_EQ(display_info.channels_assigned, 0);
  EXPECT_EQ(dither_rows.rows[2][1][801], 0);
  EXPECT_EQ(save_status, SAVE_UNDECIDED);
  // This record does not go back to zeros but to the first name of the series.
  EXPECT_STREQ(snapshot_name, "torban00.tga");
  EXPECT_EQ(row_bytes, 0);
}

}  // namespace
