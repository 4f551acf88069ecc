// The machine's clock in microseconds: virtual (advanced only by waits, for
// headless runs) or real (a steady clock, for the window and the terminal).
#pragma once

#include <cstdint>

namespace pc {

class Clock {
 public:
  enum class Kind { Virtual, Real };

  explicit Clock(Kind kind = Kind::Virtual);

  Kind kind() const { return kind_; }
  void set_kind(Kind kind);
  bool is_virtual() const { return kind_ == Kind::Virtual; }

  uint64_t now_us() const;
  uint64_t now_ms() const { return now_us() / 1000; }
  // Virtual clock only: move time forward (never backwards).
  void advance_us(uint64_t us);
  void advance_to_us(uint64_t t);

 private:
  Kind kind_;
  uint64_t virtual_us_ = 0;
  uint64_t real_origin_ns_ = 0;
};

}  // namespace pc
