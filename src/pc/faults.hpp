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
  static const std::vector<std::string>&
  names();  // alloc-thumbnails, alloc-row-buffer, write-failure, slow-write
  // Switch a fault on; false for an unknown name.
  bool enable(std::string_view name);

  bool alloc_fails(AllocSite site) const;
  bool write_fails() const { return write_failure_; }
  // Every write takes a few real milliseconds, as on a slow disk: long
  // enough for a test to catch a save half way.
  bool writes_slowly() const { return slow_write_; }

 private:
  bool alloc_thumbnails_ = false;
  bool alloc_row_buffer_ = false;
  bool write_failure_ = false;
  bool slow_write_ = false;
};

}  // namespace pc
