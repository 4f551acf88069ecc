// The PC speaker: a tone of some frequency, or silence.
#pragma once

#include <cstdint>

namespace pc {

class Speaker {
 public:
  void set(uint32_t frequency_hz) { frequency_hz_ = frequency_hz; }
  uint32_t frequency_hz() const { return frequency_hz_; }  // 0 = silent
  bool sounding() const { return frequency_hz_ != 0; }

 private:
  uint32_t frequency_hz_ = 0;
};

}  // namespace pc
