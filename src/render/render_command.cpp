// `torbanix render`: the full-screen picture of the given parameters, written
// to a TARGA or PNG file, computed by the same per-pixel work and the same
// row machinery as the interactive picture.
#include "render/render_command.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "render/render_output.hpp"
#include "fractal/kernel.hpp"
#include "fractal/palette.hpp"
#include "fractal/render_threads.hpp"
#include "pc/machine.hpp"
#include "schemes/schemes.hpp"

namespace {

constexpr int kMaxThreads = 256;
constexpr double kMinViewWidth = 1e-8;  // the parameter form widens narrower views

using DacBytes = std::array<std::array<uint8_t, 3>, 256>;

// A decimal number with nothing before or after it; no hexadecimal, no
// infinities, no NaN.
bool parse_number(const std::string& text, double* out) {
  if (text.empty()) return false;
  for (char c : text) {
    const bool allowed = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
    if (!allowed) return false;
  }
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(value)) return false;
  *out = value;
  return true;
}

bool parse_integer(const std::string& text, long min, long max, long* out) {
  if (text.empty() || text.size() > 9) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!(c >= '0' && c <= '9') && !(i == 0 && (c == '+' || c == '-'))) return false;
  }
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (end != text.c_str() + text.size() || value < min || value > max) return false;
  *out = value;
  return true;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The DAC palette a scheme's loader programs, read back through the DAC
// ports and scaled as the snapshot writer scales it (times 4). The loaders
// run on a machine of their own.
DacBytes scheme_dac(int16_t scheme) {
  pc::Machine dac_machine;
  pc::install_machine(&dac_machine);
  switch (scheme) {
    case SCHEME_QUANTIZED: load_quantized_dac(); break;
    case SCHEME_GREY: load_grey_dac(); break;
    case SCHEME_DITHER: load_332_dac(); break;
    case SCHEME_HSV: load_hsv_dac(); break;
    default: break;
  }
  DacBytes dac{};
  pc::outb(0x3C7, 0);
  for (auto& entry : dac) {
    for (auto& component : entry) component = static_cast<uint8_t>(pc::inb(0x3C9) * 4);
  }
  pc::install_machine(nullptr);
  return dac;
}

// Turns a row of colour indices into the file's colours under one scheme.
class SchemeColours {
 public:
  SchemeColours(int16_t scheme, int32_t width) : scheme_(scheme), width_(width) {
    if (scheme_ != SCHEME_TRUECOLOR) dac_ = scheme_dac(scheme_);
    if (scheme_ == SCHEME_DITHER) {
      // Error rows as wide as the picture plus the two guard entries, cleared
      // as set_display_mode clears them before a dithered picture.
      for (int c = 0; c < 3; ++c) {
        for (int parity = 0; parity < 2; ++parity) {
          auto& row = error_rows_[static_cast<size_t>(c)][static_cast<size_t>(parity)];
          row.assign(static_cast<size_t>(width) + 2, 0);
          rows_[c][parity] = row.data();
        }
      }
    }
  }

  // Row j of the picture, that is screen row y = height - 1 - j.
  void colour_row(int32_t y, const int16_t* indices, uint8_t* rgb) {
    for (int32_t k = 0; k < width_; ++k) {
      const int16_t index = indices[k];
      const PaletteEntry& entry = app_state.palette[static_cast<size_t>(index)];
      uint8_t* out = rgb + static_cast<size_t>(k) * 3;
      if (scheme_ == SCHEME_TRUECOLOR) {
        out[0] = entry.red;
        out[1] = entry.green;
        out[2] = entry.blue;
        continue;
      }
      uint8_t value = 0;
      switch (scheme_) {
        case SCHEME_QUANTIZED:
          app_state.color_index = index;
          value = static_cast<uint8_t>(quantized_index());
          break;
        case SCHEME_GREY: value = grey_index(entry.red, entry.green, entry.blue); break;
        case SCHEME_DITHER: value = dither_332_rows(k, y, entry.red, entry.green, entry.blue, rows_, width_); break;
        default: value = hsv_index(entry.red, entry.green, entry.blue); break;
      }
      const auto& shown = dac_[value];
      out[0] = shown[0];
      out[1] = shown[1];
      out[2] = shown[2];
    }
  }

 private:
  int16_t scheme_;
  int32_t width_;
  DacBytes dac_{};
  std::array<std::array<std::vector<int16_t>, 2>, 3> error_rows_;
  int16_t* rows_[3][2] = {};
};

// A bar on standard error when it is a terminal; nothing otherwise.
class ProgressBar {
 public:
  explicit ProgressBar(int32_t rows) : rows_(rows), shown_(::isatty(STDERR_FILENO) == 1) {}
  void row_done(int32_t done) {
    if (!shown_) return;
    const int percent = static_cast<int>(int64_t{done} * 100 / rows_);
    if (percent == last_percent_) return;
    last_percent_ = percent;
    constexpr int kBarWidth = 40;
    const int filled = percent * kBarWidth / 100;
    std::fprintf(stderr, "\rrendering [%.*s%*s] %3d%%", filled, "########################################",
                 kBarWidth - filled, "", percent);
    std::fflush(stderr);
  }
  ~ProgressBar() {
    if (shown_ && last_percent_ >= 0) {
      std::fprintf(stderr, "\r%60s\r", "");
      std::fflush(stderr);
    }
  }

 private:
  int32_t rows_;
  bool shown_;
  int last_percent_ = -1;
};

}  // namespace

std::string render_usage_text() {
  return "usage: torbanix render [--xmin=X] [--xmax=X] [--ymin=Y] [--ymax=Y] [--h=H] [--p=P]\n"
         "                       [--iterations=N] [--size=WxH] [--scheme=a|b|c|d|e]\n"
         "                       [--threads=N] [--kernel=x87|portable] --output=FILE\n"
         "  --xmin, --xmax    view in x, from -8 to 8 (default 0 and 6)\n"
         "  --ymin, --ymax    view in y, from -6 to 6 (default 0 and 4.5)\n"
         "  --h, --p          corrector and predictor steps, between 0 and 1 exclusive (default 0.5)\n"
         "  --iterations      iteration limit, 1 to 2048 (default 256)\n"
         "  --size            picture size, 1x1 to 16384x16384 (default 640x480)\n"
         "  --scheme          e true colour (default); a quantized, b greyscale, c dithered 3-3-2, d HSV\n"
         "  --threads         threads that compute rows, 0 for one per core (default 0)\n"
         "  --kernel          the per-pixel work, x87 or portable; both draw the same picture\n"
         "  --output          the file: PNG when it ends in .png, else uncompressed TARGA\n";
}

RenderParse parse_render_options(const std::vector<std::string>& args) {
  RenderParse result;
  RenderOptions& o = result.options;
  auto fail = [&](std::string message) {
    result.ok = false;
    result.error = std::move(message);
    return result;
  };
  bool have_output = false;

  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      o.help = true;
      continue;
    }
    const size_t eq = arg.find('=');
    if (arg.rfind("--", 0) != 0 || eq == std::string::npos) return fail("unknown option " + quoted(arg));
    const std::string name = arg.substr(2, eq - 2);
    const std::string value = arg.substr(eq + 1);

    struct RealOption {
      const char* name;
      double* field;
      double min, max;
      bool open;  // bounds excluded
    };
    const RealOption reals[] = {
        {"xmin", &o.params.xmin, -8, 8, false}, {"xmax", &o.params.xmax, -8, 8, false},
        {"ymin", &o.params.ymin, -6, 6, false}, {"ymax", &o.params.ymax, -6, 6, false},
        {"h", &o.params.h, 0, 1, true},         {"p", &o.params.p, 0, 1, true},
    };
    bool matched = false;
    for (const RealOption& r : reals) {
      if (name != r.name) continue;
      matched = true;
      double v = 0;
      const bool number = parse_number(value, &v);
      const bool inside = number && (r.open ? (v > r.min && v < r.max) : (v >= r.min && v <= r.max));
      if (!inside) {
        const std::string range = r.open ? "strictly between 0 and 1"
                                         : "from " + std::to_string(static_cast<int>(r.min)) + " to " +
                                               std::to_string(static_cast<int>(r.max));
        return fail("--" + name + " must be a number " + range + ", not " + quoted(value));
      }
      *r.field = v;
    }
    if (matched) continue;

    if (name == "iterations") {
      long n = 0;
      if (!parse_integer(value, 1, 2048, &n)) {
        return fail("--iterations must be a whole number from 1 to 2048, not " + quoted(value));
      }
      o.params.iterations = static_cast<int16_t>(n);
    } else if (name == "size") {
      const size_t x = value.find_first_of("xX");
      long w = 0;
      long h = 0;
      if (x == std::string::npos || !parse_integer(value.substr(0, x), 1, kRenderMaxSide, &w) ||
          !parse_integer(value.substr(x + 1), 1, kRenderMaxSide, &h) || value[0] == '+' || value[0] == '-' ||
          value[x + 1] == '+' || value[x + 1] == '-') {
        return fail("--size must be WIDTHxHEIGHT, each from 1 to 16384, not " + quoted(value));
      }
      o.width = static_cast<int32_t>(w);
      o.height = static_cast<int32_t>(h);
    } else if (name == "scheme") {
      static constexpr std::string_view kLetters = "eabcd";  // in ColorScheme order
      const size_t letter = value.size() == 1 ? kLetters.find(static_cast<char>(value[0] | 0x20)) : std::string::npos;
      if (letter == std::string::npos) return fail("--scheme must be one of a, b, c, d, e, not " + quoted(value));
      o.scheme = static_cast<int16_t>(letter);
    } else if (name == "threads") {
      long n = 0;
      if (!parse_integer(value, 0, kMaxThreads, &n)) {
        return fail("--threads must be a whole number from 0 to " + std::to_string(kMaxThreads) + ", not " +
                    quoted(value));
      }
      o.threads = static_cast<int>(n);
    } else if (name == "kernel") {
      const std::optional<Kernel> kernel = kernel_from_name(value);
      if (!kernel) return fail("--kernel must be x87 or portable, not " + quoted(value));
      if (!kernel_available(*kernel)) return fail("this build has no " + value + " kernel");
      o.kernel = kernel;
    } else if (name == "output") {
      if (value.empty()) return fail("--output needs a file name");
      o.output = value;
      have_output = true;
    } else {
      return fail("unknown option " + quoted(arg));
    }
  }

  if (o.help) {
    result.ok = true;
    return result;
  }
  if (!have_output) return fail("--output=FILE is required");
  if (std::fabs(o.params.xmax - o.params.xmin) < kMinViewWidth) {
    return fail("--xmin and --xmax must be at least 1e-8 apart");
  }
  if (std::fabs(o.params.ymax - o.params.ymin) < kMinViewWidth) {
    return fail("--ymin and --ymax must be at least 1e-8 apart");
  }
  result.ok = true;
  return result;
}

int run_render(const RenderOptions& options, std::string* error) {
  const int32_t width = options.width;
  const int32_t height = options.height;
  build_master_palette();
  SchemeColours colours(options.scheme, width);

  // The dither must see its pixels as the full-screen picture hands them on:
  // bottom row first, each row from the left. The other schemes colour each
  // pixel on its own, so their rows go top row first, the file's order.
  const bool bottom_up = options.scheme == SCHEME_DITHER;
  PictureFile file;
  if (!file.open(options.output, width, height, bottom_up, error)) return 1;

  set_render_threads(options.threads);
  if (options.kernel) set_kernel(*options.kernel);
  const RenderView view =
      make_render_view(options.params, static_cast<int16_t>(width), static_cast<int16_t>(height));
  const RowPlan plan{view, bottom_up ? 0 : height - 1, bottom_up ? 1 : -1, height, 0, width};
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * 3);
  ProgressBar progress(height);
  {
    start_rows(plan);
    RowsGuard rows;
    for (int32_t n = 0; n < height; ++n) {
      const int32_t j = plan.first_row + n * plan.row_step;
      const int32_t y = height - 1 - j;
      colours.colour_row(y, next_row(), rgb.data());
      if (!file.write_row(y, rgb.data(), error)) return 1;
      progress.row_done(n + 1);
    }
  }
  if (!file.commit(error)) return 1;
  return 0;
}

int render_command(const std::vector<std::string>& args) {
  const RenderParse parsed = parse_render_options(args);
  if (!parsed.ok) {
    std::fprintf(stderr, "torbanix render: %s\n%s", parsed.error.c_str(), render_usage_text().c_str());
    return 2;
  }
  if (parsed.options.help) {
    std::fputs(render_usage_text().c_str(), stdout);
    return 0;
  }
  std::string error;
  const int status = run_render(parsed.options, &error);
  if (status != 0) std::fprintf(stderr, "torbanix render: %s\n", error.c_str());
  return status;
}
