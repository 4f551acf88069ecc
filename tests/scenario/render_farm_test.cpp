// Films and posters in pieces, run as a farm's scheduler runs them: the
// shards of a film and the tiles of a poster, put together, are the bytes one
// process makes; a keyframe film's frames can each be made again alone from
// their PNG; the mistakes of a keyframe file or of a set of tiles are one
// line with status 2 (1 for a file that cannot be read) and leave no file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scenario_support.hpp"

namespace {

namespace fs = std::filesystem;
using scenario::RunResult;

// Runs the torbanix program in fresh temporary folders and judges it by exit status, messages on
// stderr and the files left behind. Tests of correct output make a reference picture or film in
// one run, make the same thing another way, and compare the bytes. Tests of refusal give a table
// of wrong commands or files and check the message and the folder's contents. A RunResult looks
// into its folder when files() or file() is called, so a later run in the same folder changes what
// an earlier result lists. This helper appends options to a shared base, which keeps the compared
// runs equal in the rest.
std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Binary mode keeps the newlines as given, and the stream closes on return, so the text is
// complete on disk before a render reads it.
void write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Tall enough for two of the PNG writer's bands, so a tile boundary and a
// band boundary both fall inside the picture.
const std::vector<std::string> kPoster = {"--size=100x3000", "--center=1.1,0.9", "--width=0.3",
                                          "--iterations=48"};

TEST(RenderTiles, JoinedTilesAreTheBytesOfOneRender) {
  for (const std::string ext : {"png", "tga"}) {
    for (const std::string scheme : {"e", "d"}) {
      const std::vector<std::string> poster = with(kPoster, {"--scheme=" + scheme});
      const auto whole = std::make_shared<scenario::TempDir>();
      const RunResult one = scenario::run_render(whole, with(poster, {"--output=p." + ext}));
      ASSERT_EQ(one.status, 0) << one.err;
      // 3000 rows split evenly into 3 tiles of 1000 but not into 7 (428 each would leave 4 over),
      // so uneven bands are joined too. One tile checks that a lone band is still a valid set.
      for (const int tiles : {1, 3, 7}) {
        SCOPED_TRACE(ext + " scheme " + scheme + " in " + std::to_string(tiles) + " tiles");
        const auto dir = std::make_shared<scenario::TempDir>();
        for (int k = 1; k <= tiles; ++k) {
          // All the tiles are given the same --output name. The program adds the tile's place to
          // it, as in p-tile2of3.png, so they can share a folder, and join finds them from the
          // plain name and the count.
          const RunResult tile = scenario::run_render(
              dir, with(poster, {"--tile=" + std::to_string(k) + "/" + std::to_string(tiles),
                                 "--threads=2", "--output=p." + ext}));
          ASSERT_EQ(tile.status, 0) << tile.err;
        }
        scenario::RunOptions in_dir;
        in_dir.dir = dir;
        const RunResult joined = scenario::run_torbanix(
            {"join", "--tiles=" + std::to_string(tiles), "--output=p." + ext}, in_dir);
        ASSERT_EQ(joined.status, 0) << joined.err;
        // Compared inside EXPECT_TRUE so that a mismatch does not print whole pictures into the
        // test log.
        EXPECT_TRUE(joined.file("p." + ext) == one.file("p." + ext));
        // Join keeps its inputs: 3 tiles leave 4 files, the tiles and the joined picture.
        EXPECT_EQ(joined.files().size(), static_cast<size_t>(tiles) + 1);
      }
    }
  }
}

// A tile's PNG names its band: --from makes that tile again, byte for byte.
TEST(RenderTiles, ATileIsMadeAgainFromItsPng) {
  const auto dir = std::make_shared<scenario::TempDir>();
  ASSERT_EQ(scenario::run_render(dir, with(kPoster, {"--tile=2/3", "--output=p.png"})).status, 0);
  // No --tile is given here. The band comes from the PNG, which is why the new file is named
  // q-tile2of3.png and not q.png.
  const RunResult again = scenario::run_render(dir, {"--from=p-tile2of3.png", "--output=q.png"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(again.file("q-tile2of3.png") == again.file("p-tile2of3.png"));
  // The band's own height, 3000 / 3 rows, and not that of the whole poster.
  EXPECT_EQ(scenario::read_png(dir->path() / "q-tile2of3.png").height, 1000);
}

TEST(RenderTiles, JoinRefusesWhatIsNotTheTilesOfOnePicture) {
  const std::vector<std::string> small = {"--size=40x30", "--iterations=32"};
  // Each case spoils a set of tiles in one way. In the height case the tiles have 30 / 2 = 15 and
  // 34 / 2 = 17 rows; together that is a picture of 32 rows, whose first half should have 16, so
  // the first tile is the one named.
  const struct {
    std::string name;
    std::vector<std::vector<std::string>> renders;  // run in the folder first
    std::string output;
    int tiles, status;
    std::string message;
  } cases[] = {
      {"a tile missing",
       {with(small, {"--tile=1/3", "--output=p.png"})},
       "p.png",
       3,
       1,
       "cannot read p-tile2of3.png: No such file or directory"},
      {"another picture's tile",
       {with(small, {"--tile=1/2", "--output=p.png"}),
        {"--size=40x30", "--iterations=33", "--tile=2/2", "--output=p.png"}},
       "p.png",
       2,
       2,
       "p-tile2of2.png is not a band of the same picture as p-tile1of2.png"},
      {"bands of another height",
       {with(small, {"--tile=1/2", "--output=p.tga"}),
        {"--size=40x34", "--center=3,2", "--width=6", "--tile=2/2", "--output=p.tga"}},
       "p.tga",
       2,
       2,
       "p-tile1of2.tga has 15 rows; band 1 of 2 of a picture 32 rows high has 16"},
      {"a picture that is no tile",
       {with(small, {"--output=p-tile1of1.png"})},
       "p.png",
       1,
       2,
       "p-tile1of1.png is no tile (it names no band)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto dir = std::make_shared<scenario::TempDir>();
    for (const auto& args : c.renders) ASSERT_EQ(scenario::run_render(dir, args).status, 0);
    // A result filled in by hand, with only its folder in use, serves to list the files. It must
    // be taken before join runs, as the list is compared with the one afterwards.
    const std::vector<std::string> before = scenario::RunResult{0, false, "", "", dir}.files();
    scenario::RunOptions in_dir;
    in_dir.dir = dir;
    const RunResult joined = scenario::run_torbanix(
        {"join", "--tiles=" + std::to_string(c.tiles), "--output=" + c.output}, in_dir);
    EXPECT_EQ(joined.status, c.status);
    // Equality over all of stderr, so a second line or any extra notice fails the test.
    EXPECT_EQ(joined.err, "torbanix join: " + c.message + "\n");
    // These are lists of names: they show a file added or removed, but not one whose contents
    // changed.
    EXPECT_EQ(joined.files(), before) << "nothing is left behind";
  }
  // A damaged tile: its rows cut short.
  const auto dir = std::make_shared<scenario::TempDir>();
  // Both tiles are made whole and from the same options, so the cut below is the only thing wrong
  // with the set.
  for (const char* k : {"--tile=1/2", "--tile=2/2"})
    ASSERT_EQ(scenario::run_render(dir, with(small, {k, "--output=p.png"})).status, 0);
  // A PNG ends with a 12-byte IEND chunk, so taking off 40 bytes removes that and 28 bytes of what
  // stands before it. The start of the file stays intact, and the error is damage rather than a
  // file of the wrong kind.
  fs::resize_file(dir->path() / "p-tile2of2.png",
                  fs::file_size(dir->path() / "p-tile2of2.png") - 40);
  scenario::RunOptions in_dir;
  in_dir.dir = dir;
  const RunResult joined = scenario::run_torbanix({"join", "--tiles=2", "--output=p.png"}, in_dir);
  EXPECT_EQ(joined.status, 2);
  EXPECT_NE(joined.err.find("p-tile2of2.png is damaged"), std::string::npos) << joined.err;
  EXPECT_FALSE(fs::exists(dir->path() / "p.png"));
}

// The limits sit just past what is allowed: 31 tiles of 30 rows would leave one tile without a
// row, and 3/2 asks for a tile beyond the last. Each case has its own folder, so an empty listing
// proves that this run wrote nothing.
TEST(RenderTiles, RefusedWhereABandCannotStandAlone) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--tile=1/2", "--scheme=c"}, "--tile cannot split a dithered picture"},
      {{"--tile=1/2", "--frames=3", "--p=0.4:0.6"}, "--tile splits one picture"},
      {{"--tile=1/31", "--size=40x30"}, "more tiles than the picture's 30 rows"},
      {{"--tile=3/2"}, "--tile must be K/N"},
  };
  for (const auto& c : cases) {
    const auto dir = std::make_shared<scenario::TempDir>();
    const RunResult run = scenario::run_render(dir, with(c.args, {"--output=p.png"}));
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_TRUE(run.files().empty());
  }
}

// Every shard must be given this same full sweep, and --shard then picks frames from it. A shard
// given a shorter film would compute other views for the same frame numbers.
const std::vector<std::string> kFilm = {"--frames=12",     "--center=1.2,0.9", "--width=6:0.002",
                                        "--iterations=96", "--size=48x36",     "--output=film.png"};

// The shards of a film (given, or from a Slurm array's variables) together
// make the frames of one process; a range makes just its frames.
TEST(RenderShards, TheShardsTogetherAreTheFilmOfOneProcess) {
  const auto alone = std::make_shared<scenario::TempDir>();
  const RunResult one = scenario::run_render(alone, kFilm);
  ASSERT_EQ(one.status, 0) << one.err;
  ASSERT_EQ(one.files().size(), 12u);

  // All four shards write into this one folder, as on a farm's shared disk. Their frames have
  // different numbers, so the names do not collide.
  const auto farm = std::make_shared<scenario::TempDir>();
  for (int k = 1; k <= 3; ++k) {
    const RunResult shard =
        scenario::run_render(farm, with(kFilm, {"--shard=" + std::to_string(k) + "/4"}));
    ASSERT_EQ(shard.status, 0) << shard.err;
  }
  // The fourth as the last task of `sbatch --array=0-3`.
  scenario::RunOptions task;
  task.dir = farm;
  // Task 3 of an array that starts at 0 is the fourth of 4, so auto has to mean --shard=4/4 here.
  task.env = {{"SLURM_ARRAY_TASK_ID", "3"},
              {"SLURM_ARRAY_TASK_MIN", "0"},
              {"SLURM_ARRAY_TASK_MAX", "3"},
              {"SLURM_ARRAY_TASK_COUNT", "4"}};
  // Called through run_torbanix because the variables travel in the options, so the render command
  // has to be spelled out.
  const RunResult last = scenario::run_torbanix(with({"render", "--shard=auto"}, kFilm), task);
  ASSERT_EQ(last.status, 0) << last.err;
  // Shards take frames in turn, not in blocks: the fourth of 4 makes frames 4, 8 and 12, hence 3
  // frames between those two names.
  EXPECT_NE(last.err.find("film-0004.png to film-0012.png (3 of the 12 frames)"), std::string::npos)
      << last.err;
  ASSERT_EQ(farm->path().empty(), false);
  const RunResult listed{0, false, "", "", farm};
  // The names must agree before the loop, which looks up each of them in both folders.
  ASSERT_EQ(listed.files(), one.files());
  for (const std::string& name : one.files())
    EXPECT_TRUE(listed.file(name) == one.file(name)) << name;

  const auto range = std::make_shared<scenario::TempDir>();
  const RunResult part = scenario::run_render(range, with(kFilm, {"--frame-range=3-5"}));
  ASSERT_EQ(part.status, 0) << part.err;
  // The range counts from 1 and includes both ends, so 3-5 is three frames, and they keep their
  // numbers from the full film.
  EXPECT_EQ(part.files(),
            (std::vector<std::string>{"film-0003.png", "film-0004.png", "film-0005.png"}));
  // A range must not restart the sweep: its second file is still the fourth view of twelve.
  EXPECT_TRUE(part.file("film-0004.png") == one.file("film-0004.png"));

  // More shards than frames: a share with nothing to do.
  const auto empty = std::make_shared<scenario::TempDir>();
  const RunResult none = scenario::run_render(
      empty, {"--frames=2", "--p=0.4:0.5", "--size=8x6", "--shard=3/3", "--output=f.png"});
  // An idle shard succeeds, so an array with more tasks than frames does not report a failed task.
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_TRUE(none.files().empty());
}

TEST(RenderShards, RefusedWithoutAFilm) {
  for (const std::string option : {"--shard=1/2", "--frame-range=1-2"}) {
    const auto dir = std::make_shared<scenario::TempDir>();
    const RunResult run = scenario::run_render(dir, {option, "--output=p.png"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("chooses frames of a film"), std::string::npos) << run.err;
  }
  const auto dir = std::make_shared<scenario::TempDir>();
  // A range with an open end runs to the last frame; 13 is the first start that a film of 12
  // frames cannot satisfy.
  const RunResult run = scenario::run_render(dir, with(kFilm, {"--frame-range=13-"}));
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("--frame-range starts after the last frame (12)"), std::string::npos);
}

// Any frame of a keyframe film is made again alone, byte for byte, from the
// parameters its PNG carries.
TEST(RenderPath, EachFrameIsMadeAgainFromItsPng) {
  const auto dir = std::make_shared<scenario::TempDir>();
  // A frames= line gives the number of steps from the view above it to the view below. The views
  // therefore fall on frame 1, frame 1 + 6 = 7 and frame 7 + 3 = 10, which makes 10 frames in all.
  write_text(dir->path() / "zoom.txt",
             "# in, then across\n"
             "iterations=64\n"
             "frames=6 ease=smooth\n"
             "center=1.3,0.8 width=0.01 iterations=200\n"
             "frames=3\n"
             "center=1.31,0.8 h=0.6\n");
  const RunResult film = scenario::run_render(
      dir, {"--path=zoom.txt", "--size=48x36", "--ease=linear", "--output=z.png"});
  ASSERT_EQ(film.status, 0) << film.err;
  ASSERT_EQ(film.files().size(), 11u);  // zoom.txt and 10 frames
  // Frames 1, 7 and 10 are the written views, and 4 lies halfway between two of them, so a
  // computed view is traced back as well.
  for (const int k : {1, 4, 7, 10}) {
    char name[32];
    std::snprintf(name, sizeof name, "z-%04d.png", k);
    const RunResult again =
        scenario::run_render(dir, {"--from=" + std::string(name), "--output=again.png"});
    ASSERT_EQ(again.status, 0) << again.err;
    // The same again.png is written anew in each round, so it has to be compared before the next
    // one.
    EXPECT_TRUE(again.file("again.png") == film.file(name)) << name;
  }
  // The keyframes themselves are exact: frame 7 is the second view.
  const RunResult second =
      scenario::run_render(dir, {"--center=1.3,0.8", "--width=0.01", "--iterations=200",
                                 "--size=48x36", "--output=second.png"});
  ASSERT_EQ(second.status, 0);
  // Equal bytes mean that the path reaches the view's values exactly, with no rounding left over
  // from the steps before it.
  EXPECT_TRUE(second.file("second.png") == film.file("z-0007.png"));
}

TEST(RenderPath, MistakesAreOneLineNamingTheirPlace) {
  const struct {
    std::string text;
    std::vector<std::string> more;
    // The position is line:column, counted from 1. A bad value is marked where the value starts
    // (column 5 in "  p=1.5"), an unknown key where the key starts (column 10 after "frames=4 ").
    // The third case names a frame instead: a view 1 wide around 7.9 reaches 8.4, past the limit
    // of 8.
    std::string line;
  } cases[] = {
      {"h=0.5\nframes=4\n  p=1.5\n",
       {},
       "zoom.txt:3:5: --p must be a number strictly between 0 and 1, not \"1.5\""},
      {"h=0.5\nframes=4 eas=smooth\n",
       {},
       "zoom.txt:2:10: a frames= line takes only ease=, not \"eas\""},
      {"frames=2\ncenter=7.9,1 width=1\n", {}, "frame 3: the view must stay within x from -8 to 8"},
      {"h=0.5\n",
       {"--frames=3"},
       "--path gives the film's frames: not with --frames or START:END values"},
  };
  for (const auto& c : cases) {
    const auto dir = std::make_shared<scenario::TempDir>();
    write_text(dir->path() / "zoom.txt", c.text);
    const RunResult run = scenario::run_render(
        dir, with({"--path=zoom.txt", "--size=8x6", "--output=z.png"}, c.more));
    EXPECT_EQ(run.status, 2) << c.text;
    EXPECT_EQ(scenario::split_lines(run.err).front(), "torbanix render: " + c.line);
    // Only the path file may remain. In the case that fails at frame 3, the two frames before it
    // must not be left either.
    EXPECT_EQ(run.files(), std::vector<std::string>{"zoom.txt"});
  }
  const auto dir = std::make_shared<scenario::TempDir>();
  const RunResult missing = scenario::run_render(dir, {"--path=none.txt", "--output=z.png"});
  // An unreadable path file gives status 2, while a missing tile gives join status 1.
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("cannot read the path file \"none.txt\""), std::string::npos);
}

// A size that is not 4:3 keeps square pixels: the default view grows in
// its long direction, around the same centre, and says so; where that
// would leave the form's limits the size is refused with a hint.
TEST(RenderShape, ANon43SizeWidensTheDefaultView) {
  // The default view is 6 by 4.5 around (3, 2.25). At 160x90 the height stays and the width
  // becomes 4.5 * 160 / 90 = 8, so x runs from -1 to 7. At 60x60 the width stays and the height
  // becomes 6, so y runs from -0.75 to 5.25.
  const struct {
    std::string size;
    std::vector<std::string> corners;
    std::string notice;
  } cases[] = {
      {"160x90",
       {"--xmin=-1", "--xmax=7", "--ymin=0", "--ymax=4.5"},
       "--size=160x90 is not 4:3: the default view is widened to x from -1 to 7"},
      {"60x60",
       {"--xmin=0", "--xmax=6", "--ymin=-0.75", "--ymax=5.25"},
       "--size=60x60 is not 4:3: the default view is widened to y from -0.75 to 5.25"},
  };
  for (const auto& c : cases) {
    const auto dir = std::make_shared<scenario::TempDir>();
    const RunResult wide = scenario::run_render(dir, {"--size=" + c.size, "--output=w.png"});
    ASSERT_EQ(wide.status, 0) << wide.err;
    // The widening is a notice on stderr beside a successful status, so stderr with text in it
    // does not mean failure.
    EXPECT_NE(wide.err.find(c.notice + " to keep the pixels square\n"), std::string::npos)
        << wide.err;
    const RunResult given =
        scenario::run_render(dir, with(c.corners, {"--size=" + c.size, "--output=g.png"}));
    ASSERT_EQ(given.status, 0);
    EXPECT_EQ(given.err.find("not 4:3"), std::string::npos) << "corners given are kept";
    // The widened corners must equal the typed ones to the last bit, or the pictures could differ.
    EXPECT_TRUE(given.file("g.png") == wide.file("w.png"));
  }
  const auto dir = std::make_shared<scenario::TempDir>();
  // Twice as high as wide, the view would need a height of 12, with y from -3.75 to 8.25.
  const RunResult tall = scenario::run_render(dir, {"--size=100x200", "--output=t.png"});
  EXPECT_EQ(tall.status, 2);
  EXPECT_NE(tall.err.find("--size=100x200 is too far from 4:3 for the default view: give the view, "
                          "for example --center=3,2.25 --width=6"),
            std::string::npos)
      << tall.err;
  EXPECT_TRUE(tall.files().empty());
}

}  // namespace
