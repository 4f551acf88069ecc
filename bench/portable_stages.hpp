// Where a portable row piece spends its time, stage by stage
// (portable_stages_bench.cpp): a stage clock for RowScheduler that adds the
// processor's time-stamp ticks between its enter() calls to a tally, and the
// row pieces of each x86 vector form with it (one file per form, each
// compiled for its instructions).
#pragma once

#include <x86intrin.h>

#include <cstdint>

#include "fractal/kernel.hpp"
#include "fractal/kernel_portable_row.hpp"

namespace stages {

constexpr int kStageCount = static_cast<int>(portable::simd::Stage::kDone);

struct Tally {
  uint64_t ticks[kStageCount] = {};
};

class TickClock {
 public:
  explicit TickClock(Tally& tally) : tally_(&tally) {}
  void enter(portable::simd::Stage stage) {
    const uint64_t now = __rdtsc();
    if (running_) tally_->ticks[static_cast<int>(stage_)] += now - since_;
    running_ = stage != portable::simd::Stage::kDone;
    stage_ = stage;
    since_ = now;
  }

 private:
  Tally* tally_;
  portable::simd::Stage stage_ = portable::simd::Stage::kStart;
  uint64_t since_ = 0;
  bool running_ = false;
};

// Row pieces as KernelEntry::rows, the stages' ticks added to tally.
void pieces_avx512(const RenderView& view, const int32_t* rows, int32_t row_count, int32_t count,
                   int16_t* out, Tally& tally);
void pieces_avx2(const RenderView& view, const int32_t* rows, int32_t row_count, int32_t count,
                 int16_t* out, Tally& tally);

}  // namespace stages
