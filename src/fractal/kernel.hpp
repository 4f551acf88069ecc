// The per-pixel work of every picture: the starting point of a pixel, the
// orbit of the Volterra-Lotka map from it and the master-palette index of its
// outcome. Shared by render_fractal and the batch render command, so that both
// draw the same picture bit for bit.
#pragma once

#include <atomic>
#include <cfloat>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "vocabulary/fractal_params.hpp"

// The kernels rely on double arithmetic being plain IEEE double (SSE2), with
// no excess precision that would round the double steps twice.
static_assert(FLT_EVAL_METHOD == 0, "double arithmetic must not use excess precision");

// An orbit has escaped once its squared distance from the origin passes this.
constexpr double kEscapeRadiusSquared = 256.0;

// What the set-up of one picture fixes: the lower-left corner, the steps of
// one pixel, half the corrector step, the predictor step and the limit.
struct RenderView {
  double x_lo;
  double y_lo;
  double dx;
  double dy;
  double half_h;
  double p;
  int16_t iterations;
};

// The implementations of the per-pixel work, which draw the same pictures:
// the x87 kernel holds the extended expressions in long double (built only
// where long double is the x87 80-bit format), the portable kernel emulates
// them exactly with double and integer arithmetic (built everywhere; quick
// where the processor has a vector form for it). kAuto is no kernel but a
// choice: the faster of the quick kernels, raced now and then on a few
// columns of the picture (see row_pipeline.cpp); since every kernel is
// exact, the choice never changes a pixel.
enum class Kernel { kAuto, kX87, kPortable };

// One entry of the kernel table.
struct KernelEntry {
  Kernel kernel;
  const char* name;
  // Whether this build has it, and whether it runs its quick form on this
  // processor (the portable kernel without one is the slow exact emulation).
  bool available;
  bool (*quick_here)();
  // The starting points of column k and row j.
  double (*start_x)(const RenderView& view, int32_t k);
  double (*start_y)(const RenderView& view, int32_t j);
  // Master-palette index (0-836) of pixel (k, j): one orbit, the plain way.
  int16_t (*pixel)(const RenderView& view, int32_t k, int32_t j);
  // Indices of columns k_begin .. k_begin + count - 1 of row j into out[0 ..
  // count - 1], equal to pixel for each, with several orbits interleaved.
  void (*row)(const RenderView& view, int32_t j, int32_t k_begin, int32_t count, int16_t* out);
  // The same for several rows as one piece: the columns of rows[0], rows[1],
  // ... into out, row after row. Lanes flow from one row into the next, so
  // the long orbits at the end of each row run beside each other. Once
  // *cancelled (if given) is set no more pixels are begun and out is left
  // incomplete.
  void (*rows)(const RenderView& view, const int32_t* rows, int32_t row_count, int32_t k_begin,
               int32_t count, int16_t* out, const std::atomic<bool>* cancelled);
};

// Every kernel this program knows (x87, portable), available here or not.
std::span<const KernelEntry> kernel_table();
// The entry of a kernel (not kAuto).
const KernelEntry& kernel_entry(Kernel kernel);

// Whether this build has the kernel (kAuto: always).
bool kernel_available(Kernel kernel);
// The default of this build: kAuto where more than one kernel is quick here,
// else the quick one (or, with none, the first available).
Kernel default_kernel();
// "auto", "x87" or "portable"; nullopt for another name.
std::optional<Kernel> kernel_from_name(std::string_view name);
const char* kernel_name(Kernel kernel);

// The set-up of a picture of x_res x y_res pixels from params.
RenderView make_render_view(const FractalParams& params, int16_t x_res, int16_t y_res);

// The per-pixel work of the reference kernel of this build (x87 where it is
// built, else portable): the same results as every other kernel's.
double pixel_start_x(const RenderView& view, int32_t k);
double pixel_start_y(const RenderView& view, int32_t j);
int16_t pixel_color_index(const RenderView& view, int32_t k, int32_t j);
void row_color_indices(const RenderView& view, int32_t j, int32_t k_begin, int32_t count,
                       int16_t* out);

// The outcome of an orbit, turned into a master-palette index by the three
// colour rules (inline: the kernels' inner loops call it once a pixel).
inline int16_t color_index_of(const RenderView& view, double x0, double v, int16_t i) {
  int16_t index = 0;
  if (v > kEscapeRadiusSquared) {
    index = static_cast<int16_t>((i + 825) % 837);
  }
  if (i == view.iterations + 1) {
    // 128 v is exact; v <= 256 keeps it within 0..32768.
    index = static_cast<int16_t>(static_cast<int32_t>(128.0 * v) % 816 + 21);
  }
  if (x0 == 0.0) {
    index = 0;
  }
  return index;
}
