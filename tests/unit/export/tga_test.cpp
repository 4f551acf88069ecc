// The TARGA snapshot writer: the file it writes, the names it takes, the
// files it never touches, its failures and the status box.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/text_screen_fixture.hpp"
#include "export/tga.hpp"
#include "support/working_folder.hpp"
#include "schemes/schemes.hpp"
#include "video/display.hpp"

namespace text_test {
namespace {

using Folder = std::map<std::string, std::string>;  // name -> contents

// Gives each test a folder of its own and a known picture to save. A typical test draws with
// picture(), builds the expected bytes from the adapter with header() and shown_bgr(), saves, and
// reads the result through folder(). The expected bytes must be taken before the save, because the
// save draws a progress strip over the right edge of the screen and the file must not contain it.
class SnapshotTest : public TextScreenTest {
 protected:
  // Snapshots go to the current folder: a fresh one per test.
  void SetUp() override {
    // Building the folder also makes it the current one, which the relative file names in these
    // tests depend on.
    working_.emplace("torbanix-tga");
    folder_ = working_->str();
  }
  void TearDown() override {
    // The machine is stopped first, while the folder still exists.
    TextScreenTest::TearDown();
    working_.reset();
  }

  // The picture mode entered, with a pattern in every pixel that differs
  // from the strip's colours.
  void picture(const std::string& profile, int16_t mode, int16_t scheme, const std::string& keys) {
    start_text(profile, keys);
    app_state.scheme = scheme;
    ASSERT_EQ(set_display_mode(mode), 0);
    if (scheme == SCHEME_GREY) load_grey_dac();
    for (int16_t y = 0; y < display_info.y_res; ++y) {
      for (int16_t x = 0; x < display_info.x_res; ++x) {
        // Red runs from 200 to 231 here and is 0 in the strip, so a strip pixel that reached the
        // file could not pass for the picture.
        put_pixel(x, y, int16_t(200 + (x & 31)), int16_t(y & 255), int16_t((x ^ y) & 255));
      }
    }
  }
  // The picture as the adapter shows it, in the file's byte order.
  std::string shown_bgr() const {
    std::string out;
    for (int y = 0; y < display_info.y_res; ++y) {
      for (int x = 0; x < display_info.x_res; ++x) {
        const graphics_test::Rgb c = shown(x, y);
        out += char(c.b);
        out += char(c.g);
        out += char(c.r);
      }
    }
    return out;
  }
  std::string shown_bgr_dac() const {
    std::string out;
    const auto& dac = machine->adapter().dac();
    for (int y = 0; y < display_info.y_res; ++y) {
      for (int x = 0; x < display_info.x_res; ++x) {
        const uint8_t v = pixel_value(x, y);
        // The DAC holds 6-bit levels in the order red, green, blue. Times 4 they span 0 to 252, so
        // the two low bits of each file byte are 0.
        out += char(dac[v][2] * 4);
        out += char(dac[v][1] * 4);
        out += char(dac[v][0] * 4);
      }
    }
    return out;
  }

  static Folder folder() {
    Folder f;
    DIR* d = opendir(".");
    // A folder that cannot be opened reads as an empty one.
    if (d == nullptr) return f;
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      std::ifstream in(n, std::ios::binary);
      // A file that cannot be opened is still listed, with empty contents.
      f[n] = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    closedir(d);
    return f;
  }
  static void put(const std::string& name, const std::string& data) {
    std::ofstream(name, std::ios::binary) << data;
  }
  static std::string header(int width, int height) {
    // The explicit length is needed because the literal contains zero bytes. The 2 at index 2 is
    // the TARGA type for uncompressed true colour.
    std::string h("\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00", 12);
    // Width and height are stored low byte first: 640 is 0x0280 and becomes 80 02.
    h += char(width & 255);
    h += char(width >> 8);
    h += char(height & 255);
    h += char(height >> 8);
    // 0x18 is 24 bits a pixel, and 0x20 says that the first row is the top one. The header comes
    // to 12 + 4 + 2 = 18 bytes.
    h += "\x18\x20";
    return h;
  }
  // A missing file makes at() throw, which fails the test.
  static std::string snapshot_file(const std::string& name) { return folder().at(name); }

  std::optional<WorkingFolder> working_;
  std::string folder_;
};

TEST_F(SnapshotTest, TrueColourSnapshotIsTheScreenTopRowFirstWithoutTheStrip) {
  picture("default", 0x112, SCHEME_TRUECOLOR, "k");
  const std::string expected = header(640, 480) + shown_bgr();
  save_snapshot();
  EXPECT_EQ(save_status, SAVE_OK);
  EXPECT_STREQ(snapshot_name, "torban00.tga");
  const Folder f = folder();
  ASSERT_EQ(f.size(), 1u) << "no temporary file left";
  const std::string& file = f.at("torban00.tga");
  // 18 header bytes plus 640 x 480 x 3 = 921600 bytes of pixels.
  ASSERT_EQ(file.size(), 921618u);
  EXPECT_EQ(file.substr(0, 18), std::string("\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                                            "\x80\x02\xE0\x01\x18\x20",
                                            18));
  // Compared as a plain condition so that a failure does not print two files of nearly a megabyte.
  EXPECT_TRUE(file == expected) << "pixels differ from the screen";
  // The strip: five pixels at the right end of every row, blue counting rows.
  for (int y = 0; y < 480; ++y) {
    for (int n = 0; n < 5; ++n) {
      ASSERT_EQ(shown(639 - n, y), (graphics_test::Rgb{0, 128, uint8_t(y % 256)})) << y;
    }
    // Column 634 is the first one left of the strip and still has the pattern: red is 200 + 26 =
    // 226.
    ASSERT_EQ(shown(634, y), (graphics_test::Rgb{uint8_t(200 + (634 & 31)), uint8_t(y & 255),
                                                 uint8_t((634 ^ y) & 255)}));
  }
  // The four notes of the chord, then 0 for silence.
  EXPECT_EQ(shots.tones, (std::vector<uint32_t>{220, 277, 329, 440, 0}));
  EXPECT_TRUE(shots.keys.empty()) << "a key after the chord";
  ASSERT_EQ(shots.at_key.size(), 1u);
  EXPECT_EQ(machine->video_mode(), 0x112) << "the picture stays for that key";
  EXPECT_TRUE(machine->stdout_text().empty());
}

TEST_F(SnapshotTest, UserChannelAssignmentSavesTheColoursAsDisplayed) {
  start_text("default", "k");
  app_state.scheme = SCHEME_TRUECOLOR;
  ASSERT_EQ(set_display_mode(0x112), 0);
  // Each output is sent to another colour's position, so the screen shows the channels rotated;
  // the file has to follow the screen, not the values given to put_pixel.
  display_info.blue_out = display_info.red_pos;  // the user's assignment
  display_info.red_out = display_info.green_pos;
  display_info.green_out = display_info.blue_pos;
  put_pixel(10, 0, 11, 22, 33);
  put_pixel(0, 479, 44, 55, 66);
  save_snapshot();
  ASSERT_EQ(save_status, SAVE_OK);
  const std::string file = snapshot_file("torban00.tga");
  ASSERT_EQ(file.size(), 921618u);
  // Displayed: red 33 (the blue value), green 11, blue 22.
  EXPECT_EQ(file.substr(18 + 30, 3), "\x16\x0B\x21");
  // A row is 640 x 3 = 1920 bytes, so this is the first pixel of the last row; 44, 55, 66 are
  // shown as red 66, green 44, blue 55.
  EXPECT_EQ(file.substr(18 + 479 * 1920, 3), "\x37\x2C\x42");
  // Pixel 11 was not drawn and stays black.
  EXPECT_EQ(file.substr(18 + 33, 3), std::string(3, '\0'));
}

TEST_F(SnapshotTest, BgrAdapterIsSavedAsDisplayed) {
  picture("bgr", 0x112, SCHEME_TRUECOLOR, "k");
  const std::string expected = header(640, 480) + shown_bgr();
  save_snapshot();
  ASSERT_EQ(save_status, SAVE_OK);
  EXPECT_TRUE(snapshot_file("torban00.tga") == expected);
}

TEST_F(SnapshotTest, In256ColoursTheFileHoldsTheDacColours) {
  picture("default", 0x101, SCHEME_GREY, "k");
  const std::string expected = header(640, 480) + shown_bgr_dac();
  save_snapshot();
  ASSERT_EQ(save_status, SAVE_OK);
  const std::string file = snapshot_file("torban00.tga");
  ASSERT_EQ(file.size(), 921618u);
  EXPECT_TRUE(file == expected);
  for (size_t i = 18; i < file.size(); ++i) ASSERT_EQ(uint8_t(file[i]) % 4, 0) << i;
}

TEST_F(SnapshotTest, NarrowerPictureHasAFourPixelStrip) {
  // 600 pixels of each row: n x 150 < 600 for n = 0 to 3.
  picture("default", 0x112, SCHEME_TRUECOLOR, "k");
  // Only the record changes: the adapter stays in its 640-pixel mode with the full-width pattern
  // already drawn.
  display_info.x_res = 600;
  save_snapshot();
  ASSERT_EQ(save_status, SAVE_OK);
  const std::string file = snapshot_file("torban00.tga");
  EXPECT_EQ(file.size(), 18u + 600u * 480u * 3u);
  EXPECT_EQ(file.substr(0, 18), header(600, 480));
  for (int n = 0; n < 4; ++n)
    EXPECT_EQ(shown(599 - n, 300), (graphics_test::Rgb{0, 128, 300 % 256}));
  // Column 595 lies just outside the strip, which covers 596 to 599, and keeps the pattern: green
  // 300 & 255 = 44 and red 200 + 19 = 219.
  EXPECT_EQ(shown(595, 300).g, 300 & 255);
  EXPECT_EQ(shown(595, 300).r, 200 + (595 & 31));
}

struct Names {
  std::vector<std::string> present;
  int16_t status;
  std::string taken;  // the new file's name, empty when none
};

// Test messages use this to print a parameter in readable form.
void PrintTo(const Names& n, std::ostream* os) {
  *os << n.present.size() << " names present, expecting " << (n.taken.empty() ? "none" : n.taken);
}

class SnapshotNameTest : public SnapshotTest, public ::testing::WithParamInterface<Names> {};

TEST_P(SnapshotNameTest, FirstFreeNameAndNothingElseTouched) {
  const Names& t = GetParam();
  Folder before;
  for (const std::string& n : t.present) {
    // Each file's contents include its own name, so a file that was overwritten or swapped with
    // another would be noticed.
    put(n, "keep " + n);
    before[n] = "keep " + n;
  }
  picture("default", 0x112, SCHEME_TRUECOLOR, "k");
  save_snapshot();
  EXPECT_EQ(save_status, t.status);
  Folder after = folder();
  if (!t.taken.empty()) {
    ASSERT_EQ(after.count(t.taken), 1u);
    EXPECT_EQ(after[t.taken].size(), 921618u);
    EXPECT_STREQ(snapshot_name, t.taken.c_str());
    // With the new file taken out, the folder must equal the one before the save. When no name was
    // free, nothing is taken out and the whole folder is compared.
    after.erase(t.taken);
  }
  EXPECT_EQ(after, before);
}

std::vector<std::string> all_but(const std::string& missing) {
  std::vector<std::string> v;
  for (char d = '0'; d <= '9'; ++d) {
    const std::string n = std::string("torban0") + d + ".tga";
    // An empty argument matches no name, so all ten are returned.
    if (n != missing) v.push_back(n);
  }
  return v;
}

// The lowest free digit is taken, gaps included. Unrelated names do not count, nor does the
// upper-case form, and with all ten present the save gives up.
INSTANTIATE_TEST_SUITE_P(
    Table, SnapshotNameTest,
    ::testing::Values(Names{{}, SAVE_OK, "torban00.tga"},
                      Names{{"torban00.tga", "torban02.tga"}, SAVE_OK, "torban01.tga"},
                      Names{{"torban01.tga", "other.tga", "TORBAN00.TGA"}, SAVE_OK, "torban00.tga"},
                      Names{all_but("torban09.tga"), SAVE_OK, "torban09.tga"},
                      Names{all_but("torban04.tga"), SAVE_OK, "torban04.tga"},
                      Names{all_but(""), SAVE_NAMES_EXHAUSTED, ""}));

TEST_F(SnapshotTest, AnUnreadableFileKeepsItsName) {
  put("torban00.tga", "private");
  // Without any permissions the file cannot be opened for reading by an ordinary user, so a search
  // that took a failed open for a free name would choose it.
  ASSERT_EQ(::chmod("torban00.tga", 0), 0);
  picture("default", 0x112, SCHEME_TRUECOLOR, "k");
  save_snapshot();
  EXPECT_EQ(save_status, SAVE_OK);
  EXPECT_STREQ(snapshot_name, "torban01.tga");
  struct stat st {};
  // stat needs no permission on the file itself, so the mode and the seven bytes of "private" can
  // be checked before access is restored.
  ASSERT_EQ(::stat("torban00.tga", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0u);
  EXPECT_EQ(st.st_size, 7);
  ::chmod("torban00.tga", 0600);
  EXPECT_EQ(snapshot_file("torban00.tga"), "private");
}

TEST_F(SnapshotTest, ADanglingLinkIsNoFreeName) {
  // The link's target does not exist, so a check that follows links would call the name free, and
  // creating the file through it would write elsewhere.tga.
  ASSERT_EQ(::symlink("elsewhere.tga", "torban00.tga"), 0);
  picture("default", 0x112, SCHEME_TRUECOLOR, "k");
  save_snapshot();
  EXPECT_EQ(save_status, SAVE_OK);
  EXPECT_STREQ(snapshot_name, "torban01.tga");
  struct stat st {};
  EXPECT_NE(::stat("elsewhere.tga", &st), 0) << "nothing written through the link";
}

TEST_F(SnapshotTest, ANameTakenAfterTheSearchIsPassedOver) {
  picture("default", 0x112, SCHEME_TRUECOLOR, "k");
  // The steps of a save are called one by one here, so that other files can appear between the
  // search and the writing.
  find_free_name();
  ASSERT_EQ(save_status, SAVE_OK);
  ASSERT_STREQ(snapshot_name, "torban00.tga");
  put("torban00.tga", "theirs");
  put("torban01.tga", "theirs too");
  open_snapshot_file();
  ASSERT_EQ(save_status, SAVE_OK);
  write_tga_rows();
  EXPECT_EQ(save_status, SAVE_OK);
  // The search had settled on torban00.tga; the name moves on past both files that appeared since,
  // and neither is replaced.
  EXPECT_STREQ(snapshot_name, "torban02.tga");
  const Folder f = folder();
  EXPECT_EQ(f.size(), 3u);
  EXPECT_EQ(f.at("torban00.tga"), "theirs");
  EXPECT_EQ(f.at("torban01.tga"), "theirs too");
  EXPECT_EQ(f.at("torban02.tga").size(), 921618u);
}

TEST_F(SnapshotTest, EveryNameTakenAfterTheSearchLeavesNoTrace) {
  picture("default", 0x112, SCHEME_TRUECOLOR, "k");
  find_free_name();
  open_snapshot_file();
  ASSERT_EQ(save_status, SAVE_OK);
  // The names fill up only after the snapshot file is open, so the failure can come no earlier
  // than write_tga_rows.
  for (const std::string& n : all_but("")) put(n, "x");
  write_tga_rows();
  EXPECT_EQ(save_status, SAVE_NAMES_EXHAUSTED);
  const Folder f = folder();
  // Just the ten foreign files remain, so the snapshot's own data has been removed.
  EXPECT_EQ(f.size(), 10u);
  for (const auto& [name, data] : f) EXPECT_EQ(data, "x") << name;
  EXPECT_EQ(shots.keys.size(), 1u) << "no key wait after a failure";
}

struct Failure {
  std::string fault;  // empty: the folder itself is gone
  int16_t status;
};

void PrintTo(const Failure& f, std::ostream* os) {
  *os << (f.fault.empty() ? "folder gone" : f.fault);
}

class SnapshotFailureTest : public SnapshotTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(SnapshotFailureTest, FolderStaysAsItWasAndOnlyTheBoxIsShown) {
  const Failure& t = GetParam();
  put("torban00.tga", "old");
  // Two keys are supplied: the failed save must leave both, and the status box then takes the
  // first.
  picture("default", 0x112, SCHEME_TRUECOLOR, "ab");
  const Folder before = folder();
  if (t.fault.empty()) {
    ::unlink("torban00.tga");
    // rmdir works on an empty folder only, hence the unlink before it. The process still has the
    // deleted folder as its current one, so no file can be created there.
    ASSERT_EQ(::rmdir(folder_.c_str()), 0);
  } else {
    // Enabled after the picture is drawn, so that the save is what meets the fault.
    ASSERT_TRUE(machine->faults().enable(t.fault));
  }
  save_snapshot();
  EXPECT_EQ(save_status, t.status);
  if (!t.fault.empty()) {
    EXPECT_EQ(folder(), before);
  }
  EXPECT_TRUE(shots.tones.empty()) << "no chord";
  EXPECT_EQ(shots.keys.size(), 2u) << "no key read";
  show_save_status();
  EXPECT_EQ(shots.keys, std::deque<uint8_t>{'b'}) << "one key in the box";
  if (t.fault.empty()) {
    // Made again under its old name, for WorkingFolder to remove at the end.
    ASSERT_EQ(::mkdir(folder_.c_str(), 0700), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SnapshotFailureTest,
                         ::testing::Values(Failure{"alloc-row-buffer", SAVE_NO_MEMORY},
                                           Failure{"write-failure", SAVE_WRITE_FAILED},
                                           Failure{"", SAVE_OPEN_FAILED}));

TEST_F(SnapshotTest, AReadOnlyFolderCannotBeOpened) {
  // The superuser is not held back by permission bits, so the save would succeed.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind this user";
  picture("default", 0x112, SCHEME_TRUECOLOR, "k");
  // Mode 0500 forbids new entries but still lets folder() list the contents. WorkingFolder gives
  // the permissions back before it deletes.
  ASSERT_EQ(::chmod(folder_.c_str(), 0500), 0);
  save_snapshot();
  EXPECT_EQ(save_status, SAVE_OPEN_FAILED);
  EXPECT_TRUE(folder().empty());
}

TEST_F(SnapshotTest, EachSaveStartsAfreshAndTakesTheNextName) {
  // One key for each of the two successful saves.
  picture("default", 0x112, SCHEME_TRUECOLOR, "kk");
  save_snapshot();
  ASSERT_EQ(save_status, SAVE_OK);
  ASSERT_EQ(::unlink("torban00.tga"), 0);  // a gap is filled first
  // The name freed by the unlink is taken by another file at once, so the second save has to
  // search again and cannot reuse its earlier result.
  put("torban00.tga", "mine");
  save_snapshot();
  EXPECT_EQ(save_status, SAVE_OK);
  EXPECT_STREQ(snapshot_name, "torban01.tga");
  EXPECT_EQ(folder().size(), 2u);
}

struct Box {
  int16_t status;
  // These texts are compared cell for cell, so they are padded with spaces to exactly 30.
  std::string row3, row4;  // 30 cells each from column 26
};

void PrintTo(const Box& b, std::ostream* os) { *os << "status " << b.status; }

class StatusBoxTest : public SnapshotTest, public ::testing::WithParamInterface<Box> {};

TEST_P(StatusBoxTest, FramedMessageInLightMagentaOnRed) {
  const Box& b = GetParam();
  start_text("default", "k");
  save_status = b.status;
  // Thirteen bytes are the twelve characters of the name and its terminating zero.
  std::memcpy(snapshot_name, "torban07.tga", 13);
  // The picture mode is entered first, so the return to mode 3 is the work of show_save_status.
  ASSERT_EQ(set_display_mode(0x112), 0);
  show_save_status();
  EXPECT_EQ(machine->video_mode(), 3);
  ASSERT_EQ(shots.at_key.size(), 1u);
  // The shot was taken as the program began to wait for its key, when the box was complete.
  const TextShot& s = shots.at_key[0];
  EXPECT_EQ(s.text(23, 2, 35), " \xC9" + std::string(31, '\xCD') + "\xBB ");
  EXPECT_EQ(s.text(23, 5, 35), " \xC8" + std::string(31, '\xCD') + "\xBC ");
  // A space, the bar, a space, 30 characters of text, the bar and a space make 35 cells, so the
  // text starts in column 26.
  EXPECT_EQ(s.text(23, 3, 35), " \xBA " + b.row3 + "\xBA ");
  EXPECT_EQ(s.text(23, 4, 35), " \xBA " + b.row4 + "\xBA ");
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      // The coloured area includes the blank column on each side of the frame: 23 to 57 is 35
      // columns. 0x4D is light magenta (13) on red (4); everything else keeps 0x07.
      const bool in_box = row >= 2 && row <= 5 && col >= 23 && col <= 57;
      ASSERT_EQ(s.attr(col, row), in_box ? 0x4D : 0x07) << col << "," << row;
    }
  }
  EXPECT_FALSE(machine->text().cursor_visible());
  EXPECT_TRUE(shots.keys.empty());
}

const std::string kBlank30(30, ' ');

// The saved message shows the current snapshot_name, here torban07.tga. A status without a text of
// its own, such as SAVE_UNDECIDED or 7, still gives the frame, with two blank rows.
INSTANTIATE_TEST_SUITE_P(
    Table, StatusBoxTest,
    ::testing::Values(Box{SAVE_OK, "Image saved as torban07.tga;  ",
                          "Limit: 10 torban0X.tga files  "},
                      Box{SAVE_NAMES_EXHAUSTED, "10 torban0X.tga files exist.  ",
                          "Rename some and try again.    "},
                      Box{SAVE_OPEN_FAILED, "Couldn't open a save file.    ", kBlank30},
                      Box{SAVE_NO_MEMORY, "Not enough memory to save.    ", kBlank30},
                      Box{SAVE_WRITE_FAILED, "Couldn't write to save file.  ", kBlank30},
                      Box{SAVE_UNDECIDED, kBlank30, kBlank30}, Box{7, kBlank30, kBlank30}));

}  // namespace
}  // namespace text_test
