// Pieces for a farm: which piece a process is (given, or from a scheduler's
// environment), the frames of a shard, the rows and names of the tiles.
#include "render/farm.hpp"

#include <gtest/gtest.h>

#include <map>

namespace {

// Checks the functions that divide one render among processes: parse_piece picks the piece,
// selected_frames and tile_rows turn it into frames or rows, and parse_frame_range and tile_name
// handle the text around them. The environment reaches parse_piece as a lookup function built from
// a map, so a case can describe a scheduler without touching the real environment. Table rows pair
// an input with its result or part of its refusal. The division tests try each piece of small
// counts and check that together they leave no gap and no overlap.
EnvLookup env_of(std::map<std::string, std::string> vars) {
  // Held by shared pointer: the returned lambda and its copies share one map, so the c_str
  // pointers they hand out stay valid while one of them lives.
  auto held = std::make_shared<std::map<std::string, std::string>>(std::move(vars));
  return [held](const char* name) -> const char* {
    const auto it = held->find(name);
    // An unset name gives nullptr, as getenv does, which keeps it apart from a variable set to an
    // empty string.
    return it == held->end() ? nullptr : it->second.c_str();
  };
}

TEST(PieceTest, GivenOrFromTheScheduler) {
  const struct {
    std::string value;
    std::map<std::string, std::string> env;
    int32_t index, count;  // 0: refused, with `wrong` in the message
    std::string wrong;
  } cases[] = {
      {"2/4", {}, 2, 4, ""},
      {"4/4", {}, 4, 4, ""},
      {"5/4", {}, 0, 0, "must be K/N"},
      {"0/4", {}, 0, 0, "must be K/N"},
      {"1/0", {}, 0, 0, "must be K/N"},
      {"2", {}, 0, 0, "must be K/N"},
      {"a/b", {}, 0, 0, "must be K/N"},
      // Slurm's --array=1-4 and --array=0-3: the task counted from the minimum.
      {"auto",
       {{"SLURM_ARRAY_TASK_ID", "3"},
        {"SLURM_ARRAY_TASK_MIN", "1"},
        {"SLURM_ARRAY_TASK_MAX", "4"},
        {"SLURM_ARRAY_TASK_COUNT", "4"}},
       3,
       4,
       ""},
      {"auto",
       {{"SLURM_ARRAY_TASK_ID", "0"}, {"SLURM_ARRAY_TASK_MIN", "0"}, {"SLURM_ARRAY_TASK_MAX", "3"}},
       1,
       4,
       ""},
      // --array=10-40:10, four tasks.
      {"auto",
       {{"SLURM_ARRAY_TASK_ID", "30"},
        {"SLURM_ARRAY_TASK_MIN", "10"},
        {"SLURM_ARRAY_TASK_MAX", "40"},
        {"SLURM_ARRAY_TASK_STEP", "10"}},
       3,
       4,
       ""},
      {"auto", {{"SLURM_ARRAY_TASK_ID", "2"}, {"SLURM_ARRAY_TASK_COUNT", "3"}}, 3, 3, ""},
      {"auto/3", {{"SLURM_ARRAY_TASK_ID", "2"}}, 3, 3, ""},
      {"auto", {{"SLURM_ARRAY_TASK_ID", "2"}}, 0, 0, "names no count"},
      {"auto/5",
       {{"SLURM_ARRAY_TASK_ID", "1"}, {"SLURM_ARRAY_TASK_MIN", "1"}, {"SLURM_ARRAY_TASK_MAX", "4"}},
       0,
       0,
       "the job array has 4 tasks"},
      {"auto", {{"SLURM_ARRAY_TASK_ID", "x"}}, 0, 0, "SLURM_ARRAY_TASK_ID"},
      {"auto", {{"SLURM_ARRAY_TASK_ID", "5"}, {"SLURM_ARRAY_TASK_COUNT", "3"}}, 0, 0, "outside"},
      // A Kubernetes indexed job: the index from 0, the count given.
      {"auto/8", {{"JOB_COMPLETION_INDEX", "0"}}, 1, 8, ""},
      {"auto/8", {{"JOB_COMPLETION_INDEX", "7"}}, 8, 8, ""},
      {"auto/8", {{"JOB_COMPLETION_INDEX", "8"}}, 0, 0, "from 0 to 7"},
      {"auto", {{"JOB_COMPLETION_INDEX", "1"}}, 0, 0, "auto/N"},
      {"auto", {}, 0, 0, "SLURM_ARRAY_TASK_ID"},
  };
  for (const auto& c : cases) {
    Piece piece;
    // With step 10, minimum 10 and maximum 40, task 30 is piece (30 - 10) / 10 + 1 = 3 of (40 -
    // 10) / 10 + 1 = 4.
    const std::string error = parse_piece("shard", c.value, env_of(c.env), &piece);
    // Pieces count from 1, which leaves index 0 free to mark a refusal.
    if (c.index == 0) {
      EXPECT_NE(error.find(c.wrong), std::string::npos) << c.value << ": " << error;
      // rfind from position 0 finds only a prefix: the message must begin with the option named in
      // the first argument.
      EXPECT_EQ(error.rfind("--shard", 0), 0u) << error;
    } else {
      EXPECT_EQ(error, "") << c.value;
      EXPECT_EQ(piece.index, c.index) << c.value;
      EXPECT_EQ(piece.count, c.count) << c.value;
    }
  }
}

// Every frame falls to exactly one shard, whatever the range.
TEST(ShardTest, TheShardsOfARangeCoverItOnce) {
  for (const auto& [first, last] :
       std::vector<std::pair<int, int>>{{0, 0}, {3, 9}, {5, 0}, {7, 7}}) {
    for (int32_t n = 1; n <= 5; ++n) {
      std::vector<int> seen(12, 0);
      for (int32_t k = 1; k <= n; ++k) {
        for (const int32_t i : selected_frames(12, first, last, {k, n})) {
          ASSERT_GE(i, 0);
          ASSERT_LT(i, 12);
          ++seen[static_cast<size_t>(i)];
        }
      }
      // The range is typed from 1 with both ends included, and 0 leaves an end open. 3-9 becomes
      // indices 2 up to but not including 9; {5, 0} becomes 4 to 11.
      const int begin = first > 0 ? first - 1 : 0;
      const int end = last > 0 ? last : 12;
      for (int i = 0; i < 12; ++i)
        EXPECT_EQ(seen[static_cast<size_t>(i)], i >= begin && i < end ? 1 : 0)
            << "frame " << i << " of range " << first << "-" << last << " in " << n << " shards";
    }
  }
  // Frames are dealt out in turn, not in blocks: shard 2 of 4 starts at index 1 and takes every
  // fourth.
  EXPECT_EQ(selected_frames(12, 0, 0, {2, 4}), (std::vector<int32_t>{1, 5, 9}));
  // With more shards than frames the last ones get an empty list, not an error.
  EXPECT_EQ(selected_frames(3, 0, 0, {4, 4}), std::vector<int32_t>{});
}

TEST(FrameRangeTest, ParsedAsTyped) {
  int32_t a = 0;
  int32_t b = 0;
  EXPECT_EQ(parse_frame_range("3-9", &a, &b), "");
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 9);
  EXPECT_EQ(parse_frame_range("5-", &a, &b), "");
  // b still held 9 from the parse before, so this shows that the open end is written as 0.
  EXPECT_EQ(b, 0);
  for (const char* bad : {"9-3", "0-2", "3", "-4", "a-b", "1-100000"})
    EXPECT_NE(parse_frame_range(bad, &a, &b), "") << bad;
}

TEST(TileTest, BandsCoverThePictureInOrder) {
  for (const int32_t height : {1, 7, 480, 1201}) {
    // No more bands than rows, so height / n is at least 1 and no band is empty.
    for (int32_t n = 1; n <= std::min(height, 9); ++n) {
      int32_t next = 0;
      for (int32_t k = 1; k <= n; ++k) {
        const RowBand band = tile_rows({k, n}, height);
        EXPECT_EQ(band.begin, next);
        // Band sizes differ by one row at most: 480 rows in 7 bands give four of 69 and three of
        // 68.
        EXPECT_GE(band.end - band.begin, height / n);
        EXPECT_LE(band.end - band.begin, height / n + 1);
        next = band.end;
      }
      EXPECT_EQ(next, height);
    }
  }
  // The dot in the folder's name is not taken for the ending.
  EXPECT_EQ(tile_name("a.b/poster.png", {2, 4}), "a.b/poster-tile2of4.png");
  // The tile number is padded to the width of the count, so names sort in tile order.
  EXPECT_EQ(tile_name("poster.tga", {3, 12}), "poster-tile03of12.tga");
  EXPECT_EQ(tile_name("poster", {1, 1}), "poster-tile1of1");
}

}  // namespace
