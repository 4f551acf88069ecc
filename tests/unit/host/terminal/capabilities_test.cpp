#include "host/terminal/capabilities.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using host::parse_probe_answers;

// What xterm -ti vt340 answered (recorded): the 24-bit colour read back in
// the colon form, graphics attributes, DA1 listing 4 (sixel); no answer to
// the kitty query or CSI 16 t.
const std::string kXtermAnswer =
    "\x1bP1$r0;48:2::1:2:3m\x1b\\\x1b[?1;0;256S\x1b[?63;1;2;4;6;9;15;16;22;28c";

TEST(TerminalProbe, XtermVt340AnswersSixelAndTruecolor) {
  const auto a = parse_probe_answers(kXtermAnswer);
  EXPECT_TRUE(a.device_attributes);
  EXPECT_TRUE(a.sixel);
  EXPECT_TRUE(a.truecolor);
  EXPECT_FALSE(a.kitty);
  EXPECT_EQ(a.cell_width, 0);
  EXPECT_EQ(a.other, "");
}

TEST(TerminalProbe, KittyAnswersItsGraphicsQueryAndCellSize) {
  const auto a = parse_probe_answers("\x1b_Gi=31;OK\x1b\\\x1b[6;20;10t\x1b[?62;c");
  EXPECT_TRUE(a.kitty);
  EXPECT_FALSE(a.sixel);
  EXPECT_EQ(a.cell_width, 10);
  EXPECT_EQ(a.cell_height, 20);
  EXPECT_TRUE(a.device_attributes);
}

TEST(TerminalProbe, RefusalsAndOtherTerminalsCountForNothing) {
  // An error for the query, another image's answer, a colour not set, a DA1
  // whose class is 4 but that lists no sixel.
  const auto a = parse_probe_answers(
      "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b_Gi=7;OK\x1b\\\x1bP1$r0m\x1b\\\x1b[?4;6c");
  EXPECT_FALSE(a.kitty);
  EXPECT_FALSE(a.truecolor);
  EXPECT_FALSE(a.sixel);
  EXPECT_TRUE(a.device_attributes);
}

TEST(TerminalProbe, KeysTypedMeanwhileAreKeptInOrder) {
  const auto a = parse_probe_answers("x\x1b[A\x1bP1$r0m\x1b\\y\x1b[?62;4c\r");
  EXPECT_EQ(a.other, "x\x1b[Ay\r");
  EXPECT_TRUE(a.sixel);
}

TEST(TerminalProbe, UnfinishedAnswersWait) {
  const std::string full = kXtermAnswer;
  for (std::size_t cut = 0; cut < full.size(); ++cut) {
    const auto a = parse_probe_answers(full.substr(0, cut));
    EXPECT_FALSE(a.device_attributes) << cut;
    EXPECT_EQ(a.other.find('\x1b'), std::string::npos) << cut;
  }
}

TEST(TerminalProbe, QueriesAskOnlyWhatMatters) {
  host::ProbeRequest none;
  EXPECT_EQ(host::probe_queries(none), "\x1b[0m\x1b[c");
  host::ProbeRequest all{true, true, true};
  const std::string q = host::probe_queries(all);
  EXPECT_NE(q.find("\x1b_Gi=31,"), std::string::npos);
  EXPECT_NE(q.find("\x1b[16t"), std::string::npos);
  EXPECT_NE(q.find("\x1bP$qm\x1b\\"), std::string::npos);
  // The device attributes last: their answer ends the wait.
  EXPECT_EQ(q.substr(q.size() - 3), "\x1b[c");
}

TEST(TerminalProbe, PlainConsolesAreNotAsked) {
  for (const char* term : {"linux", "dumb", "", "vt100"})
    EXPECT_TRUE(host::terminal_is_plain_console(term)) << term;
  EXPECT_TRUE(host::terminal_is_plain_console(nullptr));
  for (const char* term : {"xterm", "xterm-kitty", "foot", "tmux-256color"})
    EXPECT_FALSE(host::terminal_is_plain_console(term)) << term;
}

}  // namespace
