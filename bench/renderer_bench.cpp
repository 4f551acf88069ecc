// Speed of the renderer: the plain one-orbit loop (the reference), the
// interleaved kernel at each width, and whole default pictures single-threaded
// and on worker threads. After the runs a table gives the ratios the
// performance goals are stated in.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "render/render_command.hpp"
#include "app/state.hpp"
#include "fractal/kernel.hpp"
#include "fractal/palette.hpp"
#include "fractal/render_threads.hpp"
#include "fractal/renderer.hpp"
#include "pc/host.hpp"
#include "pc/machine.hpp"
#include "video/display.hpp"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kKernelRowStep = 8;  // the kernel benchmarks use every 8th row

RenderView default_view(int16_t iterations) {
  return make_render_view(FractalParams{0, 6, 0, 4.5, 0.5, 0.5, iterations}, kWidth, kHeight);
}

int cores() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

// The reference: one orbit at a time, pixel by pixel.
void BM_KernelPlain(benchmark::State& state) {
  const RenderView view = default_view(static_cast<int16_t>(state.range(0)));
  int64_t pixels = 0;
  for (auto _ : state) {
    for (int j = 0; j < kHeight; j += kKernelRowStep) {
      for (int k = 0; k < kWidth; ++k) benchmark::DoNotOptimize(pixel_color_index(view, k, j));
    }
    pixels += int64_t{kWidth} * (kHeight / kKernelRowStep);
  }
  state.SetItemsProcessed(pixels);
}

// Interleaved orbits, the width given by the second argument (0: the
// production width).
void BM_KernelLanes(benchmark::State& state) {
  const RenderView view = default_view(static_cast<int16_t>(state.range(0)));
  const int lanes = static_cast<int>(state.range(1));
  std::vector<int16_t> row(kWidth);
  int64_t pixels = 0;
  for (auto _ : state) {
    for (int j = 0; j < kHeight; j += kKernelRowStep) {
      if (lanes == 0) {
        row_color_indices(view, j, 0, kWidth, row.data());
      } else {
        row_color_indices_lanes(view, j, 0, kWidth, row.data(), lanes);
      }
      benchmark::DoNotOptimize(row.data());
    }
    pixels += int64_t{kWidth} * (kHeight / kKernelRowStep);
  }
  state.SetItemsProcessed(pixels);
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
  set_render_threads(static_cast<int>(state.range(1)));
  for (auto _ : state) {
    start_rows(RowPlan{view, 0, 1, kHeight, 0, kWidth});
    RowsGuard rows;
    for (int j = 0; j < kHeight; ++j) benchmark::DoNotOptimize(next_row());
  }
  set_render_threads(0);
  state.SetItemsProcessed(int64_t{state.iterations()} * kWidth * kHeight);
}

// The render command end to end: the default picture into a TARGA file.
void BM_RenderCommand(benchmark::State& state) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("torbanix_bench_" + std::to_string(::getpid()) + ".tga")).string();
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
  set_render_threads(static_cast<int>(state.range(1)));
  for (auto _ : state) {
    app_state.scheme = SCHEME_TRUECOLOR;
    set_display_mode(0x112);
    app_state.params = FractalParams{0, 6, 0, 4.5, 0.5, 0.5, static_cast<int16_t>(state.range(0))};
    render_fractal();
  }
  set_render_threads(0);
  machine.attach_host(nullptr);
  pc::install_machine(nullptr);
  state.SetItemsProcessed(int64_t{state.iterations()} * kWidth * kHeight);
}

void kernel_args(benchmark::internal::Benchmark* b) {
  for (int iterations : {256, 2048}) {
    for (int lanes : {1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 0}) b->Args({iterations, lanes});
  }
}

void thread_args(benchmark::internal::Benchmark* b) {
  for (int iterations : {256, 2048}) {
    for (int t = 1; t < cores(); t *= 2) b->Args({iterations, t});
    b->Args({iterations, cores()});
  }
}

BENCHMARK(BM_KernelPlain)->Arg(256)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KernelLanes)->Apply(kernel_args)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PicturePlain)->Arg(256)->Arg(2048)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Picture)->Apply(thread_args)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_RenderCommand)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InteractivePicture)->Args({256, 1})->Args({256, 0})->Unit(benchmark::kMillisecond)->UseRealTime();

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
  for (int iterations : {256, 2048}) {
    const std::string it = std::to_string(iterations);
    const double plain_kernel = r.get("BM_KernelPlain/" + it + "/real_time");
    if (plain_kernel <= 0) continue;
    std::printf("\nKernel on the fixed points (default view, %d iterations), against the plain loop:\n",
                iterations);
    for (int lanes : {1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 0}) {
      const double v = r.get("BM_KernelLanes/" + it + "/" + std::to_string(lanes) + "/real_time");
      if (v <= 0) continue;
      std::printf("  %-12s %6.2fx\n", lanes == 0 ? "production" : (std::to_string(lanes) + " lanes").c_str(),
                  v / plain_kernel);
    }
  }
  for (int iterations : {256, 2048}) {
    const double plain = r.get("BM_PicturePlain/" + std::to_string(iterations) + "/iterations:1/real_time");
    const double single = r.get(picture_name(iterations, 1));
    const double all = r.get(picture_name(iterations, cores()));
    if (plain <= 0 || single <= 0 || all <= 0) continue;
    std::printf("\nDefault picture, %d iterations (plain loop %.0f ms):\n", iterations, 640.0 * 480 / plain * 1000);
    std::printf("  production kernel, 1 thread    %6.2fx the plain loop (goal 1.8)\n", single / plain);
    std::printf("  %2d threads                     %6.2fx the plain loop, %.0f ms\n", cores(), all / plain,
                640.0 * 480 / all * 1000);
    std::printf("  scaling: %.2f of %d x the 1-thread kernel (goal 0.85)\n", all / (cores() * single), cores());
    std::printf("  speed-up over threads:");
    for (int t = 1; t < cores(); t *= 2) std::printf("  %d: %.2f", t, r.get(picture_name(iterations, t)) / single);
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
