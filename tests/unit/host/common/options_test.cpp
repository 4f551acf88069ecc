// The host options of torbanix: what each sets, and what is refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/common/options.hpp"

namespace {

using host::HostKind;
using host::parse_host_options;
using ::testing::HasSubstr;

// Scale 0 can only mean "not given", because --scale=0 is refused on the command line.
TEST(HostOptions, NoArgumentsGiveTheDefaults) {
  const host::ParseResult r = parse_host_options({});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.options.host, HostKind::Auto);
  EXPECT_EQ(r.options.adapter, "default");
  EXPECT_TRUE(r.options.faults.empty());
  EXPECT_FALSE(r.options.keys);
  EXPECT_FALSE(r.options.record_dir);
  EXPECT_EQ(r.options.scale, 0);
  EXPECT_EQ(r.options.threads, 0);
}

// All the options go through one call, so none may disturb another. The headless host has to be
// among them, since --keys and --record are refused without it.
TEST(HostOptions, EveryOptionReachesItsField) {
  const host::ParseResult r =
      parse_host_options({"--host=headless", "--adapter=gran4k", "--fault=write-failure",
                          "--fault=alloc-thumbnails", "--keys=<wait:5>x", "--record=out/dir",
                          "--scale=3", "--fullscreen", "--integer-scale", "--threads=4"});
  ASSERT_TRUE(r.ok) << r.error;
  const host::HostOptions& o = r.options;
  EXPECT_EQ(o.host, HostKind::Headless);
  EXPECT_EQ(o.adapter, "gran4k");
  // A repeated --fault adds to the list, in the order given, where a plain field holds one value.
  EXPECT_EQ(o.faults, (std::vector<std::string>{"write-failure", "alloc-thumbnails"}));
  // The script is kept as raw text: the <wait:5> in it is not interpreted at this stage.
  EXPECT_EQ(o.keys, "<wait:5>x");
  EXPECT_EQ(o.record_dir, "out/dir");
  EXPECT_EQ(o.scale, 3);
  EXPECT_TRUE(o.fullscreen);
  EXPECT_TRUE(o.integer_scale);
  EXPECT_EQ(o.threads, 4);
}

// Both forms may be mixed in one call: a bare --scale takes the next argument "3" as its value,
// while --fault=slow-write carries its own.
TEST(HostOptions, AValueMayFollowAsTheNextArgument) {
  const host::ParseResult r = parse_host_options(
      {"--host", "headless", "--scale", "3", "--keys", "x", "--fault=slow-write"});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.options.host, HostKind::Headless);
  EXPECT_EQ(r.options.scale, 3);
  EXPECT_EQ(r.options.keys, "x");
  EXPECT_EQ(r.options.faults, std::vector<std::string>{"slow-write"});
  EXPECT_TRUE(parse_host_options({"--version"}).options.version);
}

TEST(HostOptions, HostsAndSpecialValues) {
  EXPECT_EQ(parse_host_options({"--host=sdl"}).options.host, HostKind::Sdl);
  EXPECT_EQ(parse_host_options({"--host=terminal"}).options.host, HostKind::Terminal);
  // "list" is not looked up as a profile name, which would be refused as unknown; it sets a flag
  // instead.
  EXPECT_TRUE(parse_host_options({"--adapter=list"}).options.list_adapters);
  EXPECT_TRUE(parse_host_options({"--help"}).options.help);
  EXPECT_TRUE(parse_host_options({"-h"}).options.help);
  // An empty script is a script without keys.
  const host::ParseResult empty = parse_host_options({"--host=headless", "--keys="});
  // Keys given as empty differ from keys not given: the defaults test finds the field unset, here
  // it is set and holds "".
  ASSERT_TRUE(empty.ok);
  EXPECT_EQ(empty.options.keys, "");
  EXPECT_EQ(parse_host_options({"--host=headless", "--keys-file=k"}).options.keys_file, "k");
}

// One refused command line and a part of the message it must give. The args may not be empty,
// because the first one labels a failure.
struct Refused {
  std::vector<std::string> args;
  const char* says;
};

// The cases cover unknown names, missing values, numbers out of range and options that do not fit
// together. Scale is tried just outside its range at 0 and 17, with trailing text as 2x, and with
// 99999999999, which no 32-bit integer holds. In "--scale x" the x is taken as the value, so the
// message is about --scale and not about a stray argument. --keys=x alone is refused as well: the
// default host, Auto, does not count as headless.
TEST(HostOptions, MalformedOptionsAreRefusedSayingWhy) {
  const std::vector<Refused> cases = {
      {{"--nonsense"}, "unknown option '--nonsense'"},
      {{"stray"}, "unknown argument 'stray'"},
      {{"-x"}, "unknown argument '-x'"},
      {{"--"}, "unknown argument '--'"},
      {{"--host=window"}, "unknown host 'window'"},
      {{"--host"}, "--host needs a value"},
      {{"--scale", "x"}, "--scale must be"},
      {{"--threads"}, "--threads needs a value"},
      {{"--adapter=cga"}, "unknown adapter profile 'cga'"},
      {{"--adapter="}, "unknown adapter profile ''"},
      {{"--fault=disk-full"}, "unknown fault 'disk-full'"},
      {{"--scale=0"}, "--scale must be"},
      {{"--scale=17"}, "--scale must be"},
      {{"--scale=2x"}, "--scale must be"},
      {{"--scale=-1"}, "--scale must be"},
      {{"--scale=99999999999"}, "--scale must be"},
      {{"--threads=257"}, "--threads must be"},
      {{"--fullscreen=yes"}, "--fullscreen takes no value"},
      {{"--keys=x"}, "need --host=headless"},
      {{"--host=sdl", "--record=d"}, "need --host=headless"},
      {{"--host=headless", "--keys=a", "--keys-file=b"}, "cannot be used together"},
      {{"--host=headless", "--record="}, "--record needs a folder"},
  };
  for (const Refused& c : cases) {
    const host::ParseResult r = parse_host_options(c.args);
    EXPECT_FALSE(r.ok) << c.args[0];
    // Only a part of the message is compared, so the wording around it may change.
    EXPECT_THAT(r.error, HasSubstr(c.says)) << c.args[0];
  }
}

TEST(HostOptions, UsageListsEveryOption) {
  const std::string usage = host::usage_text();
  // The "=" keeps --keys= from being satisfied by --keys-file= alone.
  for (const char* option :
       {"--host=", "--adapter=", "--fault=", "--keys=", "--keys-file=", "--record=", "--scale=",
        "--fullscreen", "--integer-scale", "--threads=", "--config=", "--no-config",
        "--pictures-folder", "--help", "--version"})
    EXPECT_THAT(usage, HasSubstr(option));
  // The fault switches are for testing, listed last under their own heading.
  const std::size_t testing = usage.find("\nTesting");
  ASSERT_NE(testing, std::string::npos);
  // find gives the first occurrence, so --fault= may not appear anywhere before the heading. A
  // missing --fault= would give npos and pass here; the loop above catches that.
  EXPECT_GT(usage.find("--fault="), testing);
}

}  // namespace
