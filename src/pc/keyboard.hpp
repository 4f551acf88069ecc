// The BIOS keyboard buffer: a queue of byte codes. Keys with an ASCII code are
// one byte; keys without one (arrows, F1-F10, ...) are 0 followed by the scan
// code, pushed together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>

namespace pc {

class Keyboard {
 public:
  // Bytes of type-ahead the buffer holds, as a PC's BIOS kept them: a key
  // held down while the program draws for a long time must not pile up
  // hundreds of repeats that would all be answered afterwards.
  static constexpr std::size_t kCapacity = 15;

  // A key's codes, all of them or, when the buffer has no room for them
  // all, none (the BIOS refused a key into a full buffer). False when
  // refused.
  bool type(std::initializer_list<uint8_t> codes) { return type(codes.begin(), codes.size()); }
  bool type(const uint8_t* codes, std::size_t count) {
    if (queue_.size() + count > kCapacity) return false;
    queue_.insert(queue_.end(), codes, codes + count);
    return true;
  }
  bool push(uint8_t code) { return type({code}); }
  bool push_extended(uint8_t scan_code) { return type({0, scan_code}); }
  bool empty() const { return queue_.empty(); }
  std::size_t size() const { return queue_.size(); }
  uint8_t pop() {
    uint8_t c = queue_.front();
    queue_.pop_front();
    return c;
  }
  void clear() { queue_.clear(); }

 private:
  std::deque<uint8_t> queue_;
};

// Scan codes of the keys without ASCII codes.
namespace scan {
inline constexpr uint8_t F1 = 0x3B, F2 = 0x3C, F3 = 0x3D, F4 = 0x3E, F5 = 0x3F, F6 = 0x40,
                         F7 = 0x41, F8 = 0x42, F9 = 0x43, F10 = 0x44;
inline constexpr uint8_t Home = 0x47, Up = 0x48, PgUp = 0x49, Left = 0x4B, Right = 0x4D, End = 0x4F,
                         Down = 0x50, PgDn = 0x51, Ins = 0x52, Del = 0x53;
}  // namespace scan

}  // namespace pc
