// The kitty encoder, decoded back: chunks, keys, deflated pixels.
#include "host/terminal/kitty.hpp"

#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using host::Rgb;

bool same(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// Each character adds six bits to v, and a byte leaves as soon as eight are waiting. Characters
// outside the alphabet are skipped, so '=' padding adds nothing: "Zg==" gives 25 and 32, twelve
// bits, of which the top eight are 102 ('f') and the last four are dropped.
std::vector<uint8_t> unbase64(const std::string& s) {
  std::vector<uint8_t> out;
  uint32_t v = 0;
  int bits = 0;
  for (char c : s) {
    int d = c >= 'A' && c <= 'Z'   ? c - 'A'
            : c >= 'a' && c <= 'z' ? c - 'a' + 26
            : c >= '0' && c <= '9' ? c - '0' + 52
            : c == '+'             ? 62
            : c == '/'             ? 63
                                   : -1;
    if (d < 0) continue;
    v = v << 6 | static_cast<uint32_t>(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // v is never cleared: older bits sit above the wanted eight, and the cast cuts them off.
      out.push_back(static_cast<uint8_t>(v >> bits));
    }
  }
  return out;
}

TEST(TerminalKitty, Base64) {
  auto b = [](const std::string& s) {
    return host::base64(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  };
  EXPECT_EQ(b(""), "");
  EXPECT_EQ(b("f"), "Zg==");
  EXPECT_EQ(b("fo"), "Zm8=");
  EXPECT_EQ(b("foo"), "Zm9v");
  EXPECT_EQ(b("foobar"), "Zm9vYmFy");
}

TEST(TerminalKitty, ChunksDecodeToThePixels) {
  // Large enough for several chunks even deflated.
  const int w = 300, h = 40;
  std::vector<Rgb> px(static_cast<std::size_t>(w) * h);
  uint32_t seed = 1;
  for (Rgb& p : px) {
    // A fixed seed gives the same noise on each run, and noise hardly deflates, so the 36000 bytes
    // of pixels need several chunks. The colours use the upper bits because the low bits of such a
    // generator repeat quickly.
    seed = seed * 1103515245u + 12345u;
    p = {static_cast<uint8_t>(seed >> 24), static_cast<uint8_t>(seed >> 16),
         static_cast<uint8_t>(seed >> 8)};
  }
  const std::string out = host::encode_kitty(px, w, h, 1007);
  std::string payload;
  std::size_t at = 0;
  int chunks = 0;
  bool last = false;
  while ((at = out.find("\x1b_G", at)) != std::string::npos) {
    const std::size_t end = out.find("\x1b\\", at);
    ASSERT_NE(end, std::string::npos);
    const std::string body = out.substr(at + 3, end - at - 3);
    const std::string keys = body.substr(0, body.find(';'));
    if (chunks == 0) {
      for (const char* k : {"a=T", "f=24", "o=z", "s=300", "v=40", "i=1007", "p=1", "C=1", "q=2"})
        EXPECT_NE(("," + keys + ",").find(std::string(",") + k + ","), std::string::npos) << k;
    }
    // What is left after the keys and the ';' is the base64 payload, which the protocol limits to
    // 4096 bytes a chunk.
    EXPECT_LE(body.size() - keys.size() - 1, 4096u);
    ASSERT_FALSE(last) << "a chunk after the last";
    last = keys.find("m=0") != std::string::npos;
    payload += body.substr(keys.size() + 1);
    ++chunks;
    at = end;
  }
  EXPECT_TRUE(last);
  EXPECT_GT(chunks, 1);
  const std::vector<uint8_t> packed = unbase64(payload);
  std::vector<uint8_t> raw(static_cast<std::size_t>(w) * h * 3);
  // uncompress takes the capacity of the buffer here and puts back the number of bytes it wrote,
  // hence the second size check.
  uLongf size = raw.size();
  ASSERT_EQ(uncompress(raw.data(), &size, packed.data(), packed.size()), Z_OK);
  ASSERT_EQ(size, raw.size());
  for (std::size_t k = 0; k < px.size(); ++k)
    ASSERT_TRUE(same({raw[k * 3], raw[k * 3 + 1], raw[k * 3 + 2]}, px[k])) << k;
}

}  // namespace
