/*
 * Feeds terminal byte sequences to a TerminalKeyDecoder and compares the keys it appends with the
 * expected ones. One table of complete inputs runs twice, with the bytes in one call and then one
 * byte per call, so an expectation there must not depend on how reads split the input. Separate
 * tests cover input that stops in the middle of a sequence: pending() is true then, and flush()
 * stands for the timeout that gives up waiting. A decoder keeps state between feeds, so each case
 * builds its own.
 */
#include "host/terminal/terminal_keys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/keyboard.hpp"

namespace {

using host::TerminalKey;
using host::TerminalKeyDecoder;

// A key with a character code. Codes above 127 are places in code page 437, not Unicode: é arrives
// as the bytes C3 A9 and is expected as A(0x82).
TerminalKey A(uint8_t code) { return {TerminalKey::Kind::Ascii, code}; }
// A key known by its scan code alone. The different spellings of one key must meet here: ESC [ H,
// ESC O H, ESC [ 1 ~ and ESC [ 7 ~ are all X(pc::scan::Home).
TerminalKey X(uint8_t scan) { return {TerminalKey::Kind::Extended, scan}; }
// Ctrl+C and Ctrl+Z have kinds of their own, so they are not mixed up with the other control
// codes, which pass as Ascii. The code is the control byte itself, 3 here and 26 below.
const TerminalKey kQuit{TerminalKey::Kind::Quit, 3};
const TerminalKey kSuspend{TerminalKey::Kind::Suspend, 26};

// The bytes are a std::string and not a C string because one row holds a NUL, which needs an
// explicit length to survive.
struct Case {
  const char* name;
  std::string bytes;
  std::vector<TerminalKey> keys;
};

// Makes the input readable in a failure message, since raw escape bytes would act on the terminal
// showing it: the up arrow prints as "ESC [A".
std::string printable(const std::string& s) {
  std::string out;
  // Unsigned, so that UTF-8 bytes from 0x80 up compare as large values; as a signed char they
  // would be negative and pass the test for control codes.
  for (unsigned char c : s) {
    if (c == 0x1B)
      out += "ESC ";
    else if (c < 0x20 || c >= 0x7F)
      out += "\\x" + std::to_string(c) + " ";
    else
      out += static_cast<char>(c);
  }
  return out;
}

// Complete input: the keys are known as soon as the bytes are in.
const std::vector<Case> kCases = {
    {"letters", "aZ5+-.", {A('a'), A('Z'), A('5'), A('+'), A('-'), A('.')}},
    {"enter as CR", "\r", {A(13)}},
    {"enter as LF", "\n", {A(13)}},
    {"backspace as DEL", "\x7f", {A(8)}},
    {"backspace as BS", "\b", {A(8)}},
    {"tab", "\t", {A(9)}},
    {"ctrl+c quits", "\x03", {kQuit}},
    {"print screen, kitty protocol",
     "a\x1b[57361u\x1b[57361;1ub",
     {A('a'), {TerminalKey::Kind::PrintScreen, 0}, {TerminalKey::Kind::PrintScreen, 0}, A('b')}},
    {"other kitty keys are no keys", "\x1b[57362u\x1b[573610u", {}},
    {"F12 saves the screen too",
     "\x1b[24~\x1b[24;2~",
     {{TerminalKey::Kind::PrintScreen, 0}, {TerminalKey::Kind::PrintScreen, 0}}},
    {"nul ignored", std::string("\0", 1), {}},
    {"other control codes pass", "\x01\x19", {A(1), A(25)}},
    {"ctrl+z suspends", "a\x1a", {A('a'), kSuspend}},
    // Answers to the start-up queries that come late are no keys.
    {"late kitty answer dropped", "\x1b_Gi=31;OK\x1b\\x", {A('x')}},
    {"late colour answer dropped", "\x1bP1$r0;48:2::1:2:3m\x1b\\x", {A('x')}},
    {"late string ended by BEL dropped", "\x1b]11;rgb:0000/0000/0000\ay", {A('y')}},
    {"csi arrows",
     "\x1b[A\x1b[B\x1b[C\x1b[D",
     {X(pc::scan::Up), X(pc::scan::Down), X(pc::scan::Right), X(pc::scan::Left)}},
    {"ss3 arrows",
     "\x1bOA\x1bOB\x1bOC\x1bOD",
     {X(pc::scan::Up), X(pc::scan::Down), X(pc::scan::Right), X(pc::scan::Left)}},
    {"modified arrow", "\x1b[1;5A", {X(pc::scan::Up)}},
    {"home end csi", "\x1b[H\x1b[F", {X(pc::scan::Home), X(pc::scan::End)}},
    {"home end ss3", "\x1bOH\x1bOF", {X(pc::scan::Home), X(pc::scan::End)}},
    {"home end linux", "\x1b[1~\x1b[4~", {X(pc::scan::Home), X(pc::scan::End)}},
    {"home end rxvt", "\x1b[7~\x1b[8~", {X(pc::scan::Home), X(pc::scan::End)}},
    {"ins del pgup pgdn",
     "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
     {X(pc::scan::Ins), X(pc::scan::Del), X(pc::scan::PgUp), X(pc::scan::PgDn)}},
    {"modified del", "\x1b[3;2~", {X(pc::scan::Del)}},
    {"rxvt ctrl+pgup", "\x1b[5^", {X(pc::scan::PgUp)}},
    {"f1-f4 ss3",
     "\x1bOP\x1bOQ\x1bOR\x1bOS",
     {X(pc::scan::F1), X(pc::scan::F2), X(pc::scan::F3), X(pc::scan::F4)}},
    {"f1 modified csi", "\x1b[1;2P", {X(pc::scan::F1)}},
    {"f1-f5 tilde",
     "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
     {X(pc::scan::F1), X(pc::scan::F2), X(pc::scan::F3), X(pc::scan::F4), X(pc::scan::F5)}},
    {"f6-f10 tilde",
     "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
     {X(pc::scan::F6), X(pc::scan::F7), X(pc::scan::F8), X(pc::scan::F9), X(pc::scan::F10)}},
    {"f1-f5 linux console",
     "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
     {X(pc::scan::F1), X(pc::scan::F2), X(pc::scan::F3), X(pc::scan::F4), X(pc::scan::F5)}},
    {"keypad enter", "\x1bOM", {A(13)}},
    {"unknown sequences dropped", "\x1b[Z\x1b[23~\x1b[<0;1;1M\x1b[I\x1b[99~\x1b[[Z", {}},
    {"keys around a sequence", "1\x1b[A2", {A('1'), X(pc::scan::Up), A('2')}},
    {"esc then a letter", "\x1bx", {A(27), A('x')}},
    {"esc then a sequence", "\x1b\x1b[A", {A(27), X(pc::scan::Up)}},
    {"control byte breaks a sequence", "\x1b[1\r", {A(13)}},
    {"utf-8 to code page 437", "\xc3\xa9\xc2\xa5\xe2\x95\x94", {A(0x82), A(0x9D), A(0xC9)}},
    {"utf-8 without a code page 437 character", "\xe2\x82\xac", {}},
    {"broken utf-8 dropped",
     "\xc3"
     "A\xff\xe0\x80\x81",
     {A('A')}},
};

class TerminalKeyDecoderTable : public ::testing::TestWithParam<Case> {};

TEST_P(TerminalKeyDecoderTable, DecodesWholeInput) {
  const Case& c = GetParam();
  TerminalKeyDecoder decoder;
  std::vector<TerminalKey> keys;
  decoder.feed(c.bytes, keys);
  EXPECT_EQ(keys, c.keys) << printable(c.bytes);
  // A row of this table must leave nothing held back. Input that ends inside a sequence belongs in
  // UnfinishedInputWaitsForTheTimeout instead.
  EXPECT_FALSE(decoder.pending()) << printable(c.bytes);
}

// Sequences split across reads decode the same as when they arrive at once.
TEST_P(TerminalKeyDecoderTable, DecodesByteByByte) {
  const Case& c = GetParam();
  TerminalKeyDecoder decoder;
  std::vector<TerminalKey> keys;
  // The one-character string keeps a NUL byte as input. Decoder and key list live across the loop,
  // because a sequence is put together from what earlier feeds left behind.
  for (char b : c.bytes) decoder.feed(std::string(1, b), keys);
  EXPECT_EQ(keys, c.keys) << printable(c.bytes);
  EXPECT_FALSE(decoder.pending()) << printable(c.bytes);
}

// A test name may hold only letters, digits and underscores, so "ctrl+c quits" becomes
// ctrl_c_quits. Two rows whose names differ only in punctuation would collide, and names must be
// unique within the suite.
INSTANTIATE_TEST_SUITE_P(Keys, TerminalKeyDecoderTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (char ch : std::string(info.param.name))
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

// Input that stops inside a possible sequence: held back until the timeout,
// then taken as the keys it spells.
TEST(TerminalKeyDecoder, UnfinishedInputWaitsForTheTimeout) {
  // On the timeout an escape prefix turns into the keys typed one by one, while a cut UTF-8
  // character spells no key and vanishes.
  const std::vector<Case> cases = {
      {"lone esc", "\x1b", {A(27)}},
      {"esc and bracket", "\x1b[", {A(27), A('[')}},
      {"esc bracket digit", "\x1b[1", {A(27), A('['), A('1')}},
      {"esc and O", "\x1bO", {A(27), A('O')}},
      {"linux console prefix", "\x1b[[", {A(27), A('['), A('[')}},
      {"key then lone esc", "5\x1b", {A('5'), A(27)}},
      {"cut utf-8", "\xe2\x95", {}},
  };
  for (const Case& c : cases) {
    TerminalKeyDecoder decoder;
    std::vector<TerminalKey> keys;
    decoder.feed(c.bytes, keys);
    // Copied before the flush, which appends to the same list. For "5" and a lone Esc it holds
    // just the 5; in the other rows nothing is complete yet.
    const std::vector<TerminalKey> before = keys;
    EXPECT_TRUE(decoder.pending()) << c.name;
    decoder.flush(keys);
    EXPECT_EQ(keys, c.keys) << c.name;
    EXPECT_FALSE(decoder.pending()) << c.name;
    // Only the complete keys came out before the timeout.
    EXPECT_LE(before.size(), 1u) << c.name;
  }
}

// The first read ends where a timeout would give Esc, [ and 1. With the rest in time, the bytes
// join to ESC [ 1 5 ~, which is F5, and the x after it is a key of its own.
TEST(TerminalKeyDecoder, SequenceCompletedLaterIsOneKey) {
  TerminalKeyDecoder decoder;
  std::vector<TerminalKey> keys;
  decoder.feed("\x1b[1", keys);
  EXPECT_TRUE(keys.empty());
  decoder.feed("5~x", keys);
  EXPECT_EQ(keys, (std::vector<TerminalKey>{X(pc::scan::F5), A('x')}));
}

TEST(TerminalKeyDecoder, EndlessSequenceIsDroppedNotHeld) {
  TerminalKeyDecoder decoder;
  std::vector<TerminalKey> keys;
  // The 200 digits never reach a final byte, so a decoder without a limit would hold them and
  // swallow the keys that follow. The ~ of the next feed still belongs to the dropped sequence and
  // must not come out as a typed character.
  decoder.feed("\x1b[" + std::string(200, '1'), keys);
  decoder.feed("~a", keys);
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(keys, std::vector<TerminalKey>{A('a')});
}

}  // namespace
