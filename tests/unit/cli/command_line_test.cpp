// The command-line conventions: every form an option may take, and what
// is refused, against a small table of options.
#include "cli/command_line.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

// A table like a command's: a flag, a value, a value that checks itself.
struct Fixture {
  bool flag = false;
  // Collects the values in the order given, so a repeated option shows up as several entries.
  std::vector<std::string> values;
  // A row holds the name, the value's placeholder (empty for a flag), the help text, an action and
  // an optional heading. The action returns an empty string to accept or a message to refuse. The
  // first two actions capture this, so a copied Fixture would still write into the original.
  std::vector<cli::Option> table{
      {"flag", "", "a flag",
       [this](const std::string&) {
         flag = true;
         return std::string();
       }},
      {"value", "V", "a value\nover two lines",
       [this](const std::string& v) {
         values.push_back(v);
         return std::string();
       },
       "Group"},
      {"digit", "D", "one digit",
       [](const std::string& v) {
         return v.size() == 1 && v[0] >= '0' && v[0] <= '9' ? std::string()
                                                            : "--digit must be a digit";
       }},
  };
};

// The fields from values on are compared only when ok is true; a refused case is judged by its
// message alone.
struct Case {
  std::vector<std::string> args;
  bool ok;
  const char* error;  // part of the message when refused
  std::vector<std::string> values = {};
  bool flag = false;
  bool help = false;
  bool version = false;
};

TEST(CommandLine, EveryFormOfAnOption) {
  // The arguments are read from left to right: "--help" before "--nonsense" succeeds, while the
  // other order is refused before the help is reached. An empty value counts as a value, and only
  // the first '=' splits, so "--value=a=b" gives "a=b".
  const std::vector<Case> cases = {
      {{}, true, ""},
      {{"--value=a"}, true, "", {"a"}},
      {{"--value", "a"}, true, "", {"a"}},
      {{"--value="}, true, "", {""}},
      {{"--value", ""}, true, "", {""}},
      {{"--value=a=b"}, true, "", {"a=b"}},
      {{"--value", "--flag"},
       true,
       "",
       {"--flag"}},  // the next argument is the value, whatever it is
      {{"--value", "a", "--value=b", "--flag"}, true, "", {"a", "b"}, true},
      {{"--flag"}, true, "", {}, true},
      {{"-h"}, true, "", {}, false, true},
      {{"--help"}, true, "", {}, false, true},
      {{"--version"}, true, "", {}, false, false, true},
      {{"--help", "--nonsense"}, true, "", {}, false, true},  // help ends the parse
      {{"--nonsense", "--help"}, false, "unknown option '--nonsense'"},
      {{"--value"}, false, "--value needs a value (--value=V)"},
      {{"--flag=1"}, false, "--flag takes no value"},
      {{"--help=1"}, false, "--help takes no value"},
      {{"--version=1"}, false, "--version takes no value"},
      {{"--digit=x"}, false, "--digit must be a digit"},
      {{"--digit", "x"}, false, "--digit must be a digit"},
      {{"--digit", "7"}, true, ""},
      {{"--val=a"}, false, "unknown option '--val=a'"},
      {{"stray"}, false, "unknown argument 'stray'"},
      {{"-x"}, false, "unknown argument '-x'"},
      {{"-"}, false, "unknown argument '-'"},
      {{"--"}, false, "unknown argument '--'"},
  };
  for (const Case& c : cases) {
    // Each case needs its own Fixture, or the values of earlier cases would pile up.
    Fixture f;
    const cli::Parsed p = cli::parse(c.args, f.table);
    // An empty argument list has no first element to show.
    const std::string shown = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(p.ok, c.ok) << shown << ": " << p.error;
    if (!c.ok) {
      EXPECT_THAT(p.error, HasSubstr(c.error)) << shown;
      // error_text adds the line end itself, so a message that contained one would break its
      // two-line form.
      EXPECT_EQ(p.error.find('\n'), std::string::npos) << "one line: " << p.error;
      continue;
    }
    EXPECT_EQ(f.values, c.values) << shown;
    EXPECT_EQ(f.flag, c.flag) << shown;
    EXPECT_EQ(p.help, c.help) << shown;
    EXPECT_EQ(p.version, c.version) << shown;
  }
}

TEST(CommandLine, HelpListsEveryRowUnderItsHeading) {
  Fixture f;
  // Rows without a heading come first, then the built-in help and version, then the headed groups;
  // "digit" therefore precedes "value" despite the table's order. The second line of a help text
  // is indented to the column of the first.
  EXPECT_EQ(cli::option_help(f.table),
            "  --flag                        a flag\n"
            "  --digit=D                     one digit\n"
            "  -h, --help                    show this text\n"
            "  --version                     show the version\n"
            "Group:\n"
            "  --value=V                     a value\n"
            "                                over two lines\n");
}

TEST(CommandLine, ErrorIsOneLineAndWhereToLook) {
  EXPECT_EQ(cli::error_text("torbanix", "unknown option '--x'"),
            "torbanix: unknown option '--x'\nTry 'torbanix --help'.\n");
}

TEST(CommandLine, VersionIsTheBuildsOnOneLine) {
  const std::string v = cli::version_line();
  // The expression has to match the whole string, so a trailing line end or extra words would
  // fail.
  EXPECT_THAT(v, ::testing::MatchesRegex("torbanix [0-9]+\\.[0-9]+\\.[0-9]+"));
}

}  // namespace
