// Where the portable kernel's row pieces spend their time, stage by stage
// (RowScheduler: start, predict, correct, settle, compact), on the views of
// bench/README.md's table, by every x86 vector form this processor runs.
//
//   build/bench/bench/torbanix_portable_stages_bench
//
// BM_PortableStages/<form>/<view>: every 16th row of the 1280x960 picture in
// pieces of 8 rows, as the row pipeline computes them on one thread. Its
// counters are nanoseconds per pixel: ns_per_pixel in all, and the share of
// each stage (the processor's time-stamp ticks between the stages, scaled
// to the wall time).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench_views.hpp"
#include "fractal/kernel_portable_vector.hpp"
#include "portable_stages.hpp"

namespace {

using stages::kStageCount;

constexpr const char* kStageNames[kStageCount] = {"start", "predict", "correct", "settle",
                                                  "compact"};
constexpr int kRowStep = 16;
constexpr int kPieceRows = 8;

using Pieces = void (*)(const RenderView&, const int32_t*, int32_t, int32_t, int16_t*,
                        stages::Tally&);

void portable_stages(benchmark::State& state, Pieces pieces, const bench_views::View& v) {
  const RenderView view = make_render_view(v.params, bench_views::kWidth, bench_views::kHeight);
  std::vector<int32_t> rows;
  for (int32_t j = 0; j < bench_views::kHeight; j += kRowStep) rows.push_back(j);
  std::vector<int16_t> out(static_cast<size_t>(kPieceRows) * bench_views::kWidth);
  stages::Tally tally;
  int64_t pixels = 0;
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (size_t n = 0; n < rows.size(); n += kPieceRows) {
      const auto count = static_cast<int32_t>(std::min<size_t>(kPieceRows, rows.size() - n));
      pieces(view, rows.data() + n, count, bench_views::kWidth, out.data(), tally);
      pixels += int64_t{count} * bench_views::kWidth;
    }
    benchmark::DoNotOptimize(out.data());
  }
  const double ns =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin).count();
  uint64_t ticks = 0;
  for (uint64_t t : tally.ticks) ticks += t;
  if (pixels == 0 || ticks == 0) return;
  state.counters["ns_per_pixel"] = ns / static_cast<double>(pixels);
  for (int s = 0; s < kStageCount; ++s) {
    state.counters[kStageNames[s]] = ns * static_cast<double>(tally.ticks[s]) /
                                     static_cast<double>(ticks) / static_cast<double>(pixels);
  }
}

}  // namespace

int main(int argc, char** argv) {
  struct Form {
    const char* name;
    bool here;
    Pieces pieces;
  };
  const Form forms[] = {{"avx512", portable::have_avx512(), stages::pieces_avx512},
                        {"avx2", portable::have_avx2(), stages::pieces_avx2}};
  for (const Form& form : forms) {
    if (!form.here) continue;
    for (const bench_views::View& v : bench_views::kViews) {
      benchmark::RegisterBenchmark(
          (std::string("BM_PortableStages/") + form.name + "/" + v.name).c_str(),
          [pieces = form.pieces, &v](benchmark::State& state) {
            portable_stages(state, pieces, v);
          })
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
