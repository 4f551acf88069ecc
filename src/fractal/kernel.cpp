// What every kernel shares: the set-up of a picture and the colour rules, and
// the choice of the kernel that does the per-pixel work.
#include "fractal/kernel.hpp"

#include <atomic>
#include <cmath>

#include "fractal/kernel_portable.hpp"
#if TORBANIX_HAVE_X87_KERNEL
#include "fractal/kernel_x87.hpp"
#endif

namespace {

#if TORBANIX_HAVE_X87_KERNEL
constexpr Kernel kDefaultKernel = Kernel::kX87;
#else
constexpr Kernel kDefaultKernel = Kernel::kPortable;
#endif

// Read by the worker threads, written once before the first picture.
std::atomic<Kernel> chosen_kernel{kDefaultKernel};

#if TORBANIX_HAVE_X87_KERNEL
bool use_x87() { return chosen_kernel.load(std::memory_order_relaxed) == Kernel::kX87; }
#endif

}  // namespace

bool kernel_available(Kernel kernel) {
#if TORBANIX_HAVE_X87_KERNEL
  (void)kernel;
  return true;
#else
  return kernel == Kernel::kPortable;
#endif
}

void set_kernel(Kernel kernel) {
  if (kernel_available(kernel)) chosen_kernel.store(kernel, std::memory_order_relaxed);
}

Kernel current_kernel() { return chosen_kernel.load(std::memory_order_relaxed); }

std::optional<Kernel> kernel_from_name(std::string_view name) {
  if (name == "x87") return Kernel::kX87;
  if (name == "portable") return Kernel::kPortable;
  return std::nullopt;
}

const char* kernel_name(Kernel kernel) { return kernel == Kernel::kX87 ? "x87" : "portable"; }

RenderView make_render_view(const FractalParams& params, int16_t x_res, int16_t y_res) {
  RenderView view{};
  view.half_h = params.h / 2.0;
  view.dx = std::fabs(params.xmax - params.xmin) / static_cast<double>(x_res);
  view.dy = std::fabs(params.ymax - params.ymin) / static_cast<double>(y_res);
  view.x_lo = params.xmin < params.xmax ? params.xmin : params.xmax;
  view.y_lo = params.ymin < params.ymax ? params.ymin : params.ymax;
  view.p = params.p;
  view.iterations = params.iterations;
  return view;
}

int16_t color_index_of(const RenderView& view, double x0, double v, int16_t i) {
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

#if TORBANIX_HAVE_X87_KERNEL
#define TORBANIX_KERNEL_CALL(function, ...) \
  (use_x87() ? x87::function(__VA_ARGS__) : portable::function(__VA_ARGS__))
#else
#define TORBANIX_KERNEL_CALL(function, ...) portable::function(__VA_ARGS__)
#endif

double pixel_start_x(const RenderView& view, int32_t k) {
  return TORBANIX_KERNEL_CALL(pixel_start_x, view, k);
}

double pixel_start_y(const RenderView& view, int32_t j) {
  return TORBANIX_KERNEL_CALL(pixel_start_y, view, j);
}

int16_t pixel_color_index(const RenderView& view, int32_t k, int32_t j) {
  return TORBANIX_KERNEL_CALL(pixel_color_index, view, k, j);
}

void row_color_indices(const RenderView& view, int32_t j, int32_t k_begin, int32_t count,
                       int16_t* out) {
  TORBANIX_KERNEL_CALL(row_color_indices, view, j, k_begin, count, out);
}
