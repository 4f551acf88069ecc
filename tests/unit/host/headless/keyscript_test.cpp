// Key scripts: the codes and timings a script produces, and the scripts
// refused with the position of the fault.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/headless/keyscript.hpp"
#include "pc/keyboard.hpp"

namespace {

using host::parse_key_script;
using host::ScriptKey;
using Trigger = host::ScriptKey::Trigger;
using ::testing::HasSubstr;

// A key as the test writes it: codes, trigger, the trigger's number.
struct Key {
  std::vector<uint8_t> codes;
  Trigger trigger = Trigger::AfterRead;
  // Milliseconds for a Wait, otherwise the poll count. A key written without a timing therefore
  // also expects a poll count of 0.
  uint32_t value = 0;
};

// A refused script is reported here with its error but does not stop the helper, so the caller
// goes on to compare whatever keys came back.
std::vector<Key> keys_of(const std::string& script) {
  const host::KeyScript s = parse_key_script(script);
  EXPECT_TRUE(s.ok) << script << ": " << s.error;
  std::vector<Key> out;
  // A script key carries both numbers; the trigger decides which one is compared, and the other is
  // not checked.
  for (const ScriptKey& k : s.keys)
    out.push_back({k.codes, k.trigger, k.trigger == Trigger::Wait ? k.wait_ms : k.polls});
  return out;
}

// Returns void because the ASSERT inside needs it. That ASSERT leaves only this helper, so later
// calls in the same test still run.
void expect_keys(const std::string& script, const std::vector<Key>& expected) {
  const std::vector<Key> got = keys_of(script);
  // Must stop on a mismatch: the loop indexes both lists by the same counter.
  ASSERT_EQ(got.size(), expected.size()) << script;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].codes, expected[i].codes) << script << " key " << i;
    EXPECT_EQ(got[i].trigger, expected[i].trigger) << script << " key " << i;
    EXPECT_EQ(got[i].value, expected[i].value) << script << " key " << i;
  }
}

TEST(KeyScript, CodesOfPrintableAndNamedKeys) {
  expect_keys("", {});
  // A space is a key of its own here, not a separator between keys.
  expect_keys("a1 .-", {{{'a'}}, {{'1'}}, {{' '}}, {{'.'}}, {{'-'}}});
  // A '<' has to be written <lt> because it opens a name; a '>' outside a name stands for itself.
  expect_keys("<Enter><Esc><Tab><Bksp><lt>>", {{{13}}, {{27}}, {{9}}, {{8}}, {{'<'}}, {{'>'}}});
  expect_keys("<enter><ESC>", {{{13}}, {{27}}});  // names in any case
  // A zero given by number is a single byte, unlike the extended keys, which put a scan code after
  // it.
  expect_keys("<code:0><code:255><code:7>", {{{0}}, {{255}}, {{7}}});
  // Non-ASCII characters of code page 437 are their code.
  expect_keys("é¥░", {{{0x82}}, {{0x9D}}, {{0xB0}}});
  // Line breaks only split a script file.
  expect_keys("a\nb\r\nc", {{{'a'}}, {{'b'}}, {{'c'}}});
}

TEST(KeyScript, ExtendedKeysAreZeroThenTheScanCode) {
  struct Case {
    const char* name;
    uint8_t scan;
  };
  namespace s = pc::scan;
  for (const Case& c : std::vector<Case>{{"F1", s::F1},
                                         {"F10", s::F10},
                                         {"Up", s::Up},
                                         {"Down", s::Down},
                                         {"Left", s::Left},
                                         {"Right", s::Right},
                                         {"Home", s::Home},
                                         {"End", s::End},
                                         {"PgUp", s::PgUp},
                                         {"PgDn", s::PgDn},
                                         {"Ins", s::Ins},
                                         {"Del", s::Del}})
    expect_keys(std::string("<") + c.name + ">", {{{0, c.scan}}});
  // The table takes its expected bytes from pc::scan, so these literals pin two of those constants
  // independently.
  EXPECT_EQ(pc::scan::F1, 0x3B);
  EXPECT_EQ(pc::scan::Del, 0x53);
}

TEST(KeyScript, TimingsBelongToTheKeyAfterThem) {
  // The timing is used up by x: Enter is back to AfterRead with 0.
  expect_keys("<wait:1000>x<Enter>", {{{'x'}, Trigger::Wait, 1000}, {{13}}});
  expect_keys("<poll:3><Tab>", {{{9}, Trigger::Poll, 3}});
  // A wait of 0 still counts as a Wait and does not fall back to AfterRead.
  expect_keys("<wait:0><F1>", {{{0, pc::scan::F1}, Trigger::Wait, 0}});
  // The largest 32-bit value is accepted; one more is refused as a bad number in the malformed
  // table.
  expect_keys("<wait:4294967295>a", {{{'a'}, Trigger::Wait, 4294967295u}});
  expect_keys("<poll:2>\n<code:65>", {{{65}, Trigger::Poll, 2}});
}

TEST(KeyScript, PositionsCountCharacters) {
  // Counted from 1: a and b are 1 and 2, the eight characters of the timing take 3 to 10, é is 11
  // and <Esc> starts at 12. Counting bytes would give 13, as é takes two in UTF-8.
  const host::KeyScript s = parse_key_script("ab<wait:5>é<Esc>");
  ASSERT_TRUE(s.ok);
  ASSERT_EQ(s.keys.size(), 4u);
  EXPECT_EQ(s.keys[0].position, 1u);
  EXPECT_EQ(s.keys[2].position, 3u);   // the timing's position
  EXPECT_EQ(s.keys[3].position, 12u);  // é is one character
}

struct Malformed {
  std::string script;
  std::size_t position;
  const char* says;
};

TEST(KeyScript, MalformedScriptsNameThePosition) {
  // The position is where the faulty item starts, not where reading stopped: <wait:5> fills 1 to
  // 8, so the second timing is reported at 9. In x<a<Enter> the name opened at 2 meets another '<'
  // before its '>', which counts as unclosed.
  const std::vector<Malformed> cases = {
      {"<Bogus>", 1, "unknown key <Bogus>"},
      {"ab<F11>", 3, "unknown key <F11>"},
      {"<>", 1, "unknown key <>"},
      {"<Enter", 1, "without its '>'"},
      {"x<a<Enter>", 2, "without its '>'"},
      {"<code:256>", 1, "bad key code"},
      {"<code:>", 1, "bad key code"},
      {"<code:-1>", 1, "bad key code"},
      {"<code:1x>", 1, "bad key code"},
      {"<wait:abc>x", 1, "bad number"},
      {"<wait:4294967296>x", 1, "bad number"},
      {"<poll:>x", 1, "bad number"},
      {"<wait:5>", 1, "not followed by a key"},
      {"x<poll:1>", 2, "not followed by a key"},
      {"<wait:5><poll:1>x", 9, "one timing per key"},
      {"<colour:3>", 1, "unknown key"},
      {"a\tb", 2, "control character 9"},
      {std::string("a\x7f", 2), 2, "control character 127"},
      {"\xC3", 1, "not valid UTF-8"},
      {"\xC3\x28", 1, "not valid UTF-8"},
      {"€", 1, "not in code page 437"},
      {"ab\xE2\x82", 3, "not valid UTF-8"},
  };
  for (const Malformed& c : cases) {
    const host::KeyScript s = parse_key_script(c.script);
    EXPECT_FALSE(s.ok) << c.script;
    // Holds even when good keys come before the fault, as in ab<F11>: a script is taken whole or
    // not at all.
    EXPECT_TRUE(s.keys.empty()) << c.script;
    // The colon closes the number, so an expected position 1 cannot match a reported 12.
    EXPECT_THAT(s.error, HasSubstr("position " + std::to_string(c.position) + ":")) << c.script;
    EXPECT_THAT(s.error, HasSubstr(c.says)) << c.script;
  }
}

}  // namespace
