// Whole sessions through the real binary: start-up, the main loop's passes in
// true colour and in 256 colours, a snapshot, and the farewell on Esc.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics_scenarios.hpp"
#include "scenario_support.hpp"

namespace {

using namespace graphics_scenarios;
using scenario::Picture;
using scenario::RunResult;

// Screens (key reads) of the happy path, in order.
constexpr int kIntro = 1;
constexpr int kFirstForm = 2;
constexpr int kConfirm = kFirstForm + kFormReads - 1;  // 9
constexpr int kMenu = 10;
constexpr int kChannels = 11;  // 11, 12, 13
constexpr int kPicture = 14;   // answered with Tab
constexpr int kSaved = 15;     // the picture with its progress strip, after the save chord
constexpr int kStatusBox = 16;
constexpr int kSummary = 17;
constexpr int kSecondForm = 18;
constexpr int kSecondMenu = 26;
constexpr int kDitheredPicture = 27;
constexpr int kSecondSummary = 28;
constexpr int kLastForm = 29;  // Esc in its first field
constexpr int kFarewell = 30;

const std::string kHappyPath = kLeaveIntro + kAcceptForm + "e" + "01x" + kAfterTrueColour +
                               "<Tab>" + "<wait:100>x" + "<wait:100>x" + "<wait:100>x" +
                               kAcceptForm + "c" + kAfterMenu256 + "x" + "<wait:100>x" + "<Esc>" +
                               "<poll:1>x";

const RunResult& happy_path() {
  static const RunResult run = scenario::run_headless(kHappyPath);
  return run;
}

// The file's pixel data (blue, green, red, top row first) as RGB rows.
std::vector<uint8_t> tga_pixels_as_rgb(const std::string& file) {
  std::vector<uint8_t> rgb;
  for (std::size_t i = 18; i + 2 < file.size(); i += 3) {
    rgb.push_back(uint8_t(file[i + 2]));
    rgb.push_back(uint8_t(file[i + 1]));
    rgb.push_back(uint8_t(file[i]));
  }
  return rgb;
}

TEST(HappyPath, MatchesTheReviewedRecord) {
  const RunResult& run = happy_path();
  ASSERT_EQ(run.status, 0) << run.err;
  std::string record = run.digest();
  for (const std::string& name : run.files()) {
    const std::string bytes = run.file(name);
    record += "file " + name + " " + std::to_string(bytes.size()) + " " +
              scenario::hash_hex(bytes.data(), bytes.size()) + "\n";
  }
  EXPECT_TRUE(scenario::matches_golden(
      record, scenario::source_path("tests/scenario/golden/happy_path.txt")));
}

TEST(HappyPath, TextScreensMatchTheReviewedText) {
  // The complete form, the menu, the status box and both summaries, each as
  // recorded: characters, then attributes.
  const RunResult& run = happy_path();
  std::string record;
  for (int n : {kConfirm, kMenu, kStatusBox, kSummary, kSecondSummary}) {
    record += "== screen " + RunResult::screen_name(n) + " ==\n" + run.screen_text(n);
  }
  EXPECT_TRUE(scenario::matches_golden(
      record, scenario::source_path("tests/scenario/golden/happy_path_screens.txt")));
}

TEST(HappyPath, EndsWithStatusZeroAfterEveryKey) {
  const RunResult& run = happy_path();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.screens(), kFarewell);
  ASSERT_FALSE(run.event_lines().empty());
  EXPECT_EQ(events_named(run, "exit"), std::vector<std::string>{"exit 0"});
}

TEST(HappyPath, ModesFollowTheScreens) {
  // Intro in 112h; form and menu in text; channel screen and picture in
  // 112h; after the save the status box, the summary and the next form in
  // text; the dithered picture in 101h; the farewell in 101h; text on quit.
  const std::vector<std::string> modes = events_named(happy_path(), "mode");
  const std::vector<std::string> want = {
      "mode 112",                                  // intro
      "mode 3",   "mode 3",                        // form, menu
      "mode 112", "mode 112",                      // channels, picture
      "mode 3",   "mode 3",   "mode 3", "mode 3",  // status, summary, form, menu
      "mode 101", "mode 3",   "mode 3",            // picture c, summary, form
      "mode 101", "mode 3"};                       // farewell, quit
  EXPECT_EQ(modes, want);
}

TEST(HappyPath, ChordsAndTheSaveChordSound) {
  const std::vector<std::string> tones = events_named(happy_path(), "tone");
  const std::vector<std::string> picture = {"tone 220", "tone 272", "tone 324", "tone 440"};
  const std::vector<std::string> saved = {"tone 220", "tone 277", "tone 329", "tone 440"};
  std::vector<std::string> want;
  want.insert(want.end(), picture.begin(), picture.end());
  want.insert(want.end(), saved.begin(), saved.end());
  want.insert(want.end(), picture.begin(), picture.end());
  EXPECT_EQ(tones, want) << "no error beep anywhere on the happy path";
  EXPECT_EQ(events_named(happy_path(), "silence").size(), 3u);
}

TEST(HappyPath, FirstFormOffersTheStartUpDefaultsNotTheIntroView) {
  const std::string form = happy_path().screen_text(kConfirm);
  for (const char* line : {"xmin =========================> 0.000000000000000 [default]",
                           "xmax =========================> 6.000000000000000 [default]",
                           "ymin =========================> 0.000000000000000 [default]",
                           "ymax =========================> 4.500000000000000 [default]",
                           "(0.0 < h < 1.0) ==============> 0.500000000000000 [default]",
                           "(0.0 < p < 1.0) ==============> 0.500000000000000 [default]",
                           "iterations ===================> 256.000000000000000 [default]"}) {
    EXPECT_NE(form.find(line), std::string::npos) << line;
  }
  EXPECT_TRUE(happy_path().has_screen_text(kFirstForm));
}

TEST(HappyPath, MenuOffersTrueColour) {
  EXPECT_NE(happy_path().screen_text(kMenu).find("e: 24-bit true-color"), std::string::npos);
}

TEST(HappyPath, ChannelScreenShowsTheThreeTestSquares) {
  const RunResult& run = happy_path();
  const Picture shot = run.screen(kChannels);
  ASSERT_EQ(shot.width, 640);
  ASSERT_EQ(shot.height, 480);
  EXPECT_FALSE(run.has_screen_text(kChannels));
  EXPECT_EQ(at(shot, 100, 170), (Rgb{0, 0, 255}));
  EXPECT_EQ(at(shot, 300, 230), (Rgb{0, 255, 0}));
  EXPECT_EQ(at(shot, 520, 160), (Rgb{255, 0, 0}));
  EXPECT_EQ(at(shot, 85, 150), (Rgb{255, 255, 255})) << "outermost frame outline";
  EXPECT_EQ(at(shot, 92, 157), (Rgb{143, 143, 143})) << "innermost frame outline";
  // The echo of the first answer appears only after it was given.
  const Picture before = run.screen(kChannels), after = run.screen(kChannels + 1);
  bool echo_before = false, echo_after = false;
  for (int y = 320; y < 336; ++y) {
    for (int x = 293; x < 301; ++x) {
      echo_before |= at(before, x, y) == Rgb{255, 255, 255};
      echo_after |= at(after, x, y) == Rgb{255, 255, 255};
    }
  }
  EXPECT_FALSE(echo_before);
  EXPECT_TRUE(echo_after);
}

TEST(HappyPath, SnapshotHoldsThePictureAsShown) {
  const RunResult& run = happy_path();
  EXPECT_EQ(run.files(), std::vector<std::string>{"torban00.tga"});
  const std::string file = run.file("torban00.tga");
  ASSERT_EQ(file.size(), 921618u);
  const unsigned char header[18] = {0, 0, 2, 0,    0, 0,    0, 0,    0,
                                    0, 0, 0, 0x80, 2, 0xE0, 1, 0x18, 0x20};
  EXPECT_EQ(std::memcmp(file.data(), header, 18), 0);
  const Picture shown = run.screen(kPicture);
  EXPECT_TRUE(tga_pixels_as_rgb(file) == shown.rgb) << "the file is the picture before the strip";
  EXPECT_FALSE(run.screen(kSaved).rgb == shown.rgb) << "the progress strip is on the screen";
  EXPECT_NE(run.screen_text(kStatusBox).find("Image saved as torban00.tga;"), std::string::npos);
}

TEST(HappyPath, SummaryShowsTheChannelAnswers) {
  const std::string summary = happy_path().screen_text(kSummary);
  EXPECT_NE(summary.find("blue index ====>  0"), std::string::npos) << summary;
  EXPECT_NE(summary.find("green index ===>  1"), std::string::npos);
  EXPECT_NE(summary.find("red index =====>  2"), std::string::npos);
}

TEST(HappyPath, SecondPassSkipsTheChannelScreenForScheme_c) {
  const RunResult& run = happy_path();
  EXPECT_TRUE(run.has_screen_text(kSecondMenu));
  EXPECT_FALSE(run.has_screen_text(kDitheredPicture));
  EXPECT_TRUE(run.has_screen_text(kSecondSummary)) << "straight from the picture to the summary";
  EXPECT_TRUE(run.has_screen_text(kSecondForm));
  EXPECT_TRUE(run.has_screen_text(kLastForm));
  const Picture shot = run.screen(kDitheredPicture);
  EXPECT_EQ(shot.width, 640);
  EXPECT_FALSE(shot.rgb == run.screen(kPicture).rgb);
}

TEST(HappyPath, FarewellShowsThumbnailOneFirst) {
  const RunResult& run = happy_path();
  InProcess oracle;
  const Picture shot = run.screen(kFarewell);
  EXPECT_EQ(thumbnail_mismatch(shot, oracle.thumbnail(kThumbnailP[1]), oracle), "");
}

// The key arrives at the Nth test for a key of the animation, one per frame.
struct FarewellFrame {
  int polls;
  int thumbnail;
};

class FarewellFrames : public ::testing::TestWithParam<FarewellFrame> {};

TEST_P(FarewellFrames, AnimationRunsForwardsAndBackwards) {
  const FarewellFrame f = GetParam();
  const RunResult run =
      scenario::run_headless(kLeaveIntro + "<Esc><poll:" + std::to_string(f.polls) + ">x");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.screens(), 3);
  InProcess oracle;
  EXPECT_EQ(thumbnail_mismatch(run.screen(3), oracle.thumbnail(kThumbnailP[f.thumbnail]), oracle),
            "")
      << "after " << f.polls << " frames";
}

INSTANTIATE_TEST_SUITE_P(Frames, FarewellFrames,
                         ::testing::Values(FarewellFrame{2, 2}, FarewellFrame{3, 3},
                                           FarewellFrame{4, 4}, FarewellFrame{5, 5},
                                           FarewellFrame{7, 7}, FarewellFrame{8, 6},
                                           FarewellFrame{14, 0}, FarewellFrame{15, 1}),
                         [](const auto& info) {
                           return "after_" + std::to_string(info.param.polls);
                         });

TEST(Farewell, ThumbnailSevenIsHeldLongerThanTheOthers) {
  // Virtual time of the run: each frame waits for a retrace and 75 ms,
  // thumbnail 7 another 600 ms.
  auto end_ms = [](int polls) {
    const RunResult run =
        scenario::run_headless(kLeaveIntro + "<Esc><poll:" + std::to_string(polls) + ">x");
    const std::vector<std::string> lines = run.event_lines();
    return std::stol(lines.back());
  };
  const long six = end_ms(6), seven = end_ms(7), eight = end_ms(8);
  EXPECT_GE(seven - six, 675);
  EXPECT_LE(seven - six, 675 + 34);
  EXPECT_GE(eight - seven, 75);
  EXPECT_LE(eight - seven, 75 + 34);
}

TEST(Farewell, TextsAndFrameShowQuantizedColoursOfTheirGreyValues) {
  const Picture shot = happy_path().screen(kFarewell);
  InProcess oracle;
  // Grey values 89 and 59 shown through the quantized palette: entries 291
  // (0, 255, 220) and 193 (0, 192, 255) at 6-bit precision, not grey.
  EXPECT_EQ(oracle.entry(291).red, 0);
  EXPECT_EQ(oracle.entry(291).green, 255);
  EXPECT_EQ(oracle.entry(291).blue, 220);
  EXPECT_EQ(oracle.entry(193).green, 192);
  const Rgb light = oracle.quantized_colour(89), dark = oracle.quantized_colour(59);
  EXPECT_EQ(light, (Rgb{0, 255, 223}));
  EXPECT_EQ(dark, (Rgb{0, 194, 255}));  // 48 * 255 / 63 = 194.3

  const struct {
    int x, y, characters;
    Rgb colour;
  } lines[] = {
      {256, 100, 16, light}, {240, 120, 20, light}, {212, 340, 27, dark}, {200, 360, 30, dark}};
  for (const auto& l : lines) {
    int lit = 0;
    for (int y = l.y; y < l.y + 16; ++y) {
      for (int x = l.x; x < l.x + 8 * l.characters; ++x) {
        const Rgb c = at(shot, x, y);
        if (c == l.colour) {
          ++lit;
        } else {
          ASSERT_EQ(c, (Rgb{0, 0, 0})) << x << "," << y;
        }
      }
    }
    EXPECT_GT(lit, 8 * l.characters) << "line at y " << l.y;
  }
  for (int x = 276; x <= 364; x += 8) {
    EXPECT_EQ(at(shot, x, 205), light) << x;
    EXPECT_EQ(at(shot, x, 274), light) << x;
  }
  for (int y = 205; y <= 274; y += 7) {
    EXPECT_EQ(at(shot, 276, y), light) << y;
    EXPECT_EQ(at(shot, 364, y), light) << y;
  }
}

// ---- the main loop's other paths -----------------------------------------------------

TEST(MainLoop, TrueColourTwiceAsksForTheChannelsEachTimeAndKeepsTheLastValues) {
  // Pass 1 changes xmax to 5, answers 2, 0 and saves the picture; pass 2
  // accepts the form as it stands and answers 0, 1.
  const std::string pass1 = "<Enter>5<Enter><Enter><Enter><Enter><Enter><Enter>y";
  const RunResult run = scenario::run_headless(
      kLeaveIntro + pass1 + "e" + "20x" + kAfterTrueColour + "<Tab><wait:100>x<wait:100>x" +
      "<wait:100>x" + kAcceptForm + "e" + "01x" + kAfterTrueColour + "x" + "x" + "<Esc><poll:1>x");
  ASSERT_EQ(run.status, 0) << run.err;
  // 1 intro, 2-10 form (with the '5'), 11 menu, 12-14 channels, 15 picture,
  // 16 after the save, 17 status box, 18 summary; 19-26 form, 27 menu, 28-30
  // channels, 31 picture, 32 summary, 33 form, 34 farewell.
  ASSERT_EQ(run.screens(), 34);
  const std::string form2 = run.screen_text(26);
  EXPECT_NE(form2.find("xmax =========================> 5.000000000000000 [default]"),
            std::string::npos)
      << form2;
  EXPECT_FALSE(run.has_screen_text(28)) << "the channel screen again";
  // Its squares light the mode's own bytes again, not the first answers.
  EXPECT_TRUE(run.screen(28).rgb == run.screen(12).rgb);
  const std::string summary1 = run.screen_text(18), summary2 = run.screen_text(32);
  EXPECT_NE(summary1.find("blue index ====>  2"), std::string::npos) << summary1;
  EXPECT_NE(summary1.find("green index ===>  0"), std::string::npos);
  EXPECT_NE(summary1.find("red index =====>  1"), std::string::npos);
  EXPECT_NE(summary2.find("blue index ====>  0"), std::string::npos) << summary2;
  EXPECT_NE(summary2.find("xmax ==========>  5.00000000000000"), std::string::npos);

  // Answers 2, 0 on a card with blue in byte 0: the program's blue lands in
  // byte 2 (shown red), green in byte 0 (shown blue), red in byte 1 (shown
  // green). The same view drawn with the usual answers, permuted alike.
  const Picture swapped = run.screen(15), usual = run.screen(31);
  ASSERT_EQ(swapped.rgb.size(), usual.rgb.size());
  for (std::size_t i = 0; i < usual.rgb.size(); i += 3) {
    const uint8_t r = usual.rgb[i], g = usual.rgb[i + 1], b = usual.rgb[i + 2];
    ASSERT_EQ(swapped.rgb[i], b) << i / 3;
    ASSERT_EQ(swapped.rgb[i + 1], r) << i / 3;
    ASSERT_EQ(swapped.rgb[i + 2], g) << i / 3;
  }
  // The snapshot holds the colours as the card showed them.
  EXPECT_TRUE(tga_pixels_as_rgb(run.file("torban00.tga")) == swapped.rgb);
}

TEST(MainLoop, KeyDuringAPictureFinishesTheRowSoundsTheChordAndWaitsForAnother) {
  // The key arrives at the 50th row's test: rows 479 up to 430 are drawn.
  const RunResult run = scenario::run_headless(kLeaveIntro + kAcceptForm + "e" + "01x" +
                                               "<poll:50>k" + "<wait:100>z" + "x" +
                                               "<Esc><poll:1>x");
  ASSERT_EQ(run.status, 0) << run.err;
  // 14: the renderer reads the key that stopped it; 15: the answer.
  const Picture stopped = run.screen(14);
  auto row_lit = [&](int y) {
    int n = 0;
    for (int x = 0; x < 640; ++x) n += !(at(stopped, x, y) == Rgb{0, 0, 0});
    return n;
  };
  EXPECT_GT(row_lit(479), 0);
  EXPECT_GT(row_lit(430), 0);
  EXPECT_EQ(row_lit(429), 0);
  EXPECT_EQ(row_lit(0), 0);
  EXPECT_TRUE(run.screen(15).rgb == stopped.rgb);
  EXPECT_TRUE(run.has_screen_text(16)) << "the answer z leads to the summary";

  // After the picture's mode (the third 112h: intro, channels, picture) the
  // chord sounds before the stopping key is read; then the answer.
  std::vector<std::string> after_picture;
  int modes_112 = 0;
  for (const std::string& line : run.event_lines()) {
    const std::string event = line.substr(line.find(' ') + 1);
    if (event == "mode 112") {
      ++modes_112;
    } else if (modes_112 == 3 && event.rfind("screen", 0) != 0) {
      after_picture.push_back(event);
    }
    if (after_picture.size() == 7) break;
  }
  const std::vector<std::string> want = {"tone 220", "tone 272", "tone 324", "tone 440",
                                         "silence",  "key 107",  "key 122"};
  EXPECT_EQ(after_picture, want);
}

}  // namespace
