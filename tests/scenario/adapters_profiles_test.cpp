// The program on the emulated cards it must cope with: no VBE, no usable
// mode, 256 colours only, a 112h that cannot be entered, other byte orders,
// other banking; and without memory for the thumbnails.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graphics_scenarios.hpp"
#include "scenario_support.hpp"

namespace {

using namespace graphics_scenarios;
using scenario::Picture;
using scenario::RunResult;

TEST(VideoFailures, NoVbeEndsWithTheFirstMessageBeforeAnyScreenChange) {
  const RunResult run = scenario::run_headless("x", {"--adapter=no-vbe"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "\nVESA BIOS not detected.\n");
  EXPECT_TRUE(events_named(run, "mode").empty());
  EXPECT_EQ(run.screens(), 0);
  EXPECT_EQ(events_named(run, "exit"), std::vector<std::string>{"exit 1"});
  EXPECT_TRUE(run.files().empty());
}

TEST(VideoFailures, NoUsableModeEndsWithTheSecondMessageAfterTheThumbnails) {
  // The key, waiting from the start, stops the first thumbnail; reading it
  // records the loading box, its countdown still at 8.
  const RunResult run = scenario::run_headless("x", {"--adapter=no-modes"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "\nUnable to set VESA modes 112H and 101H.\n");
  EXPECT_TRUE(events_named(run, "mode").empty()) << "no graphics mode was entered";
  ASSERT_EQ(run.screens(), 1);
  std::string top = " \u2554", bottom = " \u255A";
  for (int i = 0; i < 36; ++i) {
    top += "\u2550";
    bottom += "\u2550";
  }
  top += "\u2557 ";
  bottom += "\u255D ";
  EXPECT_EQ(run.screen_row(1, 12).substr(19), top + std::string(21, ' '));
  EXPECT_EQ(run.screen_row(1, 13).substr(19),
            " \u2551 Loading . . . please be patient: 8 \u2551 " + std::string(21, ' '));
  EXPECT_EQ(run.screen_row(1, 14).substr(19), bottom + std::string(21, ' '));
  // Light magenta on red; "Loading" blinking yellow, the countdown yellow.
  const std::string attributes = run.screen_attributes(1, 13);
  EXPECT_EQ(attributes.substr(2 * 19, 6), "4D4D4D");
  EXPECT_EQ(attributes.substr(2 * 22, 14), "CECECECECECECE");
  EXPECT_EQ(attributes.substr(2 * 55, 2), "4E");
  EXPECT_EQ(attributes.substr(2 * 58, 4), "4D07");
  // The countdown ran to its end, then the quarter-second pause.
  const std::vector<std::string> lines = run.event_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "250 exit 1");
}

TEST(NoThumbnailMemory, NoLoadingBoxAndEscEndsWithoutTheFarewell) {
  const RunResult run = scenario::run_headless(kLeaveIntro + "<Esc>", {"--fault=alloc-thumbnails"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = run.event_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "0 mode 112") << "the intro comes at once, without the 250 ms pause";
  EXPECT_EQ(events_named(run, "mode"), (std::vector<std::string>{"mode 112", "mode 3", "mode 3"}))
      << "intro, form, quit: no 101h farewell";
  EXPECT_EQ(run.screens(), 2);
  EXPECT_EQ(lines.back().substr(lines.back().find(' ')), " exit 0");
}

// ---- only 256 colours ------------------------------------------------------------------

// The intro, the form and the menu on a card without a usable mode 112h.
const std::string kToTheMenu = kLeaveIntro + kAcceptForm + "b" + kAfterMenu256 + "x" +
                               "<wait:100>x" + "<Esc><poll:1>x";

// Greys of the greyscale DAC: each level and its two faint tints.
bool near_grey(const Rgb& c) {
  const int hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
  return hi - lo <= 5;
}

class OnlyTwoFiftySix : public ::testing::TestWithParam<const char*> {};

TEST_P(OnlyTwoFiftySix, IntroInGreysAndNoTrueColourInTheMenu) {
  const RunResult run =
      scenario::run_headless(kToTheMenu, {std::string("--adapter=") + GetParam()});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> modes = events_named(run, "mode");
  ASSERT_FALSE(modes.empty());
  EXPECT_EQ(modes.front(), "mode 101");
  EXPECT_EQ(std::count(modes.begin(), modes.end(), "mode 112"), 0);

  const Picture intro = run.screen(1);
  ASSERT_EQ(intro.width, 640);
  int lit = 0, levels_seen = 0;
  std::vector<bool> level(256, false);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const Rgb c = at(intro, x, y);
      ASSERT_TRUE(near_grey(c)) << x << "," << y << " is " << c;
      if (!(c == Rgb{0, 0, 0})) ++lit;
      if (!level[c.g]) {
        level[c.g] = true;
        ++levels_seen;
      }
    }
  }
  EXPECT_GT(levels_seen, 30) << "border, texts and picture in many greys";
  // The border and the picture are there, the title in the grey of pink.
  EXPECT_FALSE(at(intro, 111, 39) == (Rgb{0, 0, 0}));
  EXPECT_FALSE(at(intro, 300, 250) == (Rgb{0, 0, 0}));

  const std::string menu = run.screen_text(1 + kFormReads + 1);
  EXPECT_NE(menu.find("d: standard HSV scheme"), std::string::npos) << menu;
  EXPECT_EQ(menu.find("e: 24-bit true-color"), std::string::npos) << menu;
  EXPECT_EQ(menu.find("e:"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Adapters, OnlyTwoFiftySix, ::testing::Values("vga256", "broken-112h"),
                         [](const auto& info) {
                           std::string n = info.param;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

TEST(OnlyTwoFiftySix, CardThatCannotEnter112hRunsLikeOneWithout) {
  const RunResult vga256 = scenario::run_headless(kToTheMenu, {"--adapter=vga256"});
  const RunResult broken = scenario::run_headless(kToTheMenu, {"--adapter=broken-112h"});
  ASSERT_EQ(vga256.status, 0);
  ASSERT_EQ(broken.status, 0);
  EXPECT_EQ(vga256.digest(), broken.digest());
  EXPECT_TRUE(scenario::matches_golden(
      vga256.digest(), scenario::source_path("tests/scenario/golden/only_256_colours.txt")));
}

// ---- byte orders and banking -------------------------------------------------------------

// One true-colour picture, saved, on each card; answered with the labels of
// the squares that look blue and green.
struct Card {
  const char* profile;
  const char* answers;  // the two labels, then the key that leaves
};

RunResult true_colour_run(const Card& card) {
  return scenario::run_headless(kLeaveIntro + kAcceptForm + "e" + card.answers + kAfterTrueColour +
                                    "<Tab><wait:100>x<wait:100>x<wait:100>x" + "<Esc><poll:1>x",
                                {std::string("--adapter=") + card.profile});
}

const RunResult& default_card() {
  static const RunResult run = true_colour_run({"default", "01x"});
  return run;
}

class TrueColourCards : public ::testing::TestWithParam<Card> {};

TEST_P(TrueColourCards, PictureAndSnapshotAreTheSameAsOnTheDefaultCard) {
  const RunResult run = true_colour_run(GetParam());
  ASSERT_EQ(run.status, 0) << run.err;
  const RunResult& ref = default_card();
  ASSERT_EQ(ref.status, 0) << ref.err;
  constexpr int kChannels = 1 + kFormReads + 2;  // 11
  constexpr int kPicture = kChannels + 3;        // 14
  EXPECT_TRUE(run.screen(kPicture).rgb == ref.screen(kPicture).rgb) << "the picture as shown";
  EXPECT_TRUE(run.file("torban00.tga") == ref.file("torban00.tga")) << "the snapshot";
  EXPECT_TRUE(run.screen(1).rgb == ref.screen(1).rgb) << "the intro";
  EXPECT_EQ(run.screen_text(kPicture + 2), ref.screen_text(kPicture + 2)) << "the status box";

  // The channel screen looks the same but for the labels, which name the
  // byte each square lights.
  const Picture mine = run.screen(kChannels), theirs = ref.screen(kChannels);
  const bool reversed = std::string(GetParam().answers).substr(0, 2) == "21";
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const bool in_label = y >= 192 && y < 208 && ((x >= 123 && x < 147) || (x >= 493 && x < 517));
      if (in_label && reversed) continue;
      ASSERT_EQ(at(mine, x, y), at(theirs, x, y)) << x << "," << y;
    }
  }
  if (reversed) {
    EXPECT_FALSE(mine.rgb == theirs.rgb) << "labels 2, 1, 0";
  }
}

INSTANTIATE_TEST_SUITE_P(Adapters, TrueColourCards,
                         ::testing::Values(Card{"bgr", "21x"}, Card{"no-positions", "01x"},
                                           Card{"no-positions-red-first", "21x"},
                                           Card{"gran4k", "01x"}, Card{"win4k", "01x"}),
                         [](const auto& info) {
                           std::string n = info.param.profile;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

TEST(ChannelScreen, RepeatedAnswerOnlyBeepsAndTheSummaryShowsTheOffsets) {
  // 2, then 2 again (a beep), then 0: blue 2, green 0, red 1.
  const RunResult run = scenario::run_headless(kLeaveIntro + kAcceptForm + "e" + "2<Esc>20x" +
                                               kAfterTrueColour + "x" + "x" + "<Esc><poll:1>x");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> tones = events_named(run, "tone");
  EXPECT_EQ(count_of(tones, "tone 40"), 2) << "Esc and the second 2";
  // Each beep lasts half a second.
  const std::vector<std::string> lines = run.event_lines();
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].find(" tone 40") == std::string::npos) continue;
    ASSERT_NE(lines[i + 1].find(" silence"), std::string::npos);
    EXPECT_EQ(std::stol(lines[i + 1]) - std::stol(lines[i]), 500);
  }
  // Key reads: 11 the screen, 12 after '2', 13 after Esc, 14 after the
  // second '2', 15 after '0', 16 the picture, 17 the summary. The wrong keys
  // change nothing on the screen.
  EXPECT_TRUE(run.screen(13).rgb == run.screen(12).rgb);
  EXPECT_TRUE(run.screen(14).rgb == run.screen(12).rgb);
  EXPECT_FALSE(run.screen(15).rgb == run.screen(14).rgb);
  const std::string summary = run.screen_text(17);
  EXPECT_NE(summary.find("blue index ====>  2"), std::string::npos) << summary;
  EXPECT_NE(summary.find("green index ===>  0"), std::string::npos);
  EXPECT_NE(summary.find("red index =====>  1"), std::string::npos);
}

}  // namespace
