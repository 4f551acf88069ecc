// Splitting work so that a farm's scheduler runs the pieces: a film's frames
// by --shard=K/N and --frame-range=A-B, a poster by --tile=K/N into bands
// that `torbanix join` puts back together. Each piece is an ordinary render
// with its own file; the scheduler (a Slurm job array, a Kubernetes indexed
// job, GNU parallel) starts the pieces and nothing here talks to it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Piece K of N, K from 1.
struct Piece {
  int32_t index = 0;  // 0: not split
  int32_t count = 0;
  bool given() const { return index > 0; }
};

// Reads one environment variable; nullptr when it is not set.
using EnvLookup = std::function<const char*(const char*)>;
EnvLookup process_environment();

inline constexpr int32_t kMaxPieces = 99999;

// The value of --shard or --tile: "K/N" (1 <= K <= N), or "auto" / "auto/N"
// for the index the scheduler gives the task: a Slurm job array's
// SLURM_ARRAY_TASK_ID, counted from SLURM_ARRAY_TASK_MIN in steps of
// SLURM_ARRAY_TASK_STEP, N from SLURM_ARRAY_TASK_COUNT (without the
// minimum, the ID counts from 0 and the count is needed); or a Kubernetes
// indexed job's JOB_COMPLETION_INDEX (from 0), whose count the job does not
// announce, so it is given as auto/N. "" on success, else what is wrong
// (`option` names the option in the message).
std::string parse_piece(const std::string& option, const std::string& value, const EnvLookup& env,
                        Piece* piece);

// The value of --frame-range: "A-B", frames A to B counted from 1; "A-" to
// the last frame. `last` is 0 for "A-".
std::string parse_frame_range(const std::string& value, int32_t* first, int32_t* last);

// The frames (0-based) that this process makes of a film of `frames`: those
// of the range [first, last] (1-based; last 0: to the end), then every N-th
// of them from the K-th for a shard K/N.
std::vector<int32_t> selected_frames(int32_t frames, int32_t first, int32_t last,
                                     const Piece& shard);

// Screen rows [begin, end) of tile K of N of a picture `height` rows high,
// counted from the top: the bands differ in height by one row at most.
struct RowBand {
  int32_t begin = 0;
  int32_t end = 0;
};
RowBand tile_rows(const Piece& tile, int32_t height);

// The output name with `suffix` before the extension of the file's own name
// ("a.b/film.png", "-0001" -> "a.b/film-0001.png"; ".name" has none).
std::string with_suffix(const std::string& output, const std::string& suffix);

// "poster.png" -> "poster-tile2of4.png" for tile 2 of 4; the numbers as wide
// as N, so the tiles sort in order.
std::string tile_name(const std::string& output, const Piece& tile);
