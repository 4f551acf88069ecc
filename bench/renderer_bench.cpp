// Speed of the renderer: the plain one-orbit loop (the reference), the
// interleaved kernel at each width, and whole default pictures single-threaded
// and on worker threads. After the runs a table gives the ratios the
// performance goals are stated in.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <utility>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "render/render_command.hpp"
#include "app/state.hpp"
#include "fractal/kernel.hpp"
#include "fractal/palette.hpp"
#include "fractal/row_pipeline.hpp"
#include "fractal/renderer.hpp"
#include "kernel_lanes.hpp"
#include "pc/host.hpp"
#include "pc/machine.hpp"
#include "video/display.hpp"
#include "../tests/unit/fractal/reference_orbit.hpp"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kKernelRowStep = 8;  // the kernel benchmarks use every 8th row

RenderView default_view(int16_t iterations) {
  return make_render_view(FractalParams{0, 6, 0, 4.5, 0.5, 0.5, iterations}, kWidth, kHeight);
}

// The views of the kernel benchmarks: 0 the default (most orbits settle and
// run to the limit), 1 a chaotic one: a deep zoom on the edge at h = p = 0.9,
// where neighbouring orbits escape after very different numbers of steps,
// so the lanes end at irregular moments.
FractalParams kernel_params(int view, int16_t iterations) {
  if (view == 1) return FractalParams{2.5, 2.5000012, 1.2, 1.2000009, 0.9, 0.9, iterations};
  return FractalParams{0, 6, 0, 4.5, 0.5, 0.5, iterations};
}

const char* kernel_view_name(int view) { return view == 1 ? "chaotic" : "default"; }

// Map steps the rows 0, row_step, 2 row_step, ... of a view take, counted
// by the tests' one-orbit reference (escape: i steps; the limit: the
// limit's), on every core.
int64_t view_steps(int view, int16_t iterations, int row_step) {
  static std::map<std::tuple<int, int, int>, int64_t> known;
  const auto key = std::make_tuple(view, static_cast<int>(iterations), row_step);
  if (const auto it = known.find(key); it != known.end()) return it->second;
  const FractalParams p = kernel_params(view, iterations);
  const reference::View ref{p.xmin, p.xmax,       p.ymin, p.ymax, p.h,
                            p.p,    p.iterations, kWidth, kHeight};
  std::atomic<int> next_row{0};
  std::atomic<int64_t> steps{0};
  std::vector<std::thread> counters;
  for (int t = 0; t < static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); ++t) {
    counters.emplace_back([&] {
      for (int j = next_row.fetch_add(row_step); j < kHeight; j = next_row.fetch_add(row_step)) {
        int64_t row = 0;
        for (int k = 0; k < kWidth; ++k)
          row += std::min(reference::pixel<long double>(ref, k, j).steps, p.iterations + 0);
        steps += row;
      }
    });
  }
  for (std::thread& t : counters) t.join();
  known[key] = steps.load();
  return known[key];
}

// The steps of the fixed points of the one-thread kernel benchmarks.
int64_t kernel_steps(int view, int16_t iterations) {
  return view_steps(view, iterations, kKernelRowStep);
}

// Time per map step, from the steps one benchmark iteration makes.
void count_steps(benchmark::State& state, int64_t steps) {
  state.counters["ns_per_step"] = benchmark::Counter(
      static_cast<double>(steps) * 1e-9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

int cores() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

// The reference: one orbit at a time, pixel by pixel. Arguments: view,
// iterations.
void BM_KernelPlain(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const auto iterations = static_cast<int16_t>(state.range(1));
  const RenderView view = make_render_view(kernel_params(which, iterations), kWidth, kHeight);
  int64_t pixels = 0;
  for (auto _ : state) {
    for (int j = 0; j < kHeight; j += kKernelRowStep) {
      for (int k = 0; k < kWidth; ++k) benchmark::DoNotOptimize(pixel_color_index(view, k, j));
    }
    pixels += int64_t{kWidth} * (kHeight / kKernelRowStep);
  }
  state.SetItemsProcessed(pixels);
  state.SetLabel(kernel_view_name(which));
  count_steps(state, kernel_steps(which, iterations));
}

// The row kernel, the width given by the third argument: 1 to 12 today's
// interleaved kernel, 16 and up the stage-major schedule, 0 the production
// kernel. Arguments: view, iterations, lanes.
void BM_KernelLanes(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const auto iterations = static_cast<int16_t>(state.range(1));
  const RenderView view = make_render_view(kernel_params(which, iterations), kWidth, kHeight);
  const int lanes = static_cast<int>(state.range(2));
  std::vector<int16_t> row(kWidth);
  int64_t pixels = 0;
  for (auto _ : state) {
    for (int j = 0; j < kHeight; j += kKernelRowStep) {
      if (lanes == 0) {
        row_color_indices(view, j, 0, kWidth, row.data());
      } else {
        kernel_lanes::row_color_indices_lanes(view, j, 0, kWidth, row.data(), lanes);
      }
      benchmark::DoNotOptimize(row.data());
    }
    pixels += int64_t{kWidth} * (kHeight / kKernelRowStep);
  }
  state.SetItemsProcessed(pixels);
  state.SetLabel(kernel_view_name(which));
  count_steps(state, kernel_steps(which, iterations));
}

// The row kernel on every core at once: every 2nd row of the view, each
// thread taking the next row. ns_per_step is the wall time per step of all
// threads together (times the thread count: the time of one step on one
// core). Arguments: view, iterations, lanes (as BM_KernelLanes).
constexpr int kAllCoresRowStep = 2;

void BM_KernelAllCores(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const auto iterations = static_cast<int16_t>(state.range(1));
  const RenderView view = make_render_view(kernel_params(which, iterations), kWidth, kHeight);
  const int lanes = static_cast<int>(state.range(2));
  const int threads = cores();
  int64_t pixels = 0;
  for (auto _ : state) {
    std::atomic<int> next_row{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&] {
        std::vector<int16_t> row(kWidth);
        for (int j = next_row.fetch_add(kAllCoresRowStep); j < kHeight;
             j = next_row.fetch_add(kAllCoresRowStep)) {
          if (lanes == 0) {
            row_color_indices(view, j, 0, kWidth, row.data());
          } else {
            kernel_lanes::row_color_indices_lanes(view, j, 0, kWidth, row.data(), lanes);
          }
          benchmark::DoNotOptimize(row.data());
        }
      });
    }
    for (std::thread& w : workers) w.join();
    pixels += int64_t{kWidth} * (kHeight / kAllCoresRowStep);
  }
  state.SetItemsProcessed(pixels);
  state.SetLabel(std::string(kernel_view_name(which)) + ", " + std::to_string(threads) +
                 " threads");
  count_steps(state, view_steps(which, iterations, kAllCoresRowStep));
}

// A whole default picture by the plain loop.
void BM_PicturePlain(benchmark::State& state) {
  const RenderView view = default_view(static_cast<int16_t>(state.range(0)));
  for (auto _ : state) {
    for (int j = 0; j < kHeight; ++j) {
      for (int k = 0; k < kWidth; ++k) benchmark::DoNotOptimize(pixel_color_index(view, k, j));
    }
  }
  state.SetItemsProcessed(int64_t{state.iterations()} * kWidth * kHeight);
}

// A whole default picture through the row machinery the program uses: the
// drawing thread takes every row in order, workers compute ahead (1 thread:
// the drawing thread computes each row itself).
void BM_Picture(benchmark::State& state) {
  const RenderView view = default_view(static_cast<int16_t>(state.range(0)));
  RowPipeline rows(default_kernel(), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    rows.start(RowPlan{view, 0, 1, kHeight, 0, kWidth});
    RowsGuard stop(rows);
    for (int j = 0; j < kHeight; ++j) benchmark::DoNotOptimize(rows.next_row());
  }
  state.SetItemsProcessed(int64_t{state.iterations()} * kWidth * kHeight);
}

// The two kernels side by side: a whole picture through the row machinery,
// args kernel (0 x87, 1 portable, 2 auto), iterations, view (0 the default, 1 a
// chaotic one: h = p = 0.9), threads (0: one per core).
void BM_PictureKernel(benchmark::State& state) {
  const Kernel kernel = state.range(0) == 0   ? Kernel::kX87
                        : state.range(0) == 1 ? Kernel::kPortable
                                              : Kernel::kAuto;
  if (!kernel_available(kernel)) {
    state.SkipWithError("kernel not in this build");
    return;
  }
  const double step = state.range(2) == 0 ? 0.5 : 0.9;
  const RenderView view = make_render_view(
      FractalParams{0, 6, 0, 4.5, step, step, static_cast<int16_t>(state.range(1))}, kWidth,
      kHeight);
  RowPipeline rows(kernel, static_cast<int>(state.range(3)));
  for (auto _ : state) {
    rows.start(RowPlan{view, 0, 1, kHeight, 0, kWidth});
    RowsGuard stop(rows);
    for (int j = 0; j < kHeight; ++j) benchmark::DoNotOptimize(rows.next_row());
  }
  state.SetItemsProcessed(int64_t{state.iterations()} * kWidth * kHeight);
}

void kernel_pair_args(benchmark::internal::Benchmark* b) {
  for (int threads : {1, 0}) {
    for (int view : {0, 1}) {
      for (int iterations : {256, 2048}) {
        for (int kernel : {0, 1}) b->Args({kernel, iterations, view, threads});
      }
    }
  }
}

// The render command end to end: the default picture into a TARGA file.
void BM_RenderCommand(benchmark::State& state) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("torbanix_bench_" + std::to_string(::getpid()) + ".tga"))
                               .string();
  RenderOptions options;
  options.params.iterations = static_cast<int16_t>(state.range(0));
  options.output = path;
  for (auto _ : state) {
    std::string error;
    if (run_render(options, &error) != 0) state.SkipWithError(error.c_str());
  }
  std::filesystem::remove(path);
  state.SetItemsProcessed(int64_t{state.iterations()} * kWidth * kHeight);
}

// The fixed cost of one `torbanix render` run: the program started, a 1x1
// picture of one iteration written, the process ended.
void BM_RenderStartUp(benchmark::State& state) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("torbanix_bench_" + std::to_string(::getpid()) + "_1x1.tga"))
                               .string();
  const std::string output = "--output=" + path;
  char* const argv[] = {const_cast<char*>(TORBANIX_BINARY),  const_cast<char*>("render"),
                        const_cast<char*>("--iterations=1"), const_cast<char*>("--size=1x1"),
                        const_cast<char*>(output.c_str()),   nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    if (::posix_spawn(&pid, TORBANIX_BINARY, nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("cannot start torbanix");
      break;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("torbanix render failed");
      break;
    }
  }
  std::filesystem::remove(path);
}

// Answers every wait for a key at once; time is virtual.
class InstantHost : public pc::Host {
 public:
  void poll(pc::Machine&, bool) override {}
  void wait_for_key(pc::Machine& m) override { m.keyboard().push('x'); }
  void wait(pc::Machine& m, uint32_t ms) override { m.clock().advance_us(uint64_t{ms} * 1000); }
};

// The interactive picture: render_fractal in true colour on the emulated
// adapter, every pixel through put_pixel, then the chord, the answering key
// and the summary screen.
void BM_InteractivePicture(benchmark::State& state) {
  pc::Machine machine;
  InstantHost host;
  machine.attach_host(&host);
  pc::install_machine(&machine);
  reset_program_state();
  probe_vbe();
  select_display_mode(0x112);
  build_master_palette();
  RowPipeline rows(default_kernel(), static_cast<int>(state.range(1)));
  set_program_rows(&rows);
  for (auto _ : state) {
    app_state.scheme = SCHEME_TRUECOLOR;
    set_display_mode(0x112);
    app_state.params = FractalParams{0, 6, 0, 4.5, 0.5, 0.5, static_cast<int16_t>(state.range(0))};
    render_fractal();
  }
  set_program_rows(nullptr);
  machine.attach_host(nullptr);
  pc::install_machine(nullptr);
  state.SetItemsProcessed(int64_t{state.iterations()} * kWidth * kHeight);
}

constexpr int kKernelWidths[] = {1, 2, 4, 6, 8, 10, 12, 16, 20, 24, 32, 48, 0};

void plain_args(benchmark::internal::Benchmark* b) {
  for (int view : {0, 1}) {
    for (int iterations : {256, 2048}) b->Args({view, iterations});
  }
}

void kernel_args(benchmark::internal::Benchmark* b) {
  for (int view : {0, 1}) {
    for (int iterations : {256, 2048}) {
      for (int lanes : kKernelWidths) b->Args({view, iterations, lanes});
    }
  }
}

void all_cores_args(benchmark::internal::Benchmark* b) {
  for (int view : {0, 1}) {
    for (int iterations : {256, 2048}) {
      for (int lanes : {12, 0}) b->Args({view, iterations, lanes});
    }
  }
}

void thread_args(benchmark::internal::Benchmark* b) {
  for (int iterations : {256, 2048}) {
    for (int t = 1; t < cores(); t *= 2) b->Args({iterations, t});
    b->Args({iterations, cores()});
  }
}

BENCHMARK(BM_KernelPlain)->Apply(plain_args)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KernelLanes)->Apply(kernel_args)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KernelAllCores)
    ->Apply(all_cores_args)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);
BENCHMARK(BM_PicturePlain)
    ->Arg(256)
    ->Arg(2048)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Picture)
    ->Apply(thread_args)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);
BENCHMARK(BM_PictureKernel)->Apply(kernel_pair_args)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderCommand)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderStartUp)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_InteractivePicture)
    ->Args({256, 1})
    ->Args({256, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Keeps the pixels per second of every run for the closing table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> rate;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto it = run.counters.find("items_per_second");
      if (it != run.counters.end()) rate[run.benchmark_name()] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double get(const std::string& name) const {
    const auto it = rate.find(name);
    return it == rate.end() ? 0.0 : it->second;
  }
};

std::string picture_name(int iterations, int threads) {
  return "BM_Picture/" + std::to_string(iterations) + "/" + std::to_string(threads) +
         "/min_time:1.000/real_time";
}

void print_ratios(const RatioReporter& r) {
  for (int threads : {1, 0}) {
    for (int view : {0, 1}) {
      for (int iterations : {256, 2048}) {
        auto name = [&](int kernel) {
          return "BM_PictureKernel/" + std::to_string(kernel) + "/" + std::to_string(iterations) +
                 "/" + std::to_string(view) + "/" + std::to_string(threads) + "/real_time";
        };
        const double x87 = r.get(name(0));
        const double portable = r.get(name(1));
        if (x87 <= 0 || portable <= 0) continue;
        std::printf("portable / x87 speed, %s view, %d iterations, %s: %.2f\n",
                    view == 0 ? "default" : "chaotic", iterations,
                    threads == 1 ? "1 thread" : "all cores", portable / x87);
      }
    }
  }
  for (int view : {0, 1}) {
    for (int iterations : {256, 2048}) {
      const std::string it = std::to_string(view) + "/" + std::to_string(iterations);
      const double plain_kernel = r.get("BM_KernelPlain/" + it + "/real_time");
      if (plain_kernel <= 0) continue;
      const double steps_per_pixel =
          static_cast<double>(kernel_steps(view, static_cast<int16_t>(iterations))) /
          (double{kWidth} * (kHeight / kKernelRowStep));
      std::printf("\nKernel on the fixed points (%s view, %d iterations, %.1f steps a pixel):\n",
                  kernel_view_name(view), iterations, steps_per_pixel);
      std::printf("  %-12s %6.2fx  %5.2f ns/step\n", "plain loop", 1.0,
                  1e9 / (plain_kernel * steps_per_pixel));
      for (int lanes : kKernelWidths) {
        const double v = r.get("BM_KernelLanes/" + it + "/" + std::to_string(lanes) + "/real_time");
        if (v <= 0) continue;
        std::printf("  %-12s %6.2fx  %5.2f ns/step\n",
                    lanes == 0 ? "production" : (std::to_string(lanes) + " lanes").c_str(),
                    v / plain_kernel, 1e9 / (v * steps_per_pixel));
      }
    }
  }
  for (int view : {0, 1}) {
    for (int iterations : {256, 2048}) {
      const std::string it = std::to_string(view) + "/" + std::to_string(iterations);
      const std::string suffix = "/min_time:1.000/real_time";
      const double old_kernel = r.get("BM_KernelAllCores/" + it + "/12" + suffix);
      const double new_kernel = r.get("BM_KernelAllCores/" + it + "/0" + suffix);
      if (old_kernel <= 0 || new_kernel <= 0) continue;
      const double steps_per_pixel =
          static_cast<double>(
              view_steps(view, static_cast<int16_t>(iterations), kAllCoresRowStep)) /
          (double{kWidth} * (kHeight / kAllCoresRowStep));
      std::printf(
          "\nAll %d cores (%s view, %d iterations): 12-lane kernel %.3f ns/step (%.2f per core), "
          "production %.3f ns/step (%.2f per core), %.2fx\n",
          cores(), kernel_view_name(view), iterations, 1e9 / (old_kernel * steps_per_pixel),
          1e9 * cores() / (old_kernel * steps_per_pixel), 1e9 / (new_kernel * steps_per_pixel),
          1e9 * cores() / (new_kernel * steps_per_pixel), new_kernel / old_kernel);
    }
  }
  for (int iterations : {256, 2048}) {
    const double plain =
        r.get("BM_PicturePlain/" + std::to_string(iterations) + "/iterations:1/real_time");
    const double single = r.get(picture_name(iterations, 1));
    const double all = r.get(picture_name(iterations, cores()));
    if (plain <= 0 || single <= 0 || all <= 0) continue;
    std::printf("\nDefault picture, %d iterations (plain loop %.0f ms):\n", iterations,
                640.0 * 480 / plain * 1000);
    std::printf("  production kernel, 1 thread    %6.2fx the plain loop (goal 1.8)\n",
                single / plain);
    std::printf("  %2d threads                     %6.2fx the plain loop, %.0f ms\n", cores(),
                all / plain, 640.0 * 480 / all * 1000);
    std::printf("  scaling: %.2f of %d x the 1-thread kernel (goal 0.85)\n",
                all / (cores() * single), cores());
    std::printf("  speed-up over threads:");
    for (int t = 1; t < cores(); t *= 2)
      std::printf("  %d: %.2f", t, r.get(picture_name(iterations, t)) / single);
    std::printf("  %d: %.2f\n", cores(), all / single);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_ratios(reporter);
  benchmark::Shutdown();
  return 0;
}
