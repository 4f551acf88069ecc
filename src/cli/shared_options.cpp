/*
 * Builds the rows for --threads and --kernel, whose callbacks check a value and return the
 * complaint, or an empty string once the value has been handed on. A refused value never reaches
 * the caller's variable or callback.
 */
#include "cli/shared_options.hpp"

#include <optional>

#include "fractal/kernel.hpp"
#include "sys/number.hpp"
#include "sys/shown_text.hpp"

namespace cli {

namespace {

// The names --kernel takes: "auto|x87|portable" for the help, "x87 or
// portable, or auto" for a message.
std::string kernel_names(bool as_value_name) {
  std::string names = as_value_name ? kernel_name(Kernel::kAuto) : "";
  const auto table = kernel_table();
  for (std::size_t i = 0; i < table.size(); ++i) {
    // The value name already begins with auto, so every table name needs a bar before it. In a
    // message, three names would read "a, b or c, or auto".
    if (as_value_name)
      names += "|";
    else if (i > 0)
      names += i + 1 == table.size() ? " or " : ", ";
    names += table[i].name;
  }
  return as_value_name ? names : names + ", or " + kernel_name(Kernel::kAuto);
}

}  // namespace

// The returned option keeps this pointer, so the int must outlive it.
Option threads_option(int* threads) {
  return {"threads", "N", "threads that compute rows (0, the default:\none per core)",
          [threads](const std::string& value) -> std::string {
            const std::optional<long long> n = sys::parse_whole(value, 0, kMaxThreads);
            if (!n)
              return "--threads must be a whole number from 0 to " + std::to_string(kMaxThreads) +
                     ", not " + sys::quoted_text(value);
            *threads = static_cast<int>(*n);
            return "";
          }};
}

Option kernel_option(std::function<void(const std::string& name)> take) {
  return {"kernel", kernel_names(true),
          "the per-pixel work; all draw the same picture\n(auto, the default: the faster one here)",
          [take](const std::string& value) -> std::string {
            const std::optional<Kernel> kernel = kernel_from_name(value);
            if (!kernel)
              return "--kernel must be " + kernel_names(false) + ", not " + sys::quoted_text(value);
            // A recognised name can still lack its kernel here, which gets its own message.
            if (!kernel_available(*kernel)) return "this build has no " + value + " kernel";
            take(value);
            return "";
          }};
}

}  // namespace cli
