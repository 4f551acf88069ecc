// The options `torbanix` and `torbanix render` share: the same value is
// taken or refused by both, with the same words.
#include "cli/shared_options.hpp"

#include <gtest/gtest.h>

#include "host/common/options.hpp"
#include "render/render_command.hpp"

namespace {

// Gives the same argument to the parsers of both commands and compares the complete error texts,
// so that neither the limits nor the wording can drift apart. The second test then checks that
// accepted values arrive in the options of each.
TEST(SharedOptions, BothCommandsTakeAndRefuseAValueAlike) {
  const struct {
    const char* arg;
    const char* error;  // "" when taken
  } cases[] = {
      {"--threads=0", ""},
      {"--threads=256", ""},
      {"--threads=257", "--threads must be a whole number from 0 to 256, not \"257\""},
      {"--threads=-1", "--threads must be a whole number from 0 to 256, not \"-1\""},
      {"--threads=two", "--threads must be a whole number from 0 to 256, not \"two\""},
      {"--kernel=portable", ""},
      {"--kernel=auto", ""},
      {"--kernel=fast", "--kernel must be x87 or portable, or auto, not \"fast\""},
      {"--kernel=X87", "--kernel must be x87 or portable, or auto, not \"X87\""},
  };
  for (const auto& c : cases) {
    const host::ParseResult program = host::parse_host_options({c.arg});
    const RenderParse render = parse_render_options({c.arg, "--output=a.png"});
    // A value that is taken counts as the empty text, so one comparison covers both outcomes: 256
    // must pass and 257 must fail in exactly the listed words.
    EXPECT_EQ(program.ok ? "" : program.error, c.error) << c.arg;
    EXPECT_EQ(render.ok ? "" : render.error, c.error) << c.arg;
  }
}

TEST(SharedOptions, TheValueReachesBothCommands) {
  const host::ParseResult program = host::parse_host_options({"--threads=7", "--kernel=portable"});
  const RenderParse render =
      parse_render_options({"--threads=7", "--kernel=portable", "--output=a.png"});
  ASSERT_TRUE(program.ok && render.ok);
  EXPECT_EQ(program.options.threads, 7);
  EXPECT_EQ(program.options.kernel, "portable");
  EXPECT_EQ(render.options.threads, 7);
  // The program's options keep the kernel as text, while render's hold it already turned into the
  // enumerator.
  EXPECT_EQ(render.options.kernel, Kernel::kPortable);
}

}  // namespace
