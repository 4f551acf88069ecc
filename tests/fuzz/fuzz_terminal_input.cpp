// What a terminal sends, as any bytes: the key decoder and the parser of the
// answers to the start-up queries never crash, the decoder gives the same
// keys however the bytes are split into reads, and the answers' numbers stay
// in their ranges.
//
// Input: byte 0 is the size of the reads (1-256 bytes), the rest the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/terminal/capabilities.hpp"
#include "host/terminal/terminal_keys.hpp"

namespace {

void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz_terminal_input: %s\n", what);
    std::abort();
  }
}

std::vector<host::TerminalKey> decode(const std::string& bytes, std::size_t read_size) {
  host::TerminalKeyDecoder decoder;
  std::vector<host::TerminalKey> keys;
  for (std::size_t at = 0; at < bytes.size(); at += read_size)
    decoder.feed(bytes.substr(at, read_size), keys);
  decoder.flush(keys);
  require(!decoder.pending(), "bytes held back after the flush");
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t read_size = static_cast<std::size_t>(data[0]) + 1;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::vector<host::TerminalKey> whole = decode(bytes, bytes.size() + 1);
  require(decode(bytes, read_size) == whole, "the keys depend on how the bytes were read");

  const host::ProbeAnswers answers = host::parse_probe_answers(bytes);
  require(answers.other.size() <= bytes.size(), "more left over than was read");
  require(answers.cell_width >= 0 && answers.cell_width <= 1000, "cell width out of range");
  require(answers.cell_height >= 0 && answers.cell_height <= 1000, "cell height out of range");
  require((answers.cell_width == 0) == (answers.cell_height == 0), "half a cell size");
  return 0;
}
