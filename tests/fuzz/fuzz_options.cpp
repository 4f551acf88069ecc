// The host option parser and the render command's option parser on any
// arguments (the input split at line feeds): they never crash, and whatever
// they accept is within the legal ranges.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/render_command.hpp"
#include "host/common/options.hpp"
#include "pc/adapter.hpp"
#include "pc/faults.hpp"

namespace {

// Aborting makes libFuzzer report the input as a crash and keep it. Unlike assert, the test stays
// active in builds that define NDEBUG.
void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz_options: %s\n", what);
    std::abort();
  }
}

// A refusal must carry a message, and only accepted options have their values checked.
void check_host_options(const std::vector<std::string>& args) {
  const host::ParseResult r = host::parse_host_options(args);
  if (!r.ok) {
    require(!r.error.empty(), "host options refused without a reason");
    return;
  }
  const host::HostOptions& o = r.options;
  if (o.help || o.version) return;  // answered at once; the rest is not looked at
  require(pc::find_adapter_profile(o.adapter) != nullptr, "unknown adapter accepted");
  for (const std::string& f : o.faults) {
    // A fresh Faults for each name keeps its result from depending on names enabled before it.
    pc::Faults faults;
    require(faults.enable(f), "unknown fault accepted");
  }
  require(o.scale >= 0 && o.scale <= 16, "scale out of range");
  require(o.threads >= 0 && o.threads <= 256, "threads out of range");
  require(!(o.keys && o.keys_file), "both --keys and --keys-file");
  if (o.keys || o.keys_file || o.record_dir)
    require(o.host == host::HostKind::Headless, "headless options for another host");
}

// Both ends count as inside, so -8 passes for -8 to 8. NaN and the infinities fail.
bool within(double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }

void check_render_options(const std::vector<std::string>& args) {
  const RenderParse r = parse_render_options(args);
  if (!r.ok) {
    require(!r.error.empty(), "render options refused without a reason");
    return;
  }
  const RenderOptions& o = r.options;
  if (o.help || o.version) return;
  const FractalParams& p = o.params;
  require(within(p.xmin, -8, 8) && within(p.xmax, -8, 8), "x view out of range");
  require(within(p.ymin, -6, 6) && within(p.ymax, -6, 6), "y view out of range");
  // The absolute difference lets a reversed view pass: xmin 2 and xmax -1 give a width of 3. Equal
  // edges give 0 and fail.
  require(std::fabs(p.xmax - p.xmin) >= 1e-8 && std::fabs(p.ymax - p.ymin) >= 1e-8,
          "a view narrower than 1e-8");
  // Both ends are excluded here, unlike in within(), so exactly 0 or 1 must have been refused.
  require(std::isfinite(p.h) && p.h > 0 && p.h < 1, "h out of range");
  require(std::isfinite(p.p) && p.p > 0 && p.p < 1, "p out of range");
  require(p.iterations >= 1 && p.iterations <= 2048, "iterations out of range");
  require(o.width >= 1 && o.width <= kRenderMaxSide, "width out of range");
  require(o.height >= 1 && o.height <= kRenderMaxSide, "height out of range");
  // The range covers the ColorScheme values, SCHEME_TRUECOLOR (0) to SCHEME_HSV (4).
  require(o.scheme >= 0 && o.scheme <= 4, "scheme out of range");
  require(o.threads >= 0 && o.threads <= 256, "render threads out of range");
  require(!o.output.empty(), "no output file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      // Two line feeds in a row yield an empty argument, so the parsers meet those too: "a\n\nb"
      // becomes "a", "" and "b".
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  // Text after the last line feed is still an argument, but a closing line feed adds none: "a\n"
  // gives just "a". Empty input gives one empty argument, not an empty list.
  if (!current.empty() || size == 0) args.push_back(current);
  check_host_options(args);
  check_render_options(args);
  return 0;
}
