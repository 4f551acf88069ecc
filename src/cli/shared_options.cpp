#include "cli/shared_options.hpp"

#include <optional>

#include "fractal/kernel.hpp"
#include "sys/number.hpp"

namespace cli {

namespace {

constexpr Kernel kKernels[] = {Kernel::kX87, Kernel::kPortable};

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The kernels' names, "a|b" or "a or b".
std::string kernel_names(bool as_value_name) {
  std::string names;
  const std::size_t count = std::size(kKernels);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) names += as_value_name ? "|" : i + 1 == count ? " or " : ", ";
    names += kernel_name(kKernels[i]);
  }
  return names;
}

}  // namespace

Option threads_option(int* threads) {
  return {"threads", "N", "threads that compute rows (0, the default:\none per core)",
          [threads](const std::string& value) -> std::string {
            const std::optional<long long> n = sys::parse_whole(value, 0, kMaxThreads);
            if (!n)
              return "--threads must be a whole number from 0 to " + std::to_string(kMaxThreads) +
                     ", not " + quoted(value);
            *threads = static_cast<int>(*n);
            return "";
          }};
}

Option kernel_option(std::function<void(const std::string& name)> take) {
  return {"kernel", kernel_names(true), "the per-pixel work; both draw the same picture",
          [take](const std::string& value) -> std::string {
            const std::optional<Kernel> kernel = kernel_from_name(value);
            if (!kernel)
              return "--kernel must be " + kernel_names(false) + ", not " + quoted(value);
            if (!kernel_available(*kernel)) return "this build has no " + value + " kernel";
            take(value);
            return "";
          }};
}

}  // namespace cli
