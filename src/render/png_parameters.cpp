// Parameters in a PNG's text chunks: written by the render command, read back
// by --from.
#include "render/png_parameters.hpp"

#include <png.h>

#include <cerrno>
#include <charconv>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cli/command_line.hpp"
#include "fractal/kernel.hpp"
#include "render/render_command.hpp"
#include "schemes/scheme_rules.hpp"
#include "sys/shown_text.hpp"

namespace {

// The keywords that make a picture again; a file without any of them cannot
// be used by --from.
constexpr const char* kViewKeys[] = {"xmin", "xmax",       "ymin", "ymax",  "h",
                                     "p",    "iterations", "size", "scheme"};

// The most a chunk before the picture data may hold, and how many text and
// other ancillary chunks are kept: far more than the parameters need (the
// longest, the Software line, is under a hundred bytes; a picture has
// eleven), so a file that claims gigabytes is refused before anything is
// allocated for it.
constexpr png_alloc_size_t kLargestChunk = 64 * 1024;
constexpr png_uint_32 kMostChunks = 256;

// Stands in for libpng's own handler, which prints warnings to standard error.
void quiet_warning(png_structp, png_const_charp) {}

// libpng's reason, kept for our own one-line message instead of its
// "libpng error:" line on standard error.
void keep_error(png_structp png, png_const_charp message) {
  auto* why = static_cast<std::string*>(png_get_error_ptr(png));
  if (why != nullptr && message != nullptr) *why = message;
  png_longjmp(png, 1);
}

// A chunk other than the picture data that claims more than kLargestChunk
// bytes, or more than kMostChunks of them: its name and length for the
// message, "" when there is none. libpng would allocate what a text chunk
// claims before it finds the file shorter. The file is left at its start.
std::string oversized_chunk(std::FILE* file) {
  std::string found;
  long at = 8;  // after the signature
  png_uint_32 chunks = 0;
  for (;;) {
    png_byte header[8];
    if (std::fseek(file, at, SEEK_SET) != 0 || std::fread(header, 1, 8, file) != 8) break;
    const png_uint_32 length = png_get_uint_32(header);
    const std::string type(reinterpret_cast<const char*>(header + 4), 4);
    if (type != "IDAT" && (length > kLargestChunk || ++chunks > kMostChunks)) {
      found = length > kLargestChunk
                  ? "a " + sys::shown_text(type) + " chunk of " + std::to_string(length) + " bytes"
                  : "more than " + std::to_string(kMostChunks) + " chunks";
      break;
    }
    if (type == "IEND" || length > PNG_UINT_31_MAX) break;
    at += 12 + static_cast<long>(length);
  }
  std::rewind(file);
  return found;
}

struct PngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::FILE* file = nullptr;
  std::string why;        // libpng's reason for the last failure
  std::string oversized;  // what oversized_chunk found
  // A reader of `path` with the limits above; false when out of memory or the
  // file cannot be opened (errno set).
  bool open(const std::string& path) {
    file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    oversized = oversized_chunk(file);
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &why, keep_error, quiet_warning);
    if (png != nullptr) info = png_create_info_struct(png);
    if (png == nullptr || info == nullptr) {
      errno = ENOMEM;
      return false;
    }
    png_set_chunk_malloc_max(png, kLargestChunk);
    png_set_chunk_cache_max(png, kMostChunks);
    png_init_io(png, file);
    return true;
  }
  ~PngReader() {
    if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    if (file != nullptr) std::fclose(file);
  }
};

// libpng reports errors by longjmp: this holds no objects with destructors.
bool read_info(png_structp png, png_infop info) {
  // setjmp gives 0 the first time through; an error inside png_read_info comes back to this line
  // with another value and ends in false.
  if (setjmp(png_jmpbuf(png))) return false;
  // Stops at the first picture data chunk, so even a poster's parameters are read without
  // unpacking a pixel.
  png_read_info(png, info);
  return true;
}

// Every row (into `rows`, one after another, or all into the one row
// `rows` when `step` is 0), then the chunks after them up to IEND.
bool read_rows_and_end(png_structp png, png_infop info, png_bytep rows, size_t step,
                       int32_t height) {
  if (setjmp(png_jmpbuf(png))) return false;
  for (int32_t y = 0; y < height; ++y)
    png_read_row(png, rows + static_cast<size_t>(y) * step, nullptr);
  png_read_end(png, info);
  return true;
}

void collect_texts(png_structp png, png_infop info, TextChunks* texts) {
  png_textp text = nullptr;
  int count = 0;
  png_get_text(png, info, &text, &count);
  texts->clear();
  for (int i = 0; i < count; ++i) {
    texts->emplace_back(
        text[i].key, text[i].text != nullptr ? std::string(text[i].text, text[i].text_length) : "");
  }
}

// The first match wins when a keyword occurs twice. The pointer leads into texts and holds only
// while that list is left unchanged.
const std::string* find_text(const TextChunks& texts, const std::string& key) {
  for (const auto& [k, v] : texts) {
    if (k == key) return &v;
  }
  return nullptr;
}

// A scheme's letter; true colour's for a number of no scheme.
char scheme_letter(int16_t scheme) {
  const SchemeRule* rule = scheme_rule(scheme);
  return (rule != nullptr ? rule : scheme_rule(SCHEME_TRUECOLOR))->letter;
}

}  // namespace

std::string exact_decimal(double value) {
  // The shortest form of a double needs at most 24 characters, so the buffer has room to spare.
  // to_chars writes no end mark, hence the string is built up to result.ptr.
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return result.ec == std::errc() ? std::string(text, result.ptr) : std::string("nan");
}

std::string program_version_text() { return cli::version_line(); }

TextChunks parameter_texts(const RenderOptions& options) {
  const FractalParams& p = options.params;
  TextChunks texts = {
      {"xmin", exact_decimal(p.xmin)},
      {"xmax", exact_decimal(p.xmax)},
      {"ymin", exact_decimal(p.ymin)},
      {"ymax", exact_decimal(p.ymax)},
      {"h", exact_decimal(p.h)},
      {"p", exact_decimal(p.p)},
      {"iterations", std::to_string(p.iterations)},
      {"scheme", std::string(1, scheme_letter(options.scheme))},
      {"size", std::to_string(options.width) + "x" + std::to_string(options.height)},
      // Every kernel draws the same bytes; the name says how the picture
      // was computed.
      {"kernel", kernel_name(options.kernel.value_or(default_kernel()))},
      {"Software", program_version_text()},
  };
  // A tile says which band of the picture it holds (its rows are that
  // band's, its parameters the whole picture's).
  if (options.tile.given())
    texts.insert(texts.end() - 1, {"tile", std::to_string(options.tile.index) + "/" +
                                               std::to_string(options.tile.count)});
  return texts;
}

bool read_png_texts(const std::string& path, TextChunks* texts, std::string* error) {
  PngReader reader;
  if (!reader.open(path)) {
    *error = errno == ENOMEM ? "out of memory reading " + path
                             : "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  png_byte signature[8] = {};
  if (std::fread(signature, 1, 8, reader.file) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    *error = path + " is not a PNG file";
    return false;
  }
  if (!reader.oversized.empty()) {
    *error = path + " holds " + reader.oversized + ", more than a picture of torbanix ever does";
    return false;
  }
  png_set_sig_bytes(reader.png, 8);
  if (!read_info(reader.png, reader.info)) {
    *error = path + " is not a readable PNG file" +
             (reader.why.empty() ? "" : " (" + sys::shown_text(reader.why) + ")");
    return false;
  }
  collect_texts(reader.png, reader.info, texts);
  return true;
}

bool decode_whole_png(const std::string& path, int32_t width, int32_t height, TextChunks* texts,
                      std::vector<uint8_t>* rgb) {
  PngReader reader;
  if (!reader.open(path) || !reader.oversized.empty()) return false;
  if (!read_info(reader.png, reader.info)) return false;
  if (png_get_image_width(reader.png, reader.info) != static_cast<png_uint_32>(width) ||
      png_get_image_height(reader.png, reader.info) != static_cast<png_uint_32>(height) ||
      png_get_bit_depth(reader.png, reader.info) != 8 ||
      png_get_color_type(reader.png, reader.info) != PNG_COLOR_TYPE_RGB ||
      png_get_interlace_type(reader.png, reader.info) != PNG_INTERLACE_NONE)
    return false;
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 3;
  std::vector<png_byte> row;
  if (rgb != nullptr) {
    rgb->resize(row_bytes * static_cast<std::size_t>(height));
  } else {
    row.resize(row_bytes);
  }
  if (!read_rows_and_end(reader.png, reader.info, rgb != nullptr ? rgb->data() : row.data(),
                         rgb != nullptr ? row_bytes : 0, height))
    return false;
  collect_texts(reader.png, reader.info, texts);
  return true;
}

bool options_from_png(const std::string& path, std::vector<std::string>* options,
                      std::string* error) {
  TextChunks texts;
  if (!read_png_texts(path, &texts, error)) return false;
  options->clear();
  for (const char* key : kViewKeys) {
    const std::string* value = find_text(texts, key);
    if (value == nullptr) {
      *error = path + " holds no torbanix parameters (no \"" + key +
               "\" text); only a PNG written by torbanix render can be used with --from";
      return false;
    }
    options->push_back("--" + std::string(key) + "=" + *value);
  }
  if (const std::string* tile = find_text(texts, "tile")) options->push_back("--tile=" + *tile);
  const std::string* kernel = find_text(texts, "kernel");
  if (kernel != nullptr) {
    const std::optional<Kernel> known = kernel_from_name(*kernel);
    if (known && kernel_available(*known)) options->push_back("--kernel=" + *kernel);
  }
  return true;
}
