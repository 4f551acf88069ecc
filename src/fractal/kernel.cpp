// What every kernel shares: the set-up of a picture and the colour rules, and
// the table of the kernels that do the per-pixel work.
#include "fractal/kernel.hpp"

#include <cmath>

#include "fractal/kernel_portable.hpp"
#include "fractal/kernel_portable_vector.hpp"
#if TORBANIX_HAVE_X87_KERNEL
#include "fractal/kernel_x87.hpp"
#endif

namespace {

// Chooses among the kernels and sets up the view they draw from. kTable holds one entry per
// kernel, and the lookups by enum or name walk it. The free pixel and row functions forward to
// reference(), while make_render_view turns a picture's limits and size into the corner and steps
// that the kernels take.
bool portable_quick_here() {
#if defined(__aarch64__) || defined(__wasm_simd128__)
  return true;
#else
  return portable::have_avx2();
#endif
}

// The reference kernel first: the plain functions below are its.
constexpr KernelEntry kTable[] = {
#if TORBANIX_HAVE_X87_KERNEL
    {Kernel::kX87, "x87", true, [] { return true; }, x87::pixel_start_x, x87::pixel_start_y,
     x87::pixel_color_index, x87::row_color_indices, x87::rows_color_indices},
#else
    {Kernel::kX87, "x87", false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
#endif
    {Kernel::kPortable, "portable", true, portable_quick_here, portable::pixel_start_x,
     portable::pixel_start_y, portable::pixel_color_index, portable::row_color_indices,
     portable::rows_color_indices},
};

// An x87 entry that is not built has null function pointers, so it must not be called; the
// portable entry is available in every build.
const KernelEntry& reference() { return kTable[0].available ? kTable[0] : kTable[1]; }

}  // namespace

std::span<const KernelEntry> kernel_table() { return kTable; }

const KernelEntry& kernel_entry(Kernel kernel) {
  for (const KernelEntry& entry : kTable) {
    if (entry.kernel == kernel) return entry;
  }
  // kAuto has no entry of its own and ends up here.
  return reference();
}

bool kernel_available(Kernel kernel) {
  return kernel == Kernel::kAuto || kernel_entry(kernel).available;
}

// With x87 built and AVX2 present two kernels are quick, giving kAuto; without AVX2 it is kX87,
// and on AArch64 without x87 it is kPortable.
Kernel default_kernel() {
  int quick = 0;
  const KernelEntry* first_quick = nullptr;
  for (const KernelEntry& entry : kTable) {
    // available is tested first because quick_here is null in an entry that is not built.
    if (!entry.available || !entry.quick_here()) continue;
    ++quick;
    if (first_quick == nullptr) first_quick = &entry;
  }
  if (quick > 1) return Kernel::kAuto;
  return first_quick != nullptr ? first_quick->kernel : reference().kernel;
}

// A known name is returned even when this build lacks the kernel; kernel_available answers that
// separately.
std::optional<Kernel> kernel_from_name(std::string_view name) {
  if (name == "auto") return Kernel::kAuto;
  for (const KernelEntry& entry : kTable) {
    if (name == entry.name) return entry.kernel;
  }
  return std::nullopt;
}

const char* kernel_name(Kernel kernel) {
  return kernel == Kernel::kAuto ? "auto" : kernel_entry(kernel).name;
}

RenderView make_render_view(const FractalParams& params, int16_t x_res, int16_t y_res) {
  RenderView view{};
  view.half_h = params.h / 2.0;
  // The absolute value here and the smaller limit below let swapped limits give the same view:
  // xmin 3, xmax -1 and 8 columns give dx 0.5 and x_lo -1.
  view.dx = std::fabs(params.xmax - params.xmin) / static_cast<double>(x_res);
  view.dy = std::fabs(params.ymax - params.ymin) / static_cast<double>(y_res);
  view.x_lo = params.xmin < params.xmax ? params.xmin : params.xmax;
  view.y_lo = params.ymin < params.ymax ? params.ymin : params.ymax;
  view.p = params.p;
  view.iterations = params.iterations;
  return view;
}

double pixel_start_x(const RenderView& view, int32_t k) { return reference().start_x(view, k); }

double pixel_start_y(const RenderView& view, int32_t j) { return reference().start_y(view, j); }

int16_t pixel_color_index(const RenderView& view, int32_t k, int32_t j) {
  return reference().pixel(view, k, j);
}

void row_color_indices(const RenderView& view, int32_t j, int32_t k_begin, int32_t count,
                       int16_t* out) {
  reference().row(view, j, k_begin, count, out);
}
