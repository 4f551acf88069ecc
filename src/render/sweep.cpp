// The frames of a sweep: their parameters, their names, which are complete
// already, and the loop that makes the rest.
#include "render/sweep.hpp"

#include <limits.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "fractal/view_rules.hpp"
#include "render/png_parameters.hpp"
#include "render/progress.hpp"
#include "render/output_format.hpp"
#include "render/render_command.hpp"
#include "render/sweep_manifest.hpp"
#include "render/view_options.hpp"
#include "sys/exit_status.hpp"

namespace {
std::string kind_of_file(mode_t mode) {
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISDIR(mode)) return "a folder";
  return "no regular file";
}

}  // namespace

bool split_range(const std::string& value, std::string* start, std::string* end) {
  const size_t colon = value.find(':');
  if (colon == std::string::npos) {
    *start = value;
    return false;
  }
  *start = value.substr(0, colon);
  *end = value.substr(colon + 1);
  return true;
}

RenderOptions frame_options(const RenderOptions& options, int32_t index) {
  RenderOptions frame = frame_as_computed(options, index);
  apply_view_rules(frame.params);
  return frame;
}

RenderOptions frame_as_computed(const RenderOptions& options, int32_t index) {
  RenderOptions frame = options;
  const SweepOptions& sweep = options.sweep;
  if (sweep.frames > 0) {
    const double t = sweep.frames > 1 ? static_cast<double>(index) / (sweep.frames - 1) : 0.0;
    double* reals[] = {&frame.params.xmin, &frame.params.xmax, &frame.params.ymin,
                       &frame.params.ymax, &frame.params.h,    &frame.params.p};
    for (int k = kSweepXmin; k <= kSweepP; ++k) {
      if (sweep.ranged[static_cast<size_t>(k)])
        *reals[k] = std::lerp(*reals[k], sweep.end[static_cast<size_t>(k)], t);
    }
    if (sweep.ranged[kSweepIterations]) {
      frame.params.iterations = static_cast<int16_t>(std::lround(
          std::lerp(static_cast<double>(frame.params.iterations), sweep.end[kSweepIterations], t)));
    }
    if (sweep.ranged[kSweepWidth])
      frame.centre.width = std::lerp(frame.centre.width, sweep.end[kSweepWidth], t);
    frame.output = frame_name(options.output, index, sweep.frames);
  }
  apply_centre_form(&frame);
  return frame;
}

std::string frame_name(const std::string& output, int32_t index, int32_t frames) {
  const size_t slash = output.rfind('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = output.rfind('.');
  if (dot == std::string::npos || dot <= base)
    dot = output.size();  // no extension (".name" is a name)
  const int digits = frames > 9999 ? 5 : 4;
  char number[16];
  std::snprintf(number, sizeof number, "-%0*d", digits, index + 1);
  return output.substr(0, dot) + number + output.substr(dot);
}

bool frame_complete(const RenderOptions& frame, const SweepManifest* manifest) {
  const OutputFormat* format = format_for_output(frame.output);
  if (format == nullptr) return false;
  const PictureSpec spec = picture_spec(frame);
  std::optional<FileDigest> recorded;
  if (manifest != nullptr) recorded = manifest->recorded(frame.output, spec.texts);
  return format->holds(frame.output, spec, recorded);
}

std::string sweep_target_problem(const RenderOptions& options) {
  const int32_t frames = options.sweep.frames;
  if (frames == 0) return "";
  if (options.output == "-") return "the frames of a sweep need a file name, not -";
  struct stat st {};
  if (::stat(options.output.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
    return "--output " + options.output + " is " + kind_of_file(st.st_mode) +
           ": the frames of a sweep are files beside it, give a file name";
  const std::string last = frame_name(options.output, frames - 1, frames);
  if (last.size() >= PATH_MAX)
    return "--output is too long: the frames' names would be " + std::to_string(last.size()) +
           " bytes, more than a path may have (" + std::to_string(PATH_MAX - 1) + ")";
  for (int32_t i = 0; i < frames; ++i) {
    const std::string name = frame_name(options.output, i, frames);
    if (::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      return name + " is " + kind_of_file(st.st_mode) + ", not a frame a sweep may replace";
  }
  return "";
}

int run_sweep(const RenderOptions& options, std::string* written, std::string* error) {
  const int32_t frames = options.sweep.frames;
  std::vector<RenderOptions> todo;
  std::vector<int32_t> numbers;
  int64_t rows = 0;
  // A format without room for the parameters has them kept beside the
  // frames.
  const OutputFormat* format = format_for_output(options.output);
  std::optional<SweepManifest> manifest;
  if (format != nullptr && !format->keeps_parameters()) {
    manifest.emplace(options.output);
    if (options.sweep.resume) manifest->load();
  }
  const SweepManifest* known = manifest ? &*manifest : nullptr;
  for (int32_t i = 0; i < frames; ++i) {
    RenderOptions frame = frame_options(options, i);
    if (options.sweep.resume && frame_complete(frame, known)) continue;
    rows += frame.height;
    todo.push_back(std::move(frame));
    numbers.push_back(i + 1);
  }
  const size_t skipped = static_cast<size_t>(frames) - todo.size();
  {
    Progress progress(rows, frames);
    for (size_t n = 0; n < todo.size(); ++n) {
      progress.begin_frame(numbers[n]);
      const int status = run_render(todo[n], error, &progress);
      if (status != exit_status::kSuccess) return status;
      if (manifest && !manifest->record(todo[n].output, picture_spec(todo[n]).texts, error))
        return exit_status::kFailure;
    }
  }
  const std::string range =
      frame_name(options.output, 0, frames) +
      (frames > 1 ? " to " + frame_name(options.output, frames - 1, frames) : "");
  if (skipped == 0) {
    *written = range + " (" + std::to_string(frames) + (frames == 1 ? " frame)" : " frames)");
  } else if (todo.empty()) {
    *written = "nothing: all " + std::to_string(skipped) + " frames " + range + " were complete";
  } else {
    *written = std::to_string(todo.size()) + " of the " + std::to_string(frames) + " frames " +
               range + " (" + std::to_string(skipped) + " already complete)";
  }
  return exit_status::kSuccess;
}
