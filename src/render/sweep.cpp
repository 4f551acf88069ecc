// The frames of a sweep: their parameters, their names, which are complete
// already, and the loop that makes the rest.
#include "render/sweep.hpp"

#include <limits.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "fractal/view_rules.hpp"
#include "render/png_parameters.hpp"
#include "fractal/row_pipeline.hpp"
#include "render/frame_pool.hpp"
#include "render/progress.hpp"
#include "render/output_format.hpp"
#include "render/render_command.hpp"
#include "render/sweep_manifest.hpp"
#include "render/view_options.hpp"
#include "sys/exit_status.hpp"
#include "sys/file_writer.hpp"

namespace {
// Names what stands at a path for the messages of sweep_target_problem, which calls it once
// S_ISREG has been ruled out. A type that none of the tests knows gets the last phrase.
std::string kind_of_file(mode_t mode) {
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISDIR(mode)) return "a folder";
  return "no regular file";
}

}  // namespace

namespace {

// The view and values of a sweep's first frame, or of its last one.
FractalParams sweep_end_view(const RenderOptions& options, bool at_end) {
  // The options hold the start values. The end view overwrites just the ranged ones in this copy,
  // so a parameter without START:END is the same at both ends.
  RenderOptions end = options;
  if (at_end) {
    const SweepOptions& sweep = options.sweep;
    // Indexed by the SweepParameter values themselves, so the order here must be that of the
    // enumerators from kSweepXmin to kSweepP; a new one among them needs its pointer at the same
    // position.
    double* reals[] = {&end.params.xmin, &end.params.xmax, &end.params.ymin,
                       &end.params.ymax, &end.params.h,    &end.params.p};
    for (int k = kSweepXmin; k <= kSweepP; ++k) {
      if (sweep.ranged[static_cast<size_t>(k)]) *reals[k] = sweep.end[static_cast<size_t>(k)];
    }
    // Iterations is an int16_t and width belongs to the centre form, so both are set apart from
    // the table of pointers to doubles in params.
    if (sweep.ranged[kSweepIterations])
      end.params.iterations = static_cast<int16_t>(sweep.end[kSweepIterations]);
    if (sweep.ranged[kSweepWidth]) end.centre.width = sweep.end[kSweepWidth];
  }
  // Must follow the width: resolved earlier, a --width sweep would have the start's view at both
  // ends.
  apply_centre_form(&end);
  return end.params;
}

}  // namespace

// The view rule is applied to the interpolated view, not to the two ends, so each frame is
// adjusted for its own values. Rendering and the --resume check both start from these options, so
// they agree on the frame's parameters.
RenderOptions frame_options(const RenderOptions& options, int32_t index) {
  RenderOptions frame = frame_as_computed(options, index);
  apply_view_rules(frame.params);
  return frame;
}

RenderOptions frame_as_computed(const RenderOptions& options, int32_t index) {
  RenderOptions frame = options;
  const SweepOptions& sweep = options.sweep;
  if (sweep.path) {
    frame.params = sweep.path->frame(index);
  } else if (sweep.frames > 0) {
    // Dividing by frames - 1 puts the last frame exactly on the end: of 5 frames, index 2 gets 2 /
    // 4 = 0.5 and index 4 gets 1. A single frame would divide 0 by 0, so it takes t = 0, the start
    // view.
    const double t = sweep.frames > 1 ? static_cast<double>(index) / (sweep.frames - 1) : 0.0;
    frame.params = between_views(sweep_end_view(options, false), sweep_end_view(options, true),
                                 eased(sweep.ease, t));
  } else {
    apply_centre_form(&frame);
  }
  // The params now hold the resolved view; the centre form copied from the options describes the
  // sweep's start, not this frame, so it is dropped.
  frame.centre = CentreForm{};
  if (sweep.frames > 0) frame.output = frame_file(options, index);
  return frame;
}

std::string frame_file(const RenderOptions& options, int32_t index) {
  const OutputFormat* format = format_for_name(options.output);
  if (format == nullptr || !format->is_film())
    return frame_name(options.output, index, options.sweep.frames);
  // A film's frames as PNG files of its name.
  const std::string& output = options.output;
  // "film.mp4" loses the 4 characters of ".mp4" and becomes "film.png", which frame_name then
  // numbers. The cut goes by length alone, so the output must really end in the format's ending.
  const std::string still = output.substr(0, output.size() - std::strlen(format->ending())) +
                            ".png";
  return frame_name(still, index, options.sweep.frames);
}

std::string frame_name(const std::string& output, int32_t index, int32_t frames) {
  // The digits follow the length of the sweep, not the index, so its names are equally long and
  // sort in frame order: index 6 gives -0007 among 120 frames and -00007 among 12000.
  const int digits = frames > 9999 ? 5 : 4;
  char number[16];
  std::snprintf(number, sizeof number, "-%0*d", digits, index + 1);
  return with_suffix(output, number);
}

bool frame_complete(const RenderOptions& frame, const SweepManifest* manifest) {
  const OutputFormat* format = format_for_output(frame.output);
  if (format == nullptr) return false;
  const PictureSpec spec = picture_spec(frame);
  // Stays empty without a manifest, and also when the manifest has no line for this file with the
  // same parameters; the format's holds decides in either case.
  std::optional<FileDigest> recorded;
  if (manifest != nullptr) recorded = manifest->recorded(frame.output, spec.texts);
  return format->holds(frame.output, spec, recorded);
}

std::string sweep_target_problem(const RenderOptions& options) {
  const int32_t frames = options.sweep.frames;
  if (frames == 0) return "";
  if (options.output == "-") return "the frames of a sweep need a file name, not -";
  // A failing stat, as for a name not yet in use, is no problem. A folder of the output's name
  // passes too, since the frames get numbered names beside it; a folder under a frame's own name
  // is refused in the loop below.
  struct stat st {};
  if (::stat(options.output.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
    return "--output " + options.output + " is " + kind_of_file(st.st_mode) +
           ": the frames of a sweep are files beside it, give a file name";
  // One name stands for all, as frame_name makes them equally long. PATH_MAX counts the closing
  // null: where it is 4096, a name of 4095 bytes passes and one of 4096 is refused.
  const std::string last = frame_file(options, frames - 1);
  if (last.size() >= PATH_MAX)
    return "--output is too long: the frames' names would be " + std::to_string(last.size()) +
           " bytes, more than a path may have (" + std::to_string(PATH_MAX - 1) + ")";
  // Goes over the whole sweep, not just this process's --frame-range or --shard, so a FIFO under
  // the name of another share's frame stops this run too.
  for (int32_t i = 0; i < frames; ++i) {
    const std::string name = frame_file(options, i);
    if (::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      return name + " is " + kind_of_file(st.st_mode) + ", not a frame a sweep may replace";
  }
  return "";
}

namespace {

// Rows to two writers: a film's frame in memory and its kept PNG.
class BothWriters final : public PictureWriter {
 public:
  BothWriters(PictureWriter& a, PictureWriter& b) : a_(a), b_(b) {}
  // The second writer gets the row only if the first took it, so the message in error is that of
  // the writer that failed.
  bool write_row(int32_t y, const uint8_t* rgb, std::string* error) override {
    return a_.write_row(y, rgb, error) && b_.write_row(y, rgb, error);
  }
  bool commit(std::string* error) override { return a_.commit(error) && b_.commit(error); }

 private:
  // Borrowed, not owned: both writers must outlive this object, which run_film keeps for a single
  // render_picture call.
  PictureWriter& a_;
  PictureWriter& b_;
};

// The frames' layout on the cores the options give.
FrameLayout layout_for(const RenderOptions& options, std::size_t frames) {
  // The cast comes before the product, so the pixel count is computed in 64 bits.
  return frame_layout(resolve_thread_count(options.threads),
                      static_cast<int64_t>(options.width) * options.height, frames);
}

// A sweep into a film: the frames in order into the encoder, each also kept
// as a PNG with --keep-frames (and taken from there again by --resume).
int run_film(const RenderOptions& options, const OutputFormat& format, std::string* written,
             std::string* error) {
  const int32_t frames = options.sweep.frames;
  const bool keep = options.film.keep_frames;
  std::vector<bool> kept(static_cast<size_t>(frames));
  // Rows still to be computed, for the progress; a frame taken back from its PNG adds none.
  int64_t rows = 0;
  for (int32_t i = 0; i < frames; ++i) {
    const RenderOptions frame = frame_options(options, i);
    // No manifest is needed: the kept frames are PNGs, which carry their parameters in their text
    // chunks.
    kept[static_cast<size_t>(i)] = keep && options.sweep.resume && frame_complete(frame, nullptr);
    if (!kept[static_cast<size_t>(i)]) rows += frame.height;
  }
  // Frame 0's spec serves the film and the buffer of every frame, which relies on all frames
  // having one width and height: a sweep moves the view, not the picture's size.
  const PictureSpec spec = picture_spec(frame_options(options, 0));
  const std::unique_ptr<FilmWriter> film = format.open_film(options.output, spec, error);
  // The kept frames' folder, held for the run as a sweep's (the film itself
  // holds its own from its open to its commit).
  sys::Folder folder;
  std::string unused;
  // A folder that cannot be opened is no error here: its message goes to unused and held stays
  // null.
  const sys::Folder* held =
      keep && folder.open(sys::folder_of(options.output), true, &unused) ? &folder : nullptr;
  if (film == nullptr) return exit_status::kFailure;
  // Each frame in making: its pixels, and its PNG while that is kept.
  struct Making {
    std::unique_ptr<PictureBuffer> pixels;
    std::unique_ptr<PictureWriter> png;
  };
  // Sized before the run, so no slot moves while frames are made side by side; make and finish
  // touch only slot n.
  std::vector<Making> making(static_cast<size_t>(frames));
  Progress progress(rows, frames);
  // Makes the pixels of frame n, and its PNG when frames are kept, but commits nothing: that is
  // left to finish, which takes the frames in order.
  const auto make = [&](size_t n, int threads, std::string* why) {
    RenderOptions frame = frame_options(options, static_cast<int32_t>(n));
    frame.threads = threads;
    Making& m = making[n];
    m.pixels = std::make_unique<PictureBuffer>(spec);
    if (kept[n]) {
      TextChunks texts;
      // A kept frame is decoded into the buffer instead of computed. If it cannot be read back at
      // the film's size, the run ends; it is not rendered after all, as its rows are missing from
      // the progress total.
      if (decode_whole_png(frame.output, spec.width, spec.height, &texts, &m.pixels->rgb()))
        return exit_status::kSuccess;
      *why = "cannot read back " + frame.output;
      return exit_status::kFailure;
    }
    progress.begin_frame(static_cast<int32_t>(n) + 1);
    if (!keep) return render_picture(frame, *m.pixels, why, &progress);
    PictureSpec kept_spec = picture_spec(frame);
    kept_spec.folder = held;
    m.png = png_format().open(frame.output, kept_spec, why);
    if (m.png == nullptr) return exit_status::kFailure;
    BothWriters both(*m.pixels, *m.png);
    return render_picture(frame, both, why, &progress);
  };
  const auto finish = [&](size_t n, std::string* why) {
    // Moved out of its slot, the frame frees its pixels when finish returns, so memory does not
    // grow with every frame already encoded.
    Making m = std::move(making[n]);
    // The PNG gets its name before the encoder sees the frame, so when the encoder fails a later
    // --resume can still take this frame.
    if (m.png != nullptr && !m.png->commit(why)) return exit_status::kFailure;
    if (!film->add_frame(m.pixels->rgb().data(), why)) return exit_status::kFailure;
    return exit_status::kSuccess;
  };
  const int status = run_frames(static_cast<size_t>(frames), layout_for(options, kept.size()), make,
                                finish, error);
  if (status != exit_status::kSuccess) return status;
  if (!film->commit(error)) return exit_status::kFailure;
  *written = options.output + " (" + std::to_string(frames) + (frames == 1 ? " frame" : " frames") +
             " at " + std::to_string(options.film.fps) + " a second)";
  if (keep) {
    const size_t reused = static_cast<size_t>(std::count(kept.begin(), kept.end(), true));
    *written += " and its frames " + frame_file(options, 0) + " to " +
                frame_file(options, frames - 1) +
                (reused > 0 ? " (" + std::to_string(reused) + " taken as they were)" : "");
  }
  return exit_status::kSuccess;
}

}  // namespace

int run_sweep(const RenderOptions& options, std::string* written, std::string* error) {
  const SweepOptions& sweep = options.sweep;
  const int32_t frames = sweep.frames;
  const OutputFormat* format = format_for_output(options.output);
  if (format == nullptr) {
    *error = "no picture format is named by " + options.output;
    return exit_status::kFailure;
  }
  if (format->is_film()) return run_film(options, *format, written, error);
  // The frames' folder, held for the run: every frame and the manifest go
  // into the folder named at the start, whatever is put under its name
  // meanwhile. One that cannot be opened is left to the first frame to say.
  sys::Folder folder;
  std::string unused;
  const sys::Folder* held = folder.open(sys::folder_of(options.output), true, &unused) ? &folder
                                                                                       : nullptr;
  const std::vector<int32_t> chosen =
      selected_frames(frames, sweep.first_frame, sweep.last_frame, sweep.shard);
  std::vector<RenderOptions> todo;
  std::vector<int32_t> numbers;
  int64_t rows = 0;
  // A format without room for the parameters has them kept beside the
  // frames.
  std::optional<SweepManifest> manifest;
  if (!format->keeps_parameters()) {
    manifest.emplace(options.output, held);
    // Without --resume the earlier lines are not read, yet record still appends after them; a
    // later load lets the newest line of a frame win.
    if (sweep.resume) manifest->load();
  }
  const SweepManifest* known = manifest ? &*manifest : nullptr;
  for (const int32_t i : chosen) {
    RenderOptions frame = frame_options(options, i);
    if (sweep.resume && frame_complete(frame, known)) continue;
    rows += frame.height;
    todo.push_back(std::move(frame));
    numbers.push_back(i + 1);
  }
  const size_t skipped = chosen.size() - todo.size();
  std::vector<std::unique_ptr<PictureWriter>> files(todo.size());
  Progress progress(rows, frames);
  const auto make = [&](size_t n, int threads, std::string* why) {
    RenderOptions& frame = todo[n];
    frame.threads = threads;
    PictureSpec spec = picture_spec(frame);
    spec.folder = held;
    files[n] = format->open(frame.output, spec, why);
    if (files[n] == nullptr) return exit_status::kFailure;
    progress.begin_frame(numbers[n]);
    return render_picture(frame, *files[n], why, &progress);
  };
  const auto finish = [&](size_t n, std::string* why) {
    const std::unique_ptr<PictureWriter> file = std::move(files[n]);
    // The commit must come first: record reads the file back under its final name to take its
    // digest.
    if (!file->commit(why)) return exit_status::kFailure;
    if (manifest && !manifest->record(todo[n].output, picture_spec(todo[n]).texts, why))
      return exit_status::kFailure;
    return exit_status::kSuccess;
  };
  if (const int status =
          run_frames(todo.size(), layout_for(options, todo.size()), make, finish, error);
      status != exit_status::kSuccess)
    return status;
  // Has to return before front() and back() below, which are undefined on an empty vector.
  if (chosen.empty()) {
    *written = "nothing: no frame of the " + std::to_string(frames) + " falls to this share";
    return 0;
  }
  const std::string range =
      frame_name(options.output, chosen.front(), frames) +
      (chosen.size() > 1 ? " to " + frame_name(options.output, chosen.back(), frames) : "");
  const size_t count = chosen.size();
  const std::string counted = count == static_cast<size_t>(frames)
                                  ? std::to_string(frames) + (frames == 1 ? " frame" : " frames")
                                  : std::to_string(count) + " of the " + std::to_string(frames) +
                                        " frames";
  // Counts refer to this process's share: with 10 frames chosen and 4 complete, the text says 6 of
  // the 10 frames were made and 4 were already complete.
  if (skipped == 0) {
    *written = range + " (" + counted + ")";
  } else if (todo.empty()) {
    *written = "nothing: all " + std::to_string(skipped) + " frames " + range + " were complete";
  } else {
    *written = std::to_string(todo.size()) + " of the " + std::to_string(count) + " frames " +
               range + " (" + std::to_string(skipped) + " already complete)";
  }
  return exit_status::kSuccess;
}
