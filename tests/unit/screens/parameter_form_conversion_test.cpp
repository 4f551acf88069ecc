// The number editor takes exactly the texts that the C library's decimal
// conversion takes whole, and gives the same value: every text of up to six
// of the characters it admits, typed into one field after the other.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/console.hpp"
#include "support/graphics_fixture.hpp"
#include "pc/machine.hpp"
#include "screens/screens.hpp"
#include "video/display.hpp"

namespace {

constexpr double kDefault = 4.5;

// Every text of 1 to `longest` characters over `alphabet`.
std::vector<std::string> all_texts(const std::string& alphabet, int longest) {
  std::vector<std::string> out;
  std::vector<std::string> previous{""};
  for (int length = 1; length <= longest; ++length) {
    std::vector<std::string> next;
    for (const std::string& stem : previous)
      for (char c : alphabet) next.push_back(stem + c);
    out.insert(out.end(), next.begin(), next.end());
    previous = std::move(next);
  }
  return out;
}

// What the standard conversion makes of the whole text: false when it stops
// short or converts nothing.
bool strtod_whole(const std::string& text, double* value) {
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  return end != text.c_str() && *end == '\0';
}

class EditorConversionTest : public graphics_test::GraphicsScreenTest {};

TEST_F(EditorConversionTest, AcceptsAndRefusesWhatTheStandardConversionDoes) {
  start("default");
  set_display_mode(3);
  console_set_color(14);
  console_set_background(1);
  // Two digits, so that leading zeros and values both show; the sign
  // characters and the point, which make most texts invalid.
  const std::vector<std::string> texts = all_texts("07+-.", 6);
  int refused = 0;
  for (const std::string& text : texts) {
    double expected = 0.0;
    const bool valid = strtod_whole(text, &expected);
    // A refused text is answered by a second attempt, which Enter on the
    // empty field ends with the default.
    std::string keys = text + "\r";
    if (!valid) keys += "\r";
    host.keys.assign(keys.begin(), keys.end());
    const std::size_t rung_before = machine->stdout_text().size();
    const double got = edit_number(37, 16, 15, kDefault);
    ASSERT_TRUE(host.keys.empty()) << "\"" << text << "\" " << (valid ? "refused" : "accepted");
    ASSERT_EQ(machine->stdout_text().size() - rung_before, valid ? 0u : 2u) << "\"" << text << "\"";
    ASSERT_EQ(got, valid ? expected : kDefault) << "\"" << text << "\"";
    refused += valid ? 0 : 1;
  }
  // Both kinds are well represented.
  EXPECT_GT(refused, 1000);
  EXPECT_GT(int(texts.size()) - refused, 500);
  console_set_color(7);
  console_set_background(0);
}

}  // namespace
