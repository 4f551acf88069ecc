// The terminal's sound through ALSA, on a PCM of the test's own: a file
// plugin over the null device, so the samples the speaker played land in a
// file (built where the build has the sound module).
#ifdef TORBANIX_HAVE_SOUND_MODULE

#include "host/sound/alsa_speaker.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/working_folder.hpp"

namespace {

constexpr int kRate = host::speaker::kSampleRate;

// ALSA's configuration replaced by `text` while alive.
class AlsaConfig {
 public:
  explicit AlsaConfig(const std::string& text)
      : path_(std::string(folder_.str()) + "/asound.conf") {
    std::ofstream(path_) << text;
    setenv("ALSA_CONFIG_PATH", path_.c_str(), 1);
  }
  ~AlsaConfig() { unsetenv("ALSA_CONFIG_PATH"); }
  std::string folder() const { return folder_.str(); }

 private:
  WorkingFolder folder_{"torbanix-alsa"};
  std::string path_;
};

std::vector<int16_t> read_samples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> out(bytes.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                  static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
  return out;
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST(AlsaSpeaker, PlaysTheToneForAsLongAsItSoundsAtTheClocksPace) {
  AlsaConfig config(
      "pcm.!default { type file slave.pcm { type null } file \"speaker.raw\" format raw }\n");
  const std::string file = config.folder() + "/speaker.raw";
  const auto started = std::chrono::steady_clock::now();
  {
    std::string error;
    std::unique_ptr<host::AlsaSpeaker> speaker = host::AlsaSpeaker::open(&error);
    ASSERT_TRUE(speaker) << error;
    sleep_ms(100);
    speaker->set_tone(440);
    sleep_ms(300);
    speaker->set_tone(0);
    sleep_ms(200);
  }
  const double wall_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const std::vector<int16_t> s = read_samples(file);
  // The null device takes samples as fast as they come; the speaker keeps
  // to the clock all the same (a runaway would write seconds of them).
  const double file_s = static_cast<double>(s.size()) / kRate;
  EXPECT_GT(file_s, wall_s - 0.1);
  EXPECT_LT(file_s, wall_s + 0.1);
  std::size_t first = s.size(), last = 0, crossings = 0, first_up = 0, last_up = 0;
  int peak = 0;
  for (std::size_t i = 1; i < s.size(); ++i) {
    if (std::abs(s[i]) > 1000) {
      first = std::min(first, i);
      last = i;
    }
    peak = std::max(peak, std::abs(static_cast<int>(s[i])));
    if (s[i - 1] < 0 && s[i] >= 0) {
      if (crossings++ == 0) first_up = i;
      last_up = i;
    }
  }
  ASSERT_LT(first, last) << "silent";
  EXPECT_NEAR(static_cast<double>(last - first) / kRate, 0.3, 0.03);
  EXPECT_NEAR(static_cast<double>(first) / kRate, 0.1 + host::speaker::kLagUs / 1e6, 0.05);
  ASSERT_GT(crossings, 2u);
  EXPECT_NEAR(
      (crossings - 1) * static_cast<double>(kRate) / static_cast<double>(last_up - first_up), 440.0,
      4.0);
  EXPECT_GT(peak, 0.15 * 32767);  // the moderate level of the window's sound
  EXPECT_LT(peak, 0.25 * 32767);
}

TEST(AlsaSpeaker, WithoutADeviceSaysSoInOneLine) {
  AlsaConfig config("pcm.!default { type hw card 97 }\n");
  std::string error;
  EXPECT_EQ(host::AlsaSpeaker::open(&error), nullptr);
  EXPECT_EQ(error.rfind("no sound device (", 0), 0u) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

}  // namespace

#endif  // TORBANIX_HAVE_SOUND_MODULE
