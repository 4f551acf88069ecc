// Speed of the explorer: the exact frame of the default view at 1280x960 and
// 256 iterations on every core, beside `render` of the same view; and the
// time from a wheel notch to the first approximate picture (the last one
// resampled to the new view), while the workers are busy with the frame
// before.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>

#include "explore/explorer.hpp"
#include "render/render_command.hpp"

namespace {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 960;

void wait_standing(explore::Explorer& e) {
  while (!e.standing()) {
    e.update();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// From a new explorer (its workers start at once) to the exact picture
// taken in; `job_ms` is the frame job's own time, from its start to its
// last row coloured.
void BM_ExploreExactFrame(benchmark::State& state) {
  double job_seconds = 0;
  for (auto _ : state) {
    explore::Explorer e(explore::View{}, kWidth, kHeight, 0);
    wait_standing(e);
    job_seconds += e.exact_seconds();
  }
  state.counters["job_ms"] =
      benchmark::Counter(job_seconds * 1000 / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ExploreExactFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// `torbanix render` of the same view and size, to /dev/null (a TARGA
// stream: no compression), on every core.
void BM_RenderSameView(benchmark::State& state) {
  RenderOptions o;
  o.width = kWidth;
  o.height = kHeight;
  o.output = "/dev/null";
  for (auto _ : state) {
    std::string error;
    if (run_render(o, &error) != 0) state.SkipWithError(error.c_str());
  }
}
BENCHMARK(BM_RenderSameView)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// A notch in or out about a point, and the picture for it in hand: what the
// window then uploads and shows. The frame before is still being computed
// (every notch cancels it), as when the wheel spins.
void BM_ExploreNotchToFirstFrame(benchmark::State& state) {
  explore::Explorer e(explore::View{}, kWidth, kHeight, 0);
  wait_standing(e);
  int n = 0;
  for (auto _ : state) {
    e.zoom_at(400, 300, n++ % 2 == 0 ? 1 : -1);
    e.update();
    benchmark::DoNotOptimize(e.picture().data());
  }
}
BENCHMARK(BM_ExploreNotchToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
