// The configuration file through the real binary: its options count, the
// command line wins over them, a mistake names the file and its line (status
// 2, one line), and a file that cannot be read is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scenario_support.hpp"

namespace {

namespace fs = std::filesystem;
using scenario::run_torbanix;
using scenario::RunOptions;
using scenario::RunResult;
using scenario::TempDir;

// The emulated card without VBE ends the program at once with its message:
// a value from the file that shows.
constexpr const char* kNoVbe = "\nVESA BIOS not detected.\n";

// One row of the table below. The expected texts are compared whole, so an extra line of output
// fails a row just as a missing one does.
struct ConfigCase {
  const char* name;
  const char* file;                // the file's text; nullptr: the file is a folder
  std::vector<std::string> extra;  // command-line options after --host=headless --keys=
  int status;
  const char* out;  // standard output
  const char* err;  // standard error ("%s" stands for the file's path)
};

// It holds no state. Instantiated under the prefix Table, its tests run as the suite
// Table/ConfigFile, apart from the plain ConfigFile suite of the TEST further down; a test filter
// must name both.
class ConfigFile : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigFile, AsTheTableSays) {
  const ConfigCase& c = GetParam();
  auto dir = std::make_shared<TempDir>();
  const fs::path config = dir->path() / "torbanix.conf";
  // The stream is a temporary, closed at the end of its statement, so the text is on disk before
  // the program starts. For a null text a folder takes the file's name: the path exists but cannot
  // be read as a file.
  if (c.file != nullptr)
    std::ofstream(config) << c.file;
  else
    fs::create_directory(config);
  // The script holds a single key. A run that gets past start-up uses it up and ends with status 3
  // at the next read, which tells it apart from the no-vbe card's status 1 and from a refused
  // option's status 2.
  std::vector<std::string> args = {"--host=headless", "--keys=<wait:1000>x",
                                   "--config=" + config.string()};
  // The extra options come after --config, so the --no-config row also shows that it cancels a
  // file already named.
  args.insert(args.end(), c.extra.begin(), c.extra.end());
  RunOptions options;
  options.dir = dir;
  const RunResult run = run_torbanix(args, options);
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_EQ(run.out, c.out);
  std::string err = c.err;
  // Only the first %s is replaced, and a text without one stays as it is. With the file in /tmp/a,
  // "torbanix: %s:3: unknown" becomes "torbanix: /tmp/a/torbanix.conf:3: unknown".
  if (const std::size_t at = err.find("%s"); at != std::string::npos)
    err.replace(at, 2, config.string());
  EXPECT_EQ(run.err, err);
}

// Comment and blank lines count in the reported line number: --bogus=1 follows a comment and a
// valid option and is reported at 3. The last row's file holds a bad option, so reading it at all
// would give status 2 instead of 3.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigFile,
    ::testing::Values(
        ConfigCase{"AValueCounts", "# the card\n\n  --adapter=no-vbe  \n", {}, 1, kNoVbe, ""},
        ConfigCase{"AValueAfterABlank", "--adapter no-vbe\n", {}, 1, kNoVbe, ""},
        ConfigCase{"TheCommandLineWins",
                   "--adapter=no-vbe\n",
                   {"--adapter=default"},
                   3,
                   "",
                   "torbanix: the program waits for a key and the key script has no more\n"},
        ConfigCase{"AnUnknownOptionNamesTheLine",
                   "# speed\n--speed=486\n--bogus=1\n",
                   {},
                   2,
                   "",
                   "torbanix: %s:3: unknown option '--bogus=1'\n"},
        ConfigCase{"ABadValueNamesTheLine",
                   "--scale=99\n",
                   {},
                   2,
                   "",
                   "torbanix: %s:1: --scale must be a whole number from 1 to 16\n"},
        ConfigCase{"TheFileCannotNameAnother",
                   "--config=/etc/passwd\n",
                   {},
                   2,
                   "",
                   "torbanix: %s:1: --config=/etc/passwd belongs on the command line\n"},
        ConfigCase{"AFolderCannotBeRead",
                   nullptr,
                   {},
                   2,
                   "",
                   "torbanix: cannot read the configuration file %s: Is a directory\n"},
        ConfigCase{"NoConfigReadsNone",
                   "--bogus\n",
                   {"--no-config"},
                   3,
                   "",
                   "torbanix: the program waits for a key and the key script has no more\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigFile, AMissingFileIsRefusedOnlyWhenNamed) {
  auto dir = std::make_shared<TempDir>();
  RunOptions options;
  options.dir = dir;
  const std::string missing = (dir->path() / "none.conf").string();
  const RunResult named =
      run_torbanix({"--host=headless", "--keys=<wait:1000>x", "--config=" + missing}, options);
  EXPECT_EQ(named.status, 2);
  EXPECT_EQ(named.err, "torbanix: cannot read the configuration file " + missing +
                           ": No such file or directory\n");

  // The default place: $XDG_CONFIG_HOME/torbanix/torbanix.conf, read when
  // there and nothing said when not.
  options.env.emplace_back("XDG_CONFIG_HOME", dir->path().string());
  // The variable now points at a folder that has no torbanix subfolder yet, so this run gets by
  // without a file and stops with status 3 when its keys run out.
  const RunResult absent = run_torbanix({"--host=headless", "--keys=<wait:1000>x"}, options);
  EXPECT_EQ(absent.status, 3) << absent.err;
  fs::create_directories(dir->path() / "torbanix");
  std::ofstream(dir->path() / "torbanix" / "torbanix.conf") << "--adapter=no-vbe\n";
  // The arguments and environment are those of the run before; only the new file can turn status 3
  // into 1.
  const RunResult present = run_torbanix({"--host=headless", "--keys=<wait:1000>x"}, options);
  EXPECT_EQ(present.status, 1);
  EXPECT_EQ(present.out, kNoVbe);
}

}  // namespace

namespace {

TEST(PicturesFolder, ADesktopLaunchSavesIntoThePicturesFolder) {
  auto dir = std::make_shared<TempDir>();
  const fs::path pictures = dir->path() / "Pictures";
  fs::create_directory(pictures);
  scenario::RunOptions options;
  options.dir = dir;
  options.env.emplace_back("XDG_PICTURES_DIR", pictures.string());
  // After the intro, six Enters keep the defaults of the first six form fields, 16 replaces the
  // 256 iterations and y confirms. Then e picks true colour, 0 and 1 answer the channel screen and
  // x leaves it. The wait holds Tab, the save key, back from the drawing, which a key would cut
  // short.
  const std::string keys =
      "<wait:1000>x<Enter><Enter><Enter><Enter><Enter><Enter>16<Enter>ye01x<wait:1000><Tab>";
  const RunResult run = run_torbanix(
      {"--host=headless", "--no-config", "--pictures-folder", "--keys=" + keys}, options);
  // Status 3 is the expected end here: the script has no key after Tab, and the picture is already
  // saved when the program asks for one.
  EXPECT_EQ(run.status, 3) << run.err;
  // The test makes only the Pictures folder, so the program has to create TORBANIX itself.
  EXPECT_TRUE(fs::is_regular_file(pictures / "TORBANIX" / "torban00.tga"));
  EXPECT_FALSE(fs::exists(dir->path() / "torban00.tga"));
}

}  // namespace
