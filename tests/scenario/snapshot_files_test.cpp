// Snapshots through the real binary: the names they take, the files they
// never touch, the failures a person can meet, and the file's colours in
// true colour and in 256 colours.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "graphics_scenarios.hpp"
#include "host/common/frame.hpp"
#include "scenario_support.hpp"

namespace {

using namespace graphics_scenarios;
using scenario::RunResult;
namespace fs = std::filesystem;

using Folder = std::map<std::string, std::string>;  // name -> contents

// Screens (key reads) of a true-colour pass that ends in Tab.
constexpr int kPicture = 14;
constexpr int kSaved = 15;  // after the save chord, the strip on the picture
constexpr int kBoxAfterSave = 16;
// The same number as kSaved, but in another script: a failed save has no key read after a chord,
// so the box comes one screen earlier.
constexpr int kBoxAfterFailure = 15;  // no key after a failed save

// One true-colour picture answered with Tab; after the status box and the
// summary, Esc in the next form and a key for the farewell.
std::string save_script(bool succeeds, const std::string& channels = "01x") {
  // The extra "<wait:100>x" answers the key read between the chord and the box. With the wrong
  // value of succeeds, each later key would answer the wrong question.
  return kLeaveIntro + kAcceptForm + "e" + channels + kAfterTrueColour + "<Tab>" +
         (succeeds ? "<wait:100>x" : "") + "<wait:100>x" + "<wait:100>x" + "<Esc><poll:1>x";
}

// A run in a folder prepared by `prepare`.
template <typename F>
RunResult run_in(F prepare, const std::string& keys, const std::vector<std::string>& args = {}) {
  scenario::RunOptions options;
  options.dir = std::make_shared<scenario::TempDir>();
  // The folder is filled before the program starts, and run_headless keeps a folder it is given,
  // so the result refers to the prepared one.
  prepare(options.dir->path());
  return scenario::run_headless(keys, args, options);
}

void put(const fs::path& path, const std::string& data) {
  // The temporary stream closes at the end of the statement, so the file is complete when put
  // returns.
  std::ofstream(path, std::ios::binary) << data;
}

// Takes in whatever name files() lists, so comparing the whole map also reveals leftover temporary
// files. An unreadable file appears with empty contents.
Folder contents(const RunResult& run) {
  Folder f;
  for (const std::string& name : run.files()) f[name] = run.file(name);
  return f;
}

std::string tga_name(int digit) { return "torban0" + std::to_string(digit) + ".tga"; }

// Columns `column`.. of row `row` (1-based) of a text screen, as UTF-8.
std::string cells(const RunResult& run, int screen, int row, int column, int count) {
  // Columns are counted in characters, not bytes: a frame character such as ║ takes three bytes in
  // UTF-8 but one column, so the row is first cut into characters by their lead bytes.
  const std::string line = run.screen_row(screen, row);
  std::vector<std::string> chars;
  for (std::size_t i = 0; i < line.size();) {
    std::size_t n = 1;
    // Where char is signed, a lead byte such as 0xE2 would be negative and fail each comparison
    // below.
    const auto lead = static_cast<unsigned char>(line[i]);
    if (lead >= 0xF0)
      n = 4;
    else if (lead >= 0xE0)
      n = 3;
    else if (lead >= 0xC0)
      n = 2;
    chars.push_back(line.substr(i, n));
    i += n;
  }
  std::string out;
  // Columns past the end of the row are left out, so a short or missing row gives a shorter string
  // and the comparison fails.
  for (int c = column; c < column + count && c <= int(chars.size()); ++c)
    out += chars[std::size_t(c - 1)];
  return out;
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The status box: its frame, its two message rows, light magenta on red.
void expect_box(const RunResult& run, int screen, const std::string& row3,
                const std::string& row4) {
  // The 35 columns are a space, a corner, 31 bars, a corner and a space. A message row has 3 + 30
  // + 2, so callers must pad row3 and row4 to exactly 30 characters.
  EXPECT_EQ(cells(run, screen, 2, 23, 35), " ╔" + repeat("═", 31) + "╗ ");
  EXPECT_EQ(cells(run, screen, 3, 23, 35), " ║ " + row3 + "║ ");
  EXPECT_EQ(cells(run, screen, 4, 23, 35), " ║ " + row4 + "║ ");
  EXPECT_EQ(cells(run, screen, 5, 23, 35), " ╚" + repeat("═", 31) + "╝ ");
  // Attributes take two hex digits per column. Offset 2 * 25 is column 26, the first character of
  // the message after the space, the frame and another space from column 23.
  EXPECT_EQ(run.screen_attributes(screen, 3).substr(2 * 25, 2), "4D");
}

bool has_save_chord(const RunResult& run) {
  return count_of(events_named(run, "tone"), "tone 277") == 1;
}

TEST(SnapshotNames, GapIsFilledAndNeighboursStayAsTheyWere) {
  const RunResult run = run_in(
      [](const fs::path& dir) {
        put(dir / tga_name(0), "first");
        put(dir / tga_name(2), "third");
      },
      save_script(true));
  ASSERT_EQ(run.status, 0) << run.err;
  const Folder f = contents(run);
  // Exactly three files also means that the save left no temporary file.
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f.at(tga_name(0)), "first");
  EXPECT_EQ(f.at(tga_name(2)), "third");
  // 18 header bytes plus 640 * 480 * 3 bytes of pixels make 921618.
  EXPECT_EQ(f.at(tga_name(1)).size(), 921618u);
  expect_box(run, kBoxAfterSave, "Image saved as torban01.tga;  ",
             "Limit: 10 torban0X.tga files  ");
  EXPECT_TRUE(has_save_chord(run));
}

TEST(SnapshotNames, AllTenTakenChangesNothingAndSaysSo) {
  const RunResult run = run_in(
      [](const fs::path& dir) {
        // Each file has its own text, so a renamed or swapped file shows up as well as an
        // overwritten one.
        for (int d = 0; d < 10; ++d) put(dir / tga_name(d), "mine " + std::to_string(d));
      },
      save_script(false));
  ASSERT_EQ(run.status, 0) << run.err;
  const Folder f = contents(run);
  ASSERT_EQ(f.size(), 10u) << "no temporary file left behind";
  for (int d = 0; d < 10; ++d) EXPECT_EQ(f.at(tga_name(d)), "mine " + std::to_string(d));
  expect_box(run, kBoxAfterFailure, "10 torban0X.tga files exist.  ",
             "Rename some and try again.    ");
  EXPECT_FALSE(has_save_chord(run));
  // One screen fewer than the 19 of a successful save, which has a further key read after its
  // chord.
  EXPECT_EQ(run.screens(), 18) << "one key in the box, no key after a chord";
}

TEST(SnapshotNames, AnUnreadableFileIsLeftExactlyAsItWas) {
  const RunResult run = run_in(
      [](const fs::path& dir) {
        put(dir / tga_name(0), "not yours");
        // A failed ASSERT leaves just this lambda; the test is marked as failed, but run_in still
        // starts the program.
        ASSERT_EQ(::chmod((dir / tga_name(0)).c_str(), 0), 0);
      },
      save_script(true));
  ASSERT_EQ(run.status, 0) << run.err;
  struct stat st {};
  // The mode is checked before the chmod below, which restores access so that the contents can be
  // read. stat itself needs no read permission on the file.
  ASSERT_EQ(::stat((run.cwd() / tga_name(0)).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0u);
  ::chmod((run.cwd() / tga_name(0)).c_str(), 0600);
  EXPECT_EQ(run.file(tga_name(0)), "not yours");
  EXPECT_EQ(run.file(tga_name(1)).size(), 921618u);
  EXPECT_EQ(run.files().size(), 2u);
}

// fault is the value given to --fault; message is the box's third screen row, padded to the 30
// characters expect_box needs.
struct Failure {
  std::string fault;
  std::string message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Failure. Without it, a failing case would be shown as the raw bytes of the struct.
void PrintTo(const Failure& f, std::ostream* os) { *os << f.fault; }

class SnapshotFailure : public ::testing::TestWithParam<Failure> {};

TEST_P(SnapshotFailure, FolderStaysAsItWasAndTheBoxSaysWhy) {
  const Failure& t = GetParam();
  // The unrelated file gives the folder something to lose: the comparison fails if it is changed
  // or if a partial snapshot remains beside it.
  const RunResult run = run_in([](const fs::path& dir) { put(dir / "notes.txt", "hello"); },
                               save_script(false), {"--fault=" + t.fault});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(contents(run), (Folder{{"notes.txt", "hello"}}));
  expect_box(run, kBoxAfterFailure, t.message, std::string(30, ' '));
  EXPECT_FALSE(has_save_chord(run));
  EXPECT_EQ(run.screens(), 18);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SnapshotFailure,
    ::testing::Values(Failure{"alloc-row-buffer", "Not enough memory to save.    "},
                      Failure{"write-failure", "Couldn't write to save file.  "}));

TEST(SnapshotFolder, AReadOnlyFolderIsReportedAndStaysEmpty) {
  // The superuser may write despite mode 0555, so the save would succeed and the script would be
  // the wrong one.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind this user";
  fs::path folder;
  const RunResult run = run_in(
      [&](const fs::path& dir) {
        folder = dir;
        fs::create_directory(dir / ".record");  // the recording still has its place
        // Mode 0555 lets the program enter the folder but create nothing in it, so .record has to
        // be made first. Write permission comes back after the run, because deleting the folder's
        // entries needs it.
        ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
      },
      save_script(false));
  ::chmod(folder.c_str(), 0700);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.files().empty());
  expect_box(run, kBoxAfterFailure, "Couldn't open a save file.    ", std::string(30, ' '));
}

TEST(SnapshotColours, UserChannelAssignmentSavesThePictureAsDisplayed) {
  // Blue at byte 2, green at byte 0, so red at byte 1.
  const RunResult run = run_in([](const fs::path&) {}, save_script(true, "20x"));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string file = run.file(tga_name(0));
  ASSERT_EQ(file.size(), 921618u);
  const scenario::Picture shown = run.screen(kPicture);
  ASSERT_EQ(shown.width, 640);
  std::size_t differing = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      // Pixels follow the 18-byte header from the top row down, three bytes each in the order
      // blue, green, red. Pixel (0, 1) therefore starts at 18 + 1920 = 1938.
      const std::size_t at_file = 18 + (std::size_t(y) * 640 + std::size_t(x)) * 3;
      const Rgb in_file{uint8_t(file[at_file + 2]), uint8_t(file[at_file + 1]),
                        uint8_t(file[at_file])};
      differing += !(in_file == at(shown, x, y));
    }
  }
  EXPECT_EQ(differing, 0u);
}

TEST(SnapshotColours, ProgressStripIsOnTheScreenOnly) {
  const RunResult run = run_in([](const fs::path&) {}, save_script(true));
  ASSERT_EQ(run.status, 0) << run.err;
  // Taken at the key read that Tab answers, so it shows the picture before the strip is drawn over
  // its right edge.
  const scenario::Picture before = run.screen(kPicture);
  const scenario::Picture after = run.screen(kSaved);
  for (int y = 0; y < 480; ++y) {
    for (int x = 635; x < 640; ++x) {
      // The strip's blue follows the row and wraps after 255, so row 300 has 44. Column 634,
      // checked below, shows that the strip is no wider than five columns.
      ASSERT_EQ(at(after, x, y), (Rgb{0, 128, uint8_t(y % 256)})) << x << "," << y;
    }
    ASSERT_EQ(at(after, 634, y), at(before, 634, y)) << y;
  }
  const std::string file = run.file(tga_name(0));
  ASSERT_EQ(file.size(), 921618u);
  for (int y = 0; y < 480; ++y) {
    // Column 639 lies under the strip on the screen, so the file must hold the colour from before
    // the save there.
    const std::size_t at_file = 18 + (std::size_t(y) * 640 + 639) * 3;
    ASSERT_EQ((Rgb{uint8_t(file[at_file + 2]), uint8_t(file[at_file + 1]), uint8_t(file[at_file])}),
              at(before, 639, y));
  }
  // Two keys after a save: one with the picture, one in the box.
  EXPECT_EQ(run.screens(), 19);
}

TEST(SnapshotColours, In256ColoursTheFileHoldsTheDacColoursTimesFour) {
  const std::string keys = kLeaveIntro + kAcceptForm + "a" + kAfterMenu256 + "<Tab>" +
                           "<wait:100>x" + "<wait:100>x" + "<wait:100>x" + "<Esc><poll:1>x";
  const RunResult run = run_in([](const fs::path&) {}, keys);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string file = run.file(tga_name(0));
  ASSERT_EQ(file.size(), 921618u);
  // This script reaches the picture three key reads sooner than the true-colour one, so kPicture
  // does not apply. The box again comes two screens later, at 13.
  const scenario::Picture shown = run.screen(11);  // the picture, answered with Tab
  std::size_t not_multiple = 0, differing = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const std::size_t i = 18 + (std::size_t(y) * 640 + std::size_t(x)) * 3;
      const uint8_t b = uint8_t(file[i]), g = uint8_t(file[i + 1]), r = uint8_t(file[i + 2]);
      // Needed beside the comparison below, because r / 4 drops the remainder: 252 and 253 both
      // give 63, and a wrong low bit would pass there unseen.
      not_multiple += (b % 4 != 0) + (g % 4 != 0) + (r % 4 != 0);
      // The screen shows the same 6-bit DAC values.
      const Rgb as_shown{host::dac6_to_8(uint8_t(r / 4)), host::dac6_to_8(uint8_t(g / 4)),
                         host::dac6_to_8(uint8_t(b / 4))};
      differing += !(as_shown == at(shown, x, y));
    }
  }
  EXPECT_EQ(not_multiple, 0u);
  EXPECT_EQ(differing, 0u);
  expect_box(run, 13, "Image saved as torban00.tga;  ", "Limit: 10 torban0X.tga files  ");
}

}  // namespace
