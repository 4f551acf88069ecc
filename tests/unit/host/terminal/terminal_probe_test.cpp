// What the terminal host decides to use from the options, the environment and
// the terminal's answers.
#include "host/terminal/terminal_probe.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using host::ColorDepth;
using host::GraphicsKind;
using host::TerminalColors;
using host::TerminalGraphics;

// One row: the option values, the environment and window size, the raw answers, then the three
// expected results. A null colorterm means the variable is not set, and a cell_width of 0 that the
// window size did not tell the cells.
struct LookCase {
  const char* what;
  TerminalColors colors;
  TerminalGraphics graphics;
  const char* colorterm;
  const char* term;
  int cell_width;  // from the window size
  std::string answers;
  ColorDepth depth;
  GraphicsKind kind;
  int decided_cell_width;
};

// Pins the order of precedence: a named option wins, and Auto falls back on the environment and
// the answers. The answers pass through the real parser, so a change in parse_probe_answers can
// fail this test too.
TEST(TerminalLook, OptionsThenEnvironmentThenAnswers) {
  // The cell report gives height before width, so 6;20;10 means cells 10 wide. No colour answer is
  // in it, which is why the kitty rows expect Ansi16 from TERM alone.
  const std::string kitty = "\x1b_Gi=31;OK\x1b\\\x1b[6;20;10t\x1b[?62;c";
  // The 4 after the class 63 lists sixel, but no cell size is told. Auto therefore picks sixel
  // only in rows whose window size supplies the cells.
  const std::string sixel_truecolor = "\x1bP1$r0;48:2::1:2:3m\x1b\\\x1b[?63;1;4c";
  const LookCase cases[] = {
      {"nothing answered: the environment's colours, blocks", TerminalColors::Auto,
       TerminalGraphics::Auto, nullptr, "xterm-256color", 0, "", ColorDepth::Palette256,
       GraphicsKind::Blocks, 0},
      {"COLORTERM says 24-bit", TerminalColors::Auto, TerminalGraphics::Auto, "truecolor", "xterm",
       0, "", ColorDepth::TrueColor, GraphicsKind::Blocks, 0},
      {"the colour read back as set", TerminalColors::Auto, TerminalGraphics::Auto, nullptr,
       "xterm", 8, sixel_truecolor, ColorDepth::TrueColor, GraphicsKind::Sixel, 8},
      {"sixel listed but the cell size unknown: blocks", TerminalColors::Auto,
       TerminalGraphics::Auto, nullptr, "xterm", 0, sixel_truecolor, ColorDepth::TrueColor,
       GraphicsKind::Blocks, 0},
      {"kitty answers and tells its cells", TerminalColors::Auto, TerminalGraphics::Auto, nullptr,
       "xterm-kitty", 0, kitty, ColorDepth::Ansi16, GraphicsKind::Kitty, 10},
      {"the window size's cells win over the answer", TerminalColors::Auto, TerminalGraphics::Auto,
       nullptr, "xterm-kitty", 9, kitty, ColorDepth::Ansi16, GraphicsKind::Kitty, 9},
      {"--colors and --terminal-graphics=blocks beat every answer", TerminalColors::Ansi16,
       TerminalGraphics::Blocks, "truecolor", "xterm", 8, sixel_truecolor, ColorDepth::Ansi16,
       GraphicsKind::Blocks, 8},
      {"sixel by name without a cell size: 8x16", TerminalColors::Palette256,
       TerminalGraphics::Sixel, nullptr, "xterm", 0, "", ColorDepth::Palette256,
       GraphicsKind::Sixel, 8},
  };
  for (const LookCase& c : cases) {
    host::HostOptions options;
    options.colors = c.colors;
    options.terminal_graphics = c.graphics;
    // The height follows the width, so the cell size is either wholly known or wholly unknown.
    const host::TerminalFacts facts{c.colorterm, c.term, c.cell_width, c.cell_width ? 16 : 0};
    const host::TerminalLook look =
        host::decide_terminal_look(options, facts, host::parse_probe_answers(c.answers));
    EXPECT_EQ(look.depth, c.depth) << c.what;
    EXPECT_EQ(look.graphics, c.kind) << c.what;
    // The width is checked even where blocks are chosen: it stays 0 when nobody told it. Only
    // sixel by name has to invent one, 8.
    EXPECT_EQ(look.cell_width, c.decided_cell_width) << c.what;
  }
}

// A query is sent only if its answer could still change the decision; what an option, the
// environment or the window size has settled is left out.
TEST(TerminalLook, OnlyWhatIsOpenIsAsked) {
  struct Case {
    const char* what;
    TerminalColors colors;
    TerminalGraphics graphics;
    const char* colorterm;
    const char* term;
    int cell_width;
    // The expected request; images is compared with the request's graphics flag. Sixel by name
    // expects no cell query even with the cells unknown, as the decision then falls back to 8x16.
    bool truecolor, images, cell_size;
  };
  const Case cases[] = {
      {"everything open", TerminalColors::Auto, TerminalGraphics::Auto, nullptr, "xterm", 0, true,
       true, true},
      {"the cells known from the window size", TerminalColors::Auto, TerminalGraphics::Auto,
       nullptr, "xterm", 8, true, true, false},
      {"24-bit from COLORTERM, blocks by name", TerminalColors::Auto, TerminalGraphics::Blocks,
       "24bit", "xterm", 0, false, false, false},
      {"sixel by name needs no graphics query", TerminalColors::Ansi16, TerminalGraphics::Sixel,
       nullptr, "xterm", 0, false, false, false},
      {"the linux console is never asked", TerminalColors::Auto, TerminalGraphics::Auto, nullptr,
       "linux", 0, false, false, false},
  };
  for (const Case& c : cases) {
    host::HostOptions options;
    options.colors = c.colors;
    options.terminal_graphics = c.graphics;
    const host::ProbeRequest r = host::terminal_queries(
        options, host::TerminalFacts{c.colorterm, c.term, c.cell_width, c.cell_width ? 16 : 0});
    EXPECT_EQ(r.truecolor, c.truecolor) << c.what;
    EXPECT_EQ(r.graphics, c.images) << c.what;
    EXPECT_EQ(r.cell_size, c.cell_size) << c.what;
  }
}

}  // namespace

namespace {

TEST(TerminalLook, SixelImagesNoWiderThanTheTerminalShows) {
  // The widest sixel image: as the terminal says (foot, WezTerm answer the
  // graphics attribute query), else xterm's default of 1000 pixels; kitty
  // has no such limit.
  const struct {
    // In the graphics attribute answer the 2 names the sixel size and the next number is the
    // status: 0 is followed by width and height, so 2;0;2400;1800 allows 2400 pixels, while status
    // 3 leaves the default of 1000.
    const char* answers;
    TerminalGraphics graphics;
    // 0 stands for no limit. The kitty row expects it although its answers also carry a sixel
    // width of 2400.
    int max_width;
  } cases[] = {
      {"\x1b[?2;0;2400;1800S\x1b[?63;4c", TerminalGraphics::Auto, 2400},
      {"\x1b[?63;4c", TerminalGraphics::Auto, 1000},
      {"\x1b[?2;3;0S\x1b[?63;4c", TerminalGraphics::Sixel, 1000},  // a refusal tells nothing
      {"\x1b_Gi=31;OK\x1b\\\x1b[?2;0;2400;1800S\x1b[?62;c", TerminalGraphics::Auto, 0},
  };
  for (const auto& c : cases) {
    host::HostOptions options;
    options.terminal_graphics = c.graphics;
    // The cell size is given so that Auto can settle on sixel; without it the choice would be
    // blocks.
    const host::TerminalFacts facts{nullptr, "xterm", 10, 20};
    const host::TerminalLook look =
        host::decide_terminal_look(options, facts, host::parse_probe_answers(c.answers));
    EXPECT_EQ(look.image_max_width, c.max_width) << c.answers;
  }
  host::HostOptions options;
  const host::TerminalFacts xterm{nullptr, "xterm", 10, 20};
  // The limit can only be learnt if it is asked for, so both steps are checked: the flag in the
  // request and the query in the bytes sent.
  EXPECT_TRUE(host::terminal_queries(options, xterm).sixel_size);
  EXPECT_NE(host::probe_queries(host::terminal_queries(options, xterm)).find("\x1b[?2;1S"),
            std::string::npos);
}

}  // namespace
