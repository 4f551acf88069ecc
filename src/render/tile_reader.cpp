// libpng for the PNG bands; the TARGA header is the render command's own.
#include "render/tile_reader.hpp"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "render/render_command.hpp"

// Reads one picture back in three stages: open checks the header and sets the size, read_row
// delivers one row per call, and finish checks that nothing but a proper end follows. After open
// succeeds, whether png_ is set decides the path of the later calls: libpng when it is, plain
// stdio on file_ when it is not. The rows are read in sequence, so finish belongs after height()
// successful calls of read_row. This struct owns both libpng structures, so an early return from
// open still releases them.
struct TileReader::Png {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~Png() {
    if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  }
};

namespace {

// Takes the place of libpng's default handler, which prints warnings to stderr.
void quiet_warning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp: these hold no objects with destructors.
bool read_png_info(png_structp png, png_infop info) {
  // A jump buffer is valid only while the function that set it is running, so each wrapper sets
  // its own before calling libpng.
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  return true;
}

bool read_png_end(png_structp png) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_end(png, nullptr);
  return true;
}

bool read_png_row(png_structp png, uint8_t* rgb) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_row(png, rgb, nullptr);
  return true;
}

}  // namespace

TileReader::TileReader() = default;

TileReader::~TileReader() {
  // The libpng reader was given file_, so it goes first; libpng does not close that stream itself.
  png_.reset();
  if (file_ != nullptr) std::fclose(file_);
}

bool TileReader::open(const std::string& path, bool png, std::string* error, bool* io) {
  path_ = path;
  *io = true;
  file_ = std::fopen(path.c_str(), "rb");
  if (file_ == nullptr) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  *io = false;
  if (!png) {
    uint8_t header[18] = {};
    if (std::fread(header, 1, 18, file_) != 18 || header[1] != 0 || header[2] != 2 ||
        header[16] != 24 || header[17] != 0x20) {
      *error = path + " is not a TARGA tile written by torbanix render";
      return false;
    }
    // Sizes are stored low byte first: bytes 128 and 2 give 128 + 512 = 640.
    width_ = header[12] | header[13] << 8;
    height_ = header[14] | header[15] << 8;
    // The render command writes no image ID: the rows follow the header.
    if (header[0] != 0 || width_ < 1 || height_ < 1 || width_ > kRenderMaxSide ||
        height_ > kRenderMaxSide) {
      *error = path + " is not a TARGA tile written by torbanix render";
      return false;
    }
    return true;
  }
  png_byte signature[8] = {};
  if (std::fread(signature, 1, 8, file_) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    *error = path + " is not a PNG file";
    return false;
  }
  png_ = std::make_unique<Png>();
  png_->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, quiet_warning);
  if (png_->png != nullptr) png_->info = png_create_info_struct(png_->png);
  if (png_->png == nullptr || png_->info == nullptr) {
    *error = "out of memory reading " + path;
    return false;
  }
  // The limits must be set before the header is read, since libpng checks the size while reading
  // it.
  png_set_user_limits(png_->png, kRenderMaxSide, kRenderMaxSide);
  png_init_io(png_->png, file_);
  // The signature check has already consumed eight bytes of the stream, and libpng must not look
  // for them again.
  png_set_sig_bytes(png_->png, 8);
  // The getters run only if the header was read. With 8-bit RGB and no interlacing, a row is
  // exactly width x 3 bytes and arrives in a single pass.
  if (!read_png_info(png_->png, png_->info) || png_get_bit_depth(png_->png, png_->info) != 8 ||
      png_get_color_type(png_->png, png_->info) != PNG_COLOR_TYPE_RGB ||
      png_get_interlace_type(png_->png, png_->info) != PNG_INTERLACE_NONE) {
    *error = path + " is not a PNG tile written by torbanix render";
    return false;
  }
  width_ = static_cast<int32_t>(png_get_image_width(png_->png, png_->info));
  height_ = static_cast<int32_t>(png_get_image_height(png_->png, png_->info));
  png_textp text = nullptr;
  int count = 0;
  png_get_text(png_->png, png_->info, &text, &count);
  for (int i = 0; i < count; ++i)
    texts_.emplace_back(
        text[i].key, text[i].text != nullptr ? std::string(text[i].text, text[i].text_length) : "");
  return true;
}

bool TileReader::read_row(uint8_t* rgb, std::string* error) {
  // fread counts whole pixels of three bytes, so a row of 640 pixels cut one byte short yields 639
  // and fails.
  const bool read = png_ ? read_png_row(png_->png, rgb)
                         : std::fread(rgb, 3, static_cast<size_t>(width_), file_) ==
                               static_cast<size_t>(width_);
  if (!read) {
    *error = path_ + " is damaged or shorter than its picture";
    return false;
  }
  if (!png_) {
    for (int32_t k = 0; k < width_; ++k) std::swap(rgb[3 * k], rgb[3 * k + 2]);  // BGR in a TARGA
  }
  return true;
}

bool TileReader::finish(std::string* error) {
  // A PNG is read on to its end chunk, while a TARGA must have no byte left after its last row.
  const bool whole = png_ ? read_png_end(png_->png) : std::fgetc(file_) == EOF;
  if (!whole) {
    *error = path_ + (png_ ? " is damaged after its rows" : " is longer than its picture");
    return false;
  }
  return true;
}
