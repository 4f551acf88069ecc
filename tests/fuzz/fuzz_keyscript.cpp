// The key-script parser on any bytes: it never crashes, and what it returns
// holds together.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/headless/keyscript.hpp"

namespace {

// A failed check prints its reason and aborts, which libFuzzer reports as a crash and saves with
// its input. Unlike assert, it stays active when NDEBUG is defined.
void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz_keyscript: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  const host::KeyScript parsed = host::parse_key_script(script);
  if (!parsed.ok) {
    require(parsed.keys.empty(), "a refused script has keys");
    require(parsed.error.rfind("key script: position ", 0) == 0, "error names no position");
    // The prefix is 21 characters long, so the number starts at index 21. Without digits there
    // strtol returns 0, which the next check rejects.
    const long position = std::strtol(parsed.error.c_str() + 21, nullptr, 10);
    // Positions count from 1. For an empty script no position can pass, so the parser has to
    // accept empty input.
    require(position >= 1 && static_cast<std::size_t>(position) <= size, "position out of range");
    return 0;
  }
  require(parsed.error.empty(), "an accepted script has an error");
  require(parsed.keys.size() <= size, "more keys than characters");
  std::size_t last_position = 0;
  for (const host::ScriptKey& key : parsed.keys) {
    require(key.codes.size() == 1 || (key.codes.size() == 2 && key.codes[0] == 0),
            "a key is neither one code nor 0 and a scan code");
    // Strictly increasing: starting from 0, the first key must be at 1 or later, and no two keys
    // may share a position.
    require(key.position > last_position && key.position <= size, "positions out of order");
    last_position = key.position;
  }
  return 0;
}
