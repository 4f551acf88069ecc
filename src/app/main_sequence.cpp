// The program's process-wide state, its start-up, the main loop and the two
// ways out.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/console.hpp"
#include "app/main_sequence.hpp"
#include "app/state.hpp"
#include "export/tga.hpp"
#include "fractal/palette.hpp"
#include "fractal/renderer.hpp"
#include "pc/host.hpp"
#include "pc/machine.hpp"
#include "schemes/scheme_rules.hpp"
#include "schemes/schemes.hpp"
#include "screens/screens.hpp"
#include "sys/exit_status.hpp"
#include "video/display.hpp"

AppState app_state;  // static storage: zero at program start

void set_default_params() {
  // iterations is left alone: the intro has just set it to 256.
  app_state.params.xmin = 0.0;
  app_state.params.xmax = 6.0;
  app_state.params.ymin = 0.0;
  app_state.params.ymax = 4.5;
  app_state.params.h = 0.5;
  app_state.params.p = 0.5;
}

void fatal_video_error(int16_t code) {
  if (code == 1) {
    print_stdout("\nVESA BIOS not detected.\n");
  } else if (code == 2) {
    print_stdout("\nUnable to set VESA modes 112H and 101H.\n");
  }
  pc::dos_exit(exit_status::kFailure);
}

void quit_program() {
  set_display_mode(3);
  console_set_color(7);
  console_set_background(0);
  console_set_cursor(CURSOR_NORMAL);
  pc::dos_exit(exit_status::kSuccess);
}

void reset_program_state() {
  app_state = AppState{};
  display_info = DisplayInfo{};
  dither_rows = DitherRows{};
  save_status = SAVE_UNDECIDED;
  std::memcpy(snapshot_name, "torban00.tga", sizeof snapshot_name);
  row_bytes = 0;
  console_reset();
}

// Fetches the video BIOS's 8x16 character table (interrupt 10h, AX = 1130h,
// BH = 06h); the far pointer comes back in ES:BP.
static void fetch_rom_font() {
  pc::Regs regs;
  regs.ax = 0x1130;
  regs.bx = 0x0600;
  pc::int10(regs);
  app_state.rom_font = pc::FarPtr{regs.es, regs.bp};
}

void program_main() {
  if (probe_vbe() == 0) {
    fatal_video_error(1);
  }

  app_state.thumbnails =
      static_cast<uint8_t*>(pc::dos_alloc(kThumbnailStripBytes, pc::AllocSite::Thumbnails));
  if (app_state.thumbnails != nullptr) {
    app_state.thumbnails_available = 1;
    prepare_thumbnails();
  } else {
    app_state.thumbnails_available = 0;  // silently: no loading box, no farewell
  }

  select_display_mode(0x112);  // does not return when neither 112h nor 101h is usable
  fetch_rom_font();
  build_master_palette();
  intro_screen();
  set_default_params();

  for (;;) {
    parameter_form();
    scheme_menu();
    if (app_state.scheme == SCHEME_TRUECOLOR) {
      // The byte order is asked afresh before every true-colour picture.
      display_info.channels_assigned = 0;
      channel_assignment_screen();
    }
    set_display_mode(display_info.vbe_mode);  // a failure here is not reported
    // The DAC palette of the scheme just entered; true colour needs none.
    if (const SchemeRule* rule = scheme_rule(app_state.scheme)) {
      load_scheme_dac(*rule, app_state.palette);
    }
    app_state.intro_render = 0;
    app_state.thumbnail_render = 0;
    render_fractal();
  }
}

int run_program() {
  reset_program_state();
  try {
    program_main();
  } catch (const pc::ProgramExit& end) {
    if (!end.message.empty()) std::fputs(message_line("torbanix", end.message).c_str(), stderr);
    return end.status;
  }
}

int run_program_on(pc::Machine& machine, pc::Host& host) {
  machine.attach_host(&host);
  pc::install_machine(&machine);
  int status = exit_status::kSuccess;
  try {
    status = run_program();
  } catch (const pc::ProgramExit& end) {
    // run_program ends every run of the program itself; this is only for an
    // end the host raises around it.
    if (!end.message.empty()) std::fputs(message_line("torbanix", end.message).c_str(), stderr);
    status = end.status;
  }
  host.on_exit(machine, status);
  machine.attach_host(nullptr);
  pc::install_machine(nullptr);
  return status;
}
