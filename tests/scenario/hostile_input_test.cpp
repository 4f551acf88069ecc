// Files and key scripts made to harm: their text reaches standard error
// escaped and cut, a chunk that claims gigabytes is refused before anything
// is allocated for it, and libpng never adds lines of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "scenario_support.hpp"

namespace {

using scenario::RunOptions;
using scenario::RunResult;

// CRC-32 as PNG uses it, bit by bit with the reflected polynomial: it starts from all ones and
// returns the complement.
uint32_t crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial
    // goes in only when a 1 is shifted out.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// The length counts the data alone, while the checksum covers type and data. Both are computed
// afresh, so an edited chunk is refused for its content and not for a stale checksum.
std::string chunk(const std::string& type, const std::string& data) {
  return be32(static_cast<uint32_t>(data.size())) + type + data + be32(crc32(type + data));
}

// A picture of render's, its chunks as they are but for `edit`, which may
// change a chunk's type and data (a chunk it empties of both is left out).
std::string edited_picture(void (*edit)(std::string& type, std::string& data)) {
  const auto dir = std::make_shared<scenario::TempDir>();
  const RunResult made = scenario::run_render(dir, {"--size=8x6", "--output=p.png"});
  // An ASSERT would not compile here, because the function returns a value.
  EXPECT_EQ(made.status, 0) << made.err;
  const std::string png = made.file("p.png");
  std::string out = png.substr(0, 8);
  // A chunk takes at least 12 bytes (length, type and checksum of 4 each), so this bound keeps the
  // header reads inside the string.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const auto n = static_cast<std::size_t>(
        static_cast<uint8_t>(png[at]) << 24 | static_cast<uint8_t>(png[at + 1]) << 16 |
        static_cast<uint8_t>(png[at + 2]) << 8 | static_cast<uint8_t>(png[at + 3]));
    std::string type = png.substr(at + 4, 4);
    std::string data = png.substr(at + 8, n);
    edit(type, data);
    // The type alone decides: a chunk with an empty type is dropped even if its data remains.
    if (!type.empty()) out += chunk(type, data);
    // n is the length before the edit, so the walk stays in step with the original file however
    // much data has grown.
    at += 12 + n;
  }
  return out;
}

struct Hostile {
  const char* what;
  std::string file;  // written as hostile.png or keys.txt
  std::vector<std::string> args;
  int status;
  std::string said;  // in standard error
};

void expect_clean(const Hostile& c, const RunResult& run) {
  const std::string head = run.err.substr(0, 1000);  // what a failure shows of it
  EXPECT_EQ(run.status, c.status) << c.what << "\n" << head;
  EXPECT_NE(run.err.find(c.said), std::string::npos) << c.what << "\n" << head;
  // Escape, bell and the one-byte form of escape-[, each of which a terminal would act on.
  for (char control : {'\x1b', '\x07', '\x9b'})
    EXPECT_EQ(run.err.find(control), std::string::npos) << c.what << ": raw control bytes";
  EXPECT_EQ(run.err.find("libpng"), std::string::npos) << c.what << "\n" << head;
  EXPECT_LT(run.err.size(), 1000u) << c.what;
}

TEST(HostileInput, ReachesStandardErrorEscapedCutAndInOneLine) {
  // Sets a terminal's title, then clears its screen.
  const std::string sequence = "\x1b]0;pwned\x07\x1b[2J";
  const Hostile cases[] = {
      {"a parameter text with escape sequences",
       edited_picture([](std::string& type, std::string& data) {
         // The explicit length 5 keeps the NUL that parts keyword from text; the literal alone
         // would end at "xmin".
         if (type == "tEXt" && data.rfind(std::string("xmin\0", 5), 0) == 0)
           data = std::string("xmin\0", 5) + "\x1b]0;pwned\x07\x1b[2J";
       }),
       {"render", "--from=hostile.png", "--output=o.png"},
       2,
       "not \"\\x1B]0;pwned\\x07\\x1B[2J\""},
      {"a parameter text of 60,000 bytes",
       edited_picture([](std::string& type, std::string& data) {
         if (type == "tEXt" && data.rfind(std::string("xmin\0", 5), 0) == 0)
           data = std::string("xmin\0", 5) + std::string(60000, '1');
       }),
       {"render", "--from=hostile.png", "--output=o.png"},
       2,
       "... (60000 bytes in all)"},
      {"a text chunk that claims 2 GB in a 4 KB file",
       edited_picture([](std::string& type, std::string&) {
         // The first 33 bytes are the signature (8) and the whole IHDR chunk (25), so the false
         // length, 0x7FFFFFFF or 2147483647, comes right after the header with only 4,000 bytes
         // behind it.
         if (type == "tEXt") type.clear();
       }).substr(0, 33) +
           be32(0x7FFFFFFFu) + "tEXt" + std::string(4000, 'A'),
       {"render", "--from=hostile.png", "--output=o.png"},
       2,
       "hostile.png holds a tEXt chunk of 2147483647 bytes"},
      {"a header of an unknown kind: libpng's reason in our line",
       edited_picture([](std::string& type, std::string&) {
         if (type == "IHDR") type = "IHDr";
       }),
       {"render", "--from=hostile.png", "--output=o.png"},
       2,
       "hostile.png is not a readable PNG file ("},
      {"a key file with an escape sequence in a tag",
       "<" + sequence + ">",
       {"--host=headless", "--keys-file=keys.txt"},
       2,
       "unknown key <\\x1B]0;pwned\\x07\\x1B[2J>"},
      {"a key file with a tag of a megabyte",
       "<" + std::string(1 << 20, 'k') + ">",
       {"--host=headless", "--keys-file=keys.txt"},
       2,
       "... (1048578 bytes in all)"},
  };
  for (const Hostile& c : cases) {
    RunOptions options;
    options.dir = std::make_shared<scenario::TempDir>();
    const bool keys = c.args[0] != "render";
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // program starts.
    std::ofstream(options.dir->path() / (keys ? "keys.txt" : "hostile.png"), std::ios::binary)
        << c.file;
    // A chunk's claim allocated would end the run under the sanitizers.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Options already set are kept, with ours appended after a colon; 256 MB lies far below the 2
    // GB claimed.
    options.env.emplace_back(
        "ASAN_OPTIONS",
        std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "max_allocation_size_mb=256");
    const RunResult run = scenario::run_torbanix(c.args, options);
    ASSERT_FALSE(run.timed_out) << c.what;
    expect_clean(c, run);
  }
}

}  // namespace
