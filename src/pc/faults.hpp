// Runtime failures that tests can switch on (--fault=NAME).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pc {

// Who asks the heap for memory: lets a fault hit one allocation site only.
enum class AllocSite { Thumbnails, RowBuffer, Other };

class Faults {
 public:
  // The names accepted by --fault.
  static const std::vector<std::string>& names();  // alloc-thumbnails, alloc-row-buffer, write-failure
  // Switch a fault on; false for an unknown name.
  bool enable(std::string_view name);

  bool alloc_fails(AllocSite site) const;
  bool write_fails() const { return write_failure_; }

 private:
  bool alloc_thumbnails_ = false;
  bool alloc_row_buffer_ = false;
  bool write_failure_ = false;
};

}  // namespace pc
