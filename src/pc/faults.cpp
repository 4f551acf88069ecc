/*
 * Keeps one flag per named fault; enable() sets it by exact name and nothing clears it, so several
 * faults can be on together.
 */
#include "pc/faults.hpp"

namespace pc {

// Each name here needs its own branch in enable(), which would otherwise refuse it.
const std::vector<std::string>& Faults::names() {
  static const std::vector<std::string> kNames = {"alloc-thumbnails", "alloc-row-buffer",
                                                  "write-failure", "slow-write"};
  return kNames;
}

bool Faults::enable(std::string_view name) {
  if (name == "alloc-thumbnails") {
    alloc_thumbnails_ = true;
  } else if (name == "alloc-row-buffer") {
    alloc_row_buffer_ = true;
  } else if (name == "write-failure") {
    write_failure_ = true;
  } else if (name == "slow-write") {
    slow_write_ = true;
  } else {
    return false;
  }
  return true;
}

bool Faults::alloc_fails(AllocSite site) const {
  switch (site) {
    case AllocSite::Thumbnails: return alloc_thumbnails_;
    case AllocSite::RowBuffer: return alloc_row_buffer_;
    case AllocSite::Other: return false;
  }
  // Reached only for a value outside the enumerators.
  return false;
}

}  // namespace pc
