// The keyboard buffer keeps 15 bytes of type-ahead, and a key that does not
// fit whole is refused, as the BIOS refused it.
#include "pc/keyboard.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Keyboard, AFullBufferRefusesTheKeyWhole) {
  const struct {
    std::size_t already;  // one-byte keys waiting
    bool extended;        // then a key of two bytes, else one of one
    bool taken;
  } cases[] = {
      {0, false, true}, {14, false, true}, {15, false, false},
      {13, true, true}, {14, true, false}, {15, true, false},
  };
  for (const auto& c : cases) {
    pc::Keyboard keyboard;
    for (std::size_t i = 0; i < c.already; ++i) ASSERT_TRUE(keyboard.push('a'));
    const bool taken = c.extended ? keyboard.push_extended(pc::scan::F1) : keyboard.push('b');
    EXPECT_EQ(taken, c.taken) << c.already << (c.extended ? " + extended" : " + one");
    // A refused key leaves nothing of itself behind.
    EXPECT_EQ(keyboard.size(), c.already + (c.taken ? (c.extended ? 2 : 1) : 0));
  }
}

TEST(Keyboard, AKeyReadMakesRoomAgain) {
  pc::Keyboard keyboard;
  for (int i = 0; i < 15; ++i) ASSERT_TRUE(keyboard.push(static_cast<uint8_t>('a' + i)));
  EXPECT_FALSE(keyboard.push('z'));
  EXPECT_EQ(keyboard.pop(), 'a');
  EXPECT_TRUE(keyboard.push('z'));
  for (int i = 1; i < 15; ++i) EXPECT_EQ(keyboard.pop(), 'a' + i);
  EXPECT_EQ(keyboard.pop(), 'z');
  EXPECT_TRUE(keyboard.empty());
}

}  // namespace
