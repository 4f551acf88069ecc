// libpng reports errors by longjmp: the calls that can fail sit in small
// functions holding no objects with destructors, so the jump skips nothing.
#include "sys/png_writer.hpp"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>

#include "sys/file_writer.hpp"

namespace sys {

// What the public calls and libpng's callbacks share: libpng gets its address both as the error
// pointer and as the I/O pointer, so it has to stay in place while png exists.
struct PngWriter::State {
  png_structp png = nullptr;
  png_infop info = nullptr;
  OutputFile* out = nullptr;
  std::string error;  // the first failure, from the write callback or libpng
  // Kept here and not as a local of the write callback, where the jump would skip its destructor.
  std::string write_error;
  // The entries hold bare pointers into text_storage, which must not change while they are in use.
  std::vector<png_text> text;
  std::vector<std::string> text_storage;
  uint32_t rows_left = 0;
};

namespace {

// libpng requires that an error handler does not return; the jump lands in whichever of
// png_header, png_one_row or png_end is running. Only the first message is kept, so the file's own
// reason survives the general "write failed" that follows it.
void on_png_error(png_structp png, png_const_charp message) {
  auto* s = static_cast<PngWriter::State*>(png_get_error_ptr(png));
  if (s != nullptr && s->error.empty())
    s->error = message != nullptr ? message : "PNG encoding failed";
  png_longjmp(png, 1);
}

// Given to libpng so that its default handler does not print warnings on standard error.
void on_png_warning(png_structp, png_const_charp) {}

void on_png_write(png_structp png, png_bytep data, png_size_t size) {
  // No local with a destructor here: png_error jumps over this frame.
  auto* s = static_cast<PngWriter::State*>(png_get_io_ptr(png));
  if (!s->out->write(data, size, &s->write_error)) {
    if (s->error.empty()) s->error = s->write_error;
    // The callback has no return value, so raising a libpng error is the way to stop the encoder;
    // this call does not come back.
    png_error(png, "write failed");
  }
}

// Empty but needed: for a null flush function libpng installs its own, which would take the State
// for a FILE*.
void on_png_flush(png_structp) {}

bool png_header(PngWriter::State* s, uint32_t width, uint32_t height, int level) {
  // Each wrapper sets its own jump target, since a jump into a function that has already returned
  // is undefined. An error comes back here as a nonzero setjmp.
  if (setjmp(png_jmpbuf(s->png))) return false;
  png_set_compression_level(s->png, level);
  png_set_IHDR(s->png, s->info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Has to come before png_write_info, which writes the text chunks out ahead of the rows.
  if (!s->text.empty())
    png_set_text(s->png, s->info, s->text.data(), static_cast<int>(s->text.size()));
  png_write_info(s->png, s->info);
  return true;
}

bool png_one_row(PngWriter::State* s, const uint8_t* row) {
  if (setjmp(png_jmpbuf(s->png))) return false;
  png_write_row(s->png, const_cast<png_bytep>(row));
  return true;
}

bool png_end(PngWriter::State* s) {
  if (setjmp(png_jmpbuf(s->png))) return false;
  png_write_end(s->png, s->info);
  return true;
}

}  // namespace

// The state exists from the start, so the other methods need no null check on state_.
PngWriter::PngWriter() : state_(std::make_unique<State>()) {}

// Defined here because State is an incomplete type in the header.
PngWriter::~PngWriter() {
  if (state_->png != nullptr)
    png_destroy_write_struct(&state_->png, state_->info != nullptr ? &state_->info : nullptr);
}

bool PngWriter::start(OutputFile& out, uint32_t width, uint32_t height, const PngOptions& options,
                      std::string* error) {
  State* s = state_.get();
  // Allows a second start() on the same writer: the previous encoder is freed and its error
  // cleared, which would otherwise hide a new one.
  if (s->png != nullptr) png_destroy_write_struct(&s->png, s->info != nullptr ? &s->info : nullptr);
  s->png = nullptr;
  s->info = nullptr;
  s->error.clear();
  s->out = &out;
  s->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, s, on_png_error, on_png_warning);
  if (s->png != nullptr) s->info = png_create_info_struct(s->png);
  if (s->png == nullptr || s->info == nullptr) {
    *error = out.path() + ": out of memory for the PNG encoder";
    return false;
  }
  png_set_write_fn(s->png, s, on_png_write, on_png_flush);
  s->text_storage.clear();
  for (const auto& [key, value] : options.text) {
    s->text_storage.push_back(key);
    s->text_storage.push_back(value);
  }
  // Pointers are taken only now that text_storage is complete, because a growing vector moves its
  // strings. Pair i sits at 2i and 2i + 1, so pair 3 has its keyword at 6 and its text at 7.
  s->text.assign(options.text.size(), png_text{});
  for (std::size_t i = 0; i < options.text.size(); ++i) {
    s->text[i].compression = PNG_TEXT_COMPRESSION_NONE;
    s->text[i].key = s->text_storage[2 * i].data();
    s->text[i].text = s->text_storage[2 * i + 1].data();
    s->text[i].text_length = s->text_storage[2 * i + 1].size();
  }
  s->rows_left = height;
  // Messages from the OutputFile already begin with the path and libpng's do not, so the path is
  // added only where it is missing.
  if (!png_header(s, width, height, options.compression_level)) {
    *error = s->error.rfind(out.path(), 0) == 0 ? s->error : out.path() + ": " + s->error;
    return false;
  }
  return true;
}

// Call after start(), which sets the file whose path the messages use. A row beyond the height is
// an error and never reaches libpng.
bool PngWriter::row(const uint8_t* rgb, std::string* error) {
  State* s = state_.get();
  if (s->png == nullptr || s->rows_left == 0 || !png_one_row(s, rgb)) {
    *error = s->error.empty()                         ? s->out->path() + ": PNG encoding failed"
             : s->error.rfind(s->out->path(), 0) == 0 ? s->error
                                                      : s->out->path() + ": " + s->error;
    return false;
  }
  --s->rows_left;
  return true;
}

// A picture with rows missing is refused: after 2 rows of 3, rows_left is 1 and no end chunk is
// written.
bool PngWriter::finish(std::string* error) {
  State* s = state_.get();
  if (s->png == nullptr || s->rows_left != 0 || !png_end(s)) {
    *error = s->error.empty()                         ? s->out->path() + ": PNG encoding failed"
             : s->error.rfind(s->out->path(), 0) == 0 ? s->error
                                                      : s->out->path() + ": " + s->error;
    return false;
  }
  return true;
}

bool write_png_file(const std::string& path, uint32_t width, uint32_t height, const uint8_t* rgb,
                    const PngOptions& options, bool replace, std::string* error) {
  // On failure before the commit, the destructor of out discards the temporary, so no partial
  // picture gets the name.
  OutputFile out;
  return out.open(path, replace ? OutputFile::Existing::Replace : OutputFile::Existing::Refuse,
                  error) &&
         write_png(out, width, height, rgb, options, error);
}

bool write_png(OutputFile& out, uint32_t width, uint32_t height, const uint8_t* rgb,
               const PngOptions& options, std::string* error) {
  PngWriter png;
  if (!png.start(out, width, height, options, error)) return false;
  // Widened before multiplying, so neither the row size nor y * stride is computed in 32 bits; a
  // width of 640 gives 1920 bytes.
  const std::size_t stride = static_cast<std::size_t>(width) * 3;
  for (uint32_t y = 0; y < height; ++y)
    if (!png.row(rgb + y * stride, error)) return false;
  if (!png.finish(error)) return false;
  // Reached only with a complete picture; the earlier returns leave out uncommitted for its owner
  // to discard.
  return out.commit(error);
}

}  // namespace sys
