// Pieces of a film or a poster for a farm: which piece this process is,
// and what belongs to it.
#include "render/farm.hpp"

#include <cstdlib>
#include <optional>

#include "sys/number.hpp"
#include "sys/shown_text.hpp"

namespace {

// Gives an empty result both for an unset variable and for text that is not a number in range.
// Callers that treat the two differently test the pointer first, as slurm_piece does for the step,
// the count and the minimum.
std::optional<long long> whole(const char* text, long long min, long long max) {
  if (text == nullptr) return std::nullopt;
  return sys::parse_whole(text, min, max);
}

// The index and count a Slurm job array gives its task; `given` is the
// count of --shard=auto/N, used where Slurm names none. "" when it did.
std::string slurm_piece(const EnvLookup& env, std::optional<long long> given, Piece* piece) {
  // Leaves *piece untouched unless it returns "". The caller has already found the task ID set, so
  // id_text is not null here.
  const char* id_text = env("SLURM_ARRAY_TASK_ID");
  const std::optional<long long> id = whole(id_text, 0, 1LL << 31);
  if (!id) return "SLURM_ARRAY_TASK_ID is not a task number: " + sys::quoted_text(id_text);
  const char* min_text = env("SLURM_ARRAY_TASK_MIN");
  const char* max_text = env("SLURM_ARRAY_TASK_MAX");
  const char* step_text = env("SLURM_ARRAY_TASK_STEP");
  const char* count_text = env("SLURM_ARRAY_TASK_COUNT");
  // An unset step counts as 1. The lower bound of 1 keeps the remainder and division below from
  // dividing by zero.
  const std::optional<long long> step = step_text ? whole(step_text, 1, 1LL << 31) : 1;
  if (!step) return "SLURM_ARRAY_TASK_STEP is not a step: " + sys::quoted_text(step_text);
  std::optional<long long> count = count_text ? whole(count_text, 1, kMaxPieces) : std::nullopt;
  if (count_text != nullptr && !count)
    return "SLURM_ARRAY_TASK_COUNT must be from 1 to " + std::to_string(kMaxPieces) + ", not " +
           sys::quoted_text(count_text);
  long long index = *id;  // from 0
  if (min_text != nullptr) {
    // Bounding the minimum by the ID keeps the index from going negative.
    const std::optional<long long> min = whole(min_text, 0, *id);
    if (!min) return "SLURM_ARRAY_TASK_MIN must be a task number up to the task's own";
    // With minimum 10 and step 5, ID 20 gives index 2, while ID 22 leaves a remainder of 2 and is
    // refused.
    if ((*id - *min) % *step != 0) return "SLURM_ARRAY_TASK_ID is not on the array's steps";
    index = (*id - *min) / *step;
    const std::optional<long long> max = whole(max_text, *min, 1LL << 31);
    // The maximum need not fall on a step: 1 to 10 in steps of 4 runs tasks 1, 5 and 9, and 9 / 4
    // + 1 = 3. An unset or unreadable maximum leaves the count empty for the fallback below.
    if (!count && max) count = (*max - *min) / *step + 1;
  }
  if (!count) count = given;
  if (!count)
    return "a Slurm array task without SLURM_ARRAY_TASK_COUNT or SLURM_ARRAY_TASK_MIN/MAX "
           "names no count: give auto/N";
  // Without a minimum the index is the ID itself, so ID 4 with a count of 4 ends here.
  if (index >= *count) return "SLURM_ARRAY_TASK_ID lies outside the array's count";
  piece->index = static_cast<int32_t>(index + 1);
  piece->count = static_cast<int32_t>(*count);
  return "";
}

}  // namespace

EnvLookup process_environment() {
  return [](const char* name) -> const char* { return std::getenv(name); };
}

std::string parse_piece(const std::string& option, const std::string& value, const EnvLookup& env,
                        Piece* piece) {
  const std::string wrong = "--" + option +
                            " must be K/N (1 <= K <= N <= " + std::to_string(kMaxPieces) +
                            "), auto or auto/N, not " + sys::quoted_text(value);
  const size_t slash = value.find('/');
  // With no slash, slash is npos and this takes the whole value.
  const std::string first = value.substr(0, slash);
  std::optional<long long> count;
  if (slash != std::string::npos) {
    count = sys::parse_whole(value.substr(slash + 1), 1, kMaxPieces);
    if (!count) return wrong;
  }
  if (first != "auto") {
    // The count is the upper bound for K, so 5/4 fails. A bare "3" fails too, as it has no count.
    const std::optional<long long> index = count ? sys::parse_whole(first, 1, *count)
                                                 : std::nullopt;
    if (!index) return wrong;
    piece->index = static_cast<int32_t>(*index);
    piece->count = static_cast<int32_t>(*count);
    return "";
  }
  // Filled in apart from *piece, so a failure further down leaves the caller's piece as it was.
  Piece found;
  // Slurm's variable wins when both schedulers' variables are set.
  if (env("SLURM_ARRAY_TASK_ID") != nullptr) {
    const std::string why = slurm_piece(env, count, &found);
    if (!why.empty()) return "--" + option + "=auto: " + why;
  } else if (const char* index_text = env("JOB_COMPLETION_INDEX")) {
    if (!count)
      return "--" + option +
             "=auto: a Kubernetes indexed job does not announce its count: give --" + option +
             "=auto/N with N the job's completions";
    const std::optional<long long> index = whole(index_text, 0, *count - 1);
    if (!index)
      return "--" + option + "=auto: JOB_COMPLETION_INDEX must be from 0 to " +
             std::to_string(*count - 1) + ", not " + sys::quoted_text(index_text);
    found = {static_cast<int32_t>(*index + 1), static_cast<int32_t>(*count)};
  } else {
    return "--" + option +
           "=auto needs SLURM_ARRAY_TASK_ID (a Slurm job array) or JOB_COMPLETION_INDEX (a "
           "Kubernetes indexed job) in the environment";
  }
  // A count that Slurm's variables gave must agree with the N of auto/N; otherwise the pieces
  // would be cut for a different total than the tasks that run.
  if (count && found.count != *count)
    return "--" + option + "=auto/" + std::to_string(*count) + ": the job array has " +
           std::to_string(found.count) + " tasks";
  *piece = found;
  return "";
}

std::string parse_frame_range(const std::string& value, int32_t* first, int32_t* last) {
  const std::string wrong =
      "--frame-range must be A-B or A- (frames counted from 1, A <= B), not " +
      sys::quoted_text(value);
  const size_t dash = value.find('-');
  if (dash == std::string::npos) return wrong;
  const std::optional<long long> a = sys::parse_whole(value.substr(0, dash), 1, 99999);
  const std::string tail = value.substr(dash + 1);
  // An empty tail becomes 0, the open end. Otherwise A is the lower bound for B, which refuses
  // "9-3"; a bad A is never dereferenced.
  const std::optional<long long> b = tail.empty()
                                         ? std::optional<long long>(0)
                                         : (a ? sys::parse_whole(tail, *a, 99999) : std::nullopt);
  if (!a || !b) return wrong;
  *first = static_cast<int32_t>(*a);
  *last = static_cast<int32_t>(*b);
  return "";
}

std::vector<int32_t> selected_frames(int32_t frames, int32_t first, int32_t last,
                                     const Piece& shard) {
  const int32_t begin = first > 0 ? first - 1 : 0;
  // A range that runs past the film is cut to its length; one that starts past it yields an empty
  // list.
  const int32_t end = last > 0 && last < frames ? last : frames;
  std::vector<int32_t> chosen;
  const int32_t step = shard.given() ? shard.count : 1;
  // The shard counts from the start of the range, not of the film: 10 frames, range 3-9 and shard
  // 2/3 start at 3 and step by 3, choosing 3 and 6.
  for (int32_t i = begin + (shard.given() ? shard.index - 1 : 0); i < end; i += step)
    chosen.push_back(i);
  return chosen;
}

RowBand tile_rows(const Piece& tile, int32_t height) {
  if (!tile.given()) return {0, height};
  // Neighbouring tiles compute their shared edge from the same k, so bands neither overlap nor
  // leave gaps. Height 10 in 4 tiles has edges 0, 2, 5, 7, 10. The product is 64-bit because k *
  // height can exceed 32 bits.
  const auto at = [&](int64_t k) { return static_cast<int32_t>(k * height / tile.count); };
  return {at(tile.index - 1), at(tile.index)};
}

std::string with_suffix(const std::string& output, const std::string& suffix) {
  const size_t slash = output.rfind('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = output.rfind('.');
  // A dot in a directory name or at the start of the file name is no extension: "a.b/film" has its
  // last dot at 1, before base 4, so the suffix goes at the end.
  if (dot == std::string::npos || dot <= base) dot = output.size();
  return output.substr(0, dot) + suffix + output.substr(dot);
}

std::string tile_name(const std::string& output, const Piece& tile) {
  const std::string count = std::to_string(tile.count);
  std::string index = std::to_string(tile.index);
  // Needs index <= count, or the unsigned subtraction could wrap. Tile 3 of 12 gets one zero and
  // becomes "03".
  index.insert(0, count.size() - index.size(), '0');
  return with_suffix(output, "-tile" + index + "of" + count);
}
