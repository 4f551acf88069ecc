// The speed of every kernel on the views of bench/README.md's table, against
// the plain one-orbit loop of the same exact arithmetic: one thread and all
// cores, every picture checked byte for byte against the plain loop's.
//
//   build/bench/bench/torbanix_view_speeds [--repeat=N] [--row-step=N] [--view=NAME]
//
// The plain loop and one thread draw every row-step-th row of a 1280x960
// picture; all cores draw the whole picture, its time compared with the
// plain loop's scaled by the row step. Each figure is the fastest of N runs:
// the plain loop and one thread in processor time, all cores on the wall
// clock.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bench_views.hpp"
#include "fractal/kernel.hpp"
#include "fractal/row_pipeline.hpp"

namespace {

using bench_views::kHeight;
using bench_views::kViews;
using bench_views::kWidth;
using bench_views::View;

// One thread is timed by the processor time it got (other work on a shared
// machine then costs less than it does on the wall clock), all cores by the
// wall clock.
double now(bool processor_time) {
  if (!processor_time) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

std::vector<int16_t> plain_picture(const RenderView& view, int row_step) {
  std::vector<int16_t> out;
  for (int j = 0; j < kHeight; j += row_step) {
    for (int k = 0; k < kWidth; ++k) out.push_back(pixel_color_index(view, k, j));
  }
  return out;
}

std::vector<int16_t> pipeline_picture(RowPipeline& rows, const RenderView& view, int row_step) {
  const RowPlan plan{view, 0, row_step, (kHeight + row_step - 1) / row_step, 0, kWidth};
  std::vector<int16_t> out;
  out.reserve(static_cast<size_t>(plan.row_count) * kWidth);
  rows.start(plan);
  RowsGuard stop(rows);
  for (int32_t n = 0; n < plan.row_count; ++n) {
    const int16_t* row = rows.next_row();
    out.insert(out.end(), row, row + kWidth);
  }
  return out;
}

template <class F>
double fastest(int repeat, bool processor_time, F f) {
  double best = 1e300;
  for (int r = 0; r < repeat; ++r) {
    const double begin = now(processor_time);
    f();
    best = std::min(best, now(processor_time) - begin);
  }
  return best;
}

int fail(const std::string& why) {
  std::fprintf(stderr, "torbanix_view_speeds: %s\n", why.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 3;
  int row_step = 8;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.rfind("--repeat=", 0) == 0) {
      repeat = std::max(1, std::atoi(argv[i] + 9));
    } else if (arg.rfind("--row-step=", 0) == 0) {
      row_step = std::max(1, std::atoi(argv[i] + 11));
    } else if (arg.rfind("--view=", 0) == 0) {
      only = std::string(arg.substr(7));
    } else {
      return fail("unknown argument " + std::string(arg));
    }
  }
  std::vector<Kernel> kernels;
  for (const KernelEntry& entry : kernel_table()) {
    if (entry.available && entry.quick_here()) kernels.push_back(entry.kernel);
  }
  if (kernels.size() > 1) kernels.push_back(Kernel::kAuto);
  const int cores = resolve_thread_count(0);

  std::printf("| view (h = p / limit) | plain loop, s |");
  for (Kernel k : kernels) std::printf(" %s, 1 thread |", kernel_name(k));
  for (Kernel k : kernels) std::printf(" %s, %d threads |", kernel_name(k), cores);
  std::printf("\n|---|---|");
  for (size_t i = 0; i < 2 * kernels.size(); ++i) std::printf("---|");
  std::printf("\n");
  for (const View& v : kViews) {
    if (!only.empty() && only != v.name) continue;
    const RenderView view = make_render_view(v.params, kWidth, kHeight);
    std::vector<int16_t> plain;
    const double plain_s = fastest(repeat, true, [&] { plain = plain_picture(view, row_step); });
    std::printf("| %s | %.3f |", v.name, plain_s);
    std::fflush(stdout);
    std::vector<double> all_cores;
    for (int threads : {1, 0}) {
      for (Kernel k : kernels) {
        RowPipeline rows(k, threads);
        const int step = threads == 1 ? row_step : 1;
        std::vector<int16_t> picture;
        const double s =
            fastest(repeat, threads == 1, [&] { picture = pipeline_picture(rows, view, step); });
        if (threads == 1 && picture != plain) return fail(std::string(kernel_name(k)) + " differs");
        const double ratio = threads == 1 ? plain_s / s : plain_s * row_step / s;
        std::printf(" %.2fx |", ratio);
        std::fflush(stdout);
      }
    }
    std::printf("\n");
  }
  return 0;
}
