#include "host/terminal/kitty.hpp"

#include <zlib.h>

namespace host {
namespace {

// The protocol's largest chunk of base64 per escape sequence.
constexpr std::size_t kChunk = 4096;

}  // namespace

std::string base64(const uint8_t* data, std::size_t size) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < size; i += 3) {
    const uint32_t v = uint32_t{data[i]} << 16 | uint32_t{data[i + 1]} << 8 | data[i + 2];
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  if (i < size) {
    const uint32_t v = uint32_t{data[i]} << 16 | (i + 1 < size ? uint32_t{data[i + 1]} << 8 : 0);
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < size ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string encode_kitty(const std::vector<Rgb>& pixels, int width, int height, uint32_t id) {
  std::string out;
  if (width <= 0 || height <= 0 ||
      pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    return out;
  const std::size_t raw_size = static_cast<std::size_t>(width) * height * 3;
  std::vector<uint8_t> raw(raw_size);
  for (std::size_t i = 0; i < raw_size / 3; ++i) {
    raw[i * 3] = pixels[i].r;
    raw[i * 3 + 1] = pixels[i].g;
    raw[i * 3 + 2] = pixels[i].b;
  }
  // Deflated at the fastest level: a band is sent while the picture grows,
  // so time matters more than the last bytes.
  uLongf packed_size = compressBound(static_cast<uLong>(raw_size));
  std::vector<uint8_t> packed(packed_size);
  std::string payload;
  std::string format = "f=24";
  if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw_size), 1) == Z_OK) {
    payload = base64(packed.data(), packed_size);
    format += ",o=z";
  } else {
    payload = base64(raw.data(), raw_size);
  }
  // a=T: transmit and show; p=1: the one placement of this image, replaced
  // by the next transmission; C=1: the cursor stays; q=2: no answers.
  const std::string keys = "a=T," + format + ",s=" + std::to_string(width) +
                           ",v=" + std::to_string(height) + ",i=" + std::to_string(id) +
                           ",p=1,C=1,q=2";
  for (std::size_t at = 0; at < payload.size() || at == 0; at += kChunk) {
    const bool last = at + kChunk >= payload.size();
    out += "\x1b_G";
    if (at == 0)
      out += keys + ",";
    else
      out += "q=2,";
    out += last ? "m=0;" : "m=1;";
    out.append(payload, at, kChunk);
    out += "\x1b\\";
    if (payload.empty()) break;
  }
  return out;
}

std::string kitty_delete_all() { return "\x1b_Ga=d,d=A,q=2\x1b\\"; }

}  // namespace host
