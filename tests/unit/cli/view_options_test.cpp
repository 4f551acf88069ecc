// The view options every command that draws a view takes: `render` and
// `explore` take or refuse the same value alike, in the same words, and
// list them with the same help.
#include "cli/view_options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "explore/explore_command.hpp"
#include "render/render_command.hpp"

namespace {

TEST(ViewOptions, RenderAndExploreTakeAndRefuseAValueAlike) {
  const std::vector<std::vector<std::string>> cases = {
      {"--xmin=-9"},
      {"--xmax=8.0000000000000000001"},
      {"--ymin=x"},
      {"--h=1"},
      {"--p=0"},
      {"--iterations=4096"},
      {"--scheme=f"},
      {"--size=0x10"},
      {"--size=640"},
      {"--center=1"},
      {"--width=0"},
      {"--from="},
      {"--from=a.png", "--from=b.png"},
      {"--from=missing.png"},
      {"--xmin=1", "--xmax=1.000000001"},
      {"--ymin=2", "--ymax=2"},
      {"--center=7.5,0", "--width=2"},
      {"--xmin=1", "--center=0,0"},
      {"--size=1000x100"},
      {"--xmin"},
      {"--xmin=0.5", "--center=1,1", "--width=1e-9"},
      {"--center=1,1", "--width=0.5", "--p=0.25", "--scheme=b", "--iterations=64"},
  };
  for (const std::vector<std::string>& args : cases) {
    std::vector<std::string> with_output = {"--output=a.png"};
    with_output.insert(with_output.end(), args.begin(), args.end());
    const RenderParse render = parse_render_options(with_output);
    const explore::ExploreParse explore = explore::parse_explore_options(args);
    EXPECT_EQ(explore.ok, render.ok) << args[0];
    EXPECT_EQ(explore.error, render.error) << args[0];
  }
}

// A command without sweeps takes no START:END: such a value is no number.
TEST(ViewOptions, ACommandWithoutSweepsSaysARangeIsNoNumber) {
  const struct {
    const char* arg;
    const char* error;
  } cases[] = {
      {"--h=0.4:0.7", "--h must be a number strictly between 0 and 1, not \"0.4:0.7\""},
      {"--xmin=0:1", "--xmin must be a number from -8 to 8, not \"0:1\""},
      {"--iterations=64:512", "--iterations must be a whole number from 1 to 2048, not \"64:512\""},
      {"--width=6:0.5", "--width must be a number greater than 0, not \"6:0.5\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(explore::parse_explore_options({c.arg}).error, c.error) << c.arg;
    // render takes the same value as a sweep's ends.
    EXPECT_TRUE(parse_render_options({c.arg, "--frames=3", "--output=a.png"}).ok) << c.arg;
  }
}

// Every view option is listed by both commands with the same words.
TEST(ViewOptions, BothCommandsListTheViewOptionsAlike) {
  const std::string render = render_usage_text();
  const std::string explore = explore::explore_usage_text();
  FractalParams params{};
  cli::CentreForm centre;
  cli::TypedView typed;
  cli::ViewNotes notes;
  const cli::ViewTargets to{&params, &centre, &typed, &notes};
  std::vector<cli::Option> rows = cli::view_number_options(to);
  for (cli::Option& row : cli::view_form_options(to, "")) rows.push_back(std::move(row));
  int16_t scheme = 0;
  rows.push_back(cli::scheme_option(&scheme));
  for (const cli::Option& row : rows) {
    const std::string entry = cli::option_help({row});
    const std::string lines = entry.substr(0, entry.find("  -h, --help"));
    EXPECT_NE(render.find(lines), std::string::npos) << row.name;
    EXPECT_NE(explore.find(lines), std::string::npos) << row.name;
  }
}

}  // namespace
