// The true-colour channel-assignment screen.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/graphics_fixture.hpp"
#include "screens/screens.hpp"

namespace graphics_test {
namespace {

// Runs the channel screen against a simulated adapter with its keys queued beforehand, then looks
// at what it left behind. The answers are read from display_info, the drawing from video memory,
// and wrong keys from the tones the host recorded. run_screen queues the keys before calling the
// screen, which reads them until one leaves it. The parameterised suites repeat this for different
// key sequences and for adapters with different byte orders.
class ChannelScreenTest : public GraphicsScreenTest {
 protected:
  void run_screen(const std::string& profile, const std::string& keys) {
    start(profile);
    ASSERT_EQ(display_info.vbe_mode, 0x112);
    app_state.scheme = SCHEME_TRUECOLOR;
    // Cleared first, so that a 1 afterwards can only come from the screen.
    display_info.channels_assigned = 0;
    host.keys.assign(keys.begin(), keys.end());
    channel_assignment_screen();
  }
  // Counts only tones of 40, the one sounded for a wrong key.
  int beeps() const { return int(std::count(host.tones.begin(), host.tones.end(), 40u)); }
};

struct Answers {
  std::string keys;  // the two questions, then the key that leaves
  int blue, green, red;
  int beeps;
};

class ChannelAnswersTest : public ChannelScreenTest,
                           public ::testing::WithParamInterface<Answers> {};

TEST_P(ChannelAnswersTest, AnswersBecomeTheWriteOffsets) {
  const Answers& a = GetParam();
  run_screen("default", a.keys);
  // An empty queue shows that the screen did not leave early with keys still waiting.
  EXPECT_TRUE(host.keys.empty()) << "every key is read, the last one leaves";
  EXPECT_EQ(display_info.blue_out, a.blue);
  EXPECT_EQ(display_info.green_out, a.green);
  EXPECT_EQ(display_info.red_out, a.red);
  EXPECT_EQ(display_info.channels_assigned, 1);
  EXPECT_EQ(beeps(), a.beeps);
  // Entering the mode for the picture keeps the answers.
  ASSERT_EQ(set_display_mode(0x112), 0);
  // Had the mode switch put back the adapter's own order, the answers would be lost before the
  // picture is drawn.
  EXPECT_EQ(display_info.blue_out, a.blue);
  EXPECT_EQ(display_info.green_out, a.green);
  EXPECT_EQ(display_info.red_out, a.red);
}

// The first digit is blue, the second green, and red gets the one left over: 2 then 0 leaves 1. In
// the fifth entry x, Esc, the repeated 2 and the 3 each beep, which makes 4. The literals are
// split because a digit right after \x1b would be read as part of the escape. The last entry gives
// its length, 6, since its leading zero byte would otherwise end the string.
INSTANTIATE_TEST_SUITE_P(Table, ChannelAnswersTest,
                         ::testing::Values(Answers{"01 ", 0, 1, 2, 0}, Answers{"20 ", 2, 0, 1, 0},
                                           Answers{"12\r", 1, 2, 0, 0}, Answers{"10x", 1, 0, 2, 0},
                                           // Wrong keys only beep: letters, Esc, '3', and the first
                                           // answer again.
                                           Answers{"x\x1b"
                                                   "2"
                                                   "23"
                                                   "0 ",
                                                   2, 0, 1, 4},
                                           // A two-byte key is two wrong keys.
                                           Answers{std::string("\0"
                                                               "H"
                                                               "1"
                                                               "1"
                                                               "0"
                                                               "\r",
                                                               6),
                                                   1, 0, 2, 3}));

TEST_F(ChannelScreenTest, ScreenShowsQuestionsPromptAndEchoes) {
  run_screen("default", "20 ");
  // Questions and prompts are yellow and the echoed answers white, so the colour alone tells typed
  // text from printed text. An empty mismatch text means that the pixels agree.
  const Rgb yellow{255, 255, 128}, black{0, 0, 0}, white{255, 255, 255};
  EXPECT_EQ(text_mismatch("Select the color value assignments", 184, 50, yellow, black), "");
  EXPECT_EQ(text_mismatch("(any combination is legal)", 216, 70, yellow, black), "");
  EXPECT_EQ(text_mismatch("Which color would you like the program to consider as blue?", 85, 300,
                          yellow, black),
            "");
  EXPECT_EQ(text_mismatch("(press 0, 1 or 2) ===>", 109, 320, yellow, black), "");
  EXPECT_EQ(text_mismatch("2", 293, 320, white, black), "");
  EXPECT_EQ(text_mismatch("Which color would you like the program to consider as green?", 85, 360,
                          yellow, black),
            "");
  EXPECT_EQ(text_mismatch("(press 0 or 1) ======>", 109, 380, yellow, black), "");
  EXPECT_EQ(text_mismatch("0", 293, 380, white, black), "");
  EXPECT_EQ(text_mismatch("Press a key to continue:", 85, 420, yellow, black), "");
}

TEST_F(ChannelScreenTest, SecondPromptNamesTheTwoRemainingDigits) {
  const struct {
    const char* keys;
    const char* prompt;
  } cases[] = {{"01 ", "(press 1 or 2) ======>"},
               {"10 ", "(press 0 or 2) ======>"},
               {"20 ", "(press 0 or 1) ======>"}};
  for (const auto& c : cases) {
    run_screen("default", c.keys);
    EXPECT_EQ(text_mismatch(c.prompt, 109, 380, {255, 255, 128}, {0, 0, 0}), "") << c.keys;
    // Ends this pass's machine before the next run_screen starts another. The framework calls
    // TearDown once more after the test, so it has to stand being called twice.
    TearDown();
  }
}

// The squares light the bytes at the mode's channel positions, whatever the
// answers of an earlier pass were.
// Each label names the byte its square lights: the answer that keeps the
// square's colour.
struct SquareCase {
  const char* profile;
  const char* labels;  // left to right
};

class ChannelSquaresTest : public ChannelScreenTest,
                           public ::testing::WithParamInterface<SquareCase> {};

TEST_P(ChannelSquaresTest, SquaresLightOneByteEachWithGradedFramesAndLabels) {
  const SquareCase& sc = GetParam();
  start(sc.profile);
  // An earlier pass chose another order; this pass starts from the mode's.
  display_info.red_out = 1;
  display_info.green_out = 0;
  display_info.blue_out = 2;
  display_info.channels_assigned = 0;
  app_state.scheme = SCHEME_TRUECOLOR;
  // These answers only bring the screen to its end; the squares are judged by the mode's positions
  // and not by what was answered.
  host.keys = {'0', '1', ' '};
  channel_assignment_screen();

  // Taken from the mode's positions, as the write offsets now hold the answers. The order blue,
  // green, red matches the squares from left to right.
  const int positions[3] = {display_info.blue_pos, display_info.green_pos, display_info.red_pos};
  const Rgb tests[3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}};
  for (int i = 0; i < 3; ++i) {
    // Squares start at x = 85, 270 and 455. The right edge belongs to the square, which is
    // therefore 101 pixels wide.
    const int left = 85 + 185 * i, right = left + 100;
    SCOPED_TRACE(i);
    // Fill corners and an inner pixel: 255 in exactly one byte.
    for (auto [x, y] : {std::pair{left + 8, 158}, {right - 8, 242}, {left + 20, 230}}) {
      // Raw bytes are checked as well as the decoded colour, because the label names a byte
      // position and not a colour.
      const uint8_t* p = pixel_bytes(x, y);
      for (int byte = 0; byte < 3; ++byte) {
        EXPECT_EQ(p[byte], byte == positions[i] ? 255 : 0) << x << "," << y << " byte " << byte;
      }
      EXPECT_EQ(stored(x, y), tests[i]);
    }
    // The frame: outline d in grey 255 - 16d on all four sides.
    for (int d = 0; d < 8; ++d) {
      // Eight outlines, one inside the other, go from 255 down to 255 - 16 * 7 = 143. The fill
      // starts at the ninth pixel, which is why its corners are probed 8 pixels in.
      const uint8_t g = static_cast<uint8_t>(255 - 16 * d);
      const Rgb grey{g, g, g};
      EXPECT_EQ(stored(left + d, 200), grey) << "left d=" << d;
      EXPECT_EQ(stored(right - d, 170), grey) << "right d=" << d;
      EXPECT_EQ(stored(left + 50, 150 + d), grey) << "top d=" << d;
      EXPECT_EQ(stored(left + 30, 250 - d), grey) << "bottom d=" << d;
      // Corner pixels belong to two sides at once, so they show that each outline closes without a
      // gap or a step.
      EXPECT_EQ(stored(left + d, 150 + d), grey) << "corner d=" << d;
      EXPECT_EQ(stored(right - d, 250 - d), grey) << "corner d=" << d;
      EXPECT_EQ(stored(right - d, 150 + d), grey) << "corner d=" << d;
    }
    // The pixels just outside must still be black, which fixes the extent of the square.
    EXPECT_EQ(stored(left - 1, 200), (Rgb{0, 0, 0}));
    EXPECT_EQ(stored(right + 1, 200), (Rgb{0, 0, 0}));
    // The label: black on the square's colour, centred.
    const std::string label = std::string(" ") + sc.labels[i] + " ";
    EXPECT_EQ(text_mismatch(label, left + 38, 192, {0, 0, 0}, tests[i]), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Adapters, ChannelSquaresTest,
                         ::testing::Values(SquareCase{"default", "012"}, SquareCase{"bgr", "210"},
                                           SquareCase{"no-positions", "012"},
                                           SquareCase{"no-positions-red-first", "210"}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so
                           // no-positions becomes no_positions.
                           std::string n = info.param.profile;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

}  // namespace
}  // namespace graphics_test

namespace graphics_test {
namespace {

// Answering with the labels of the blue-looking and the green-looking square
// keeps every channel where the adapter shows it.
TEST_P(ChannelSquaresTest, AnsweringTheLabelsOfWhatLooksBlueAndGreenKeepsTrueColours) {
  const SquareCase& sc = GetParam();
  start(sc.profile);
  display_info.channels_assigned = 0;
  app_state.scheme = SCHEME_TRUECOLOR;
  // The first label belongs to the blue square and the second to the green one, in the order of
  // the two questions. With labels 210 the keys are 2 and 1, which leaves byte 0 for red.
  host.keys = {static_cast<uint8_t>(sc.labels[0]), static_cast<uint8_t>(sc.labels[1]), ' '};
  channel_assignment_screen();
  // The expected bytes come from the adapter's own profile and not from display_info, so an error
  // in the program's idea of the positions cannot hide itself.
  const pc::AdapterProfile& prof = machine->adapter().profile();
  EXPECT_EQ(display_info.blue_out, prof.blue_byte);
  EXPECT_EQ(display_info.green_out, prof.green_byte);
  EXPECT_EQ(display_info.red_out, prof.red_byte);
  EXPECT_TRUE(host.tones.empty()) << "no wrong key";
}

}  // namespace
}  // namespace graphics_test
