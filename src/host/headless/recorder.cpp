#include "host/headless/recorder.hpp"

#include <png.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/common/cp437.hpp"
#include "pc/machine.hpp"
#include "pc/textmode.hpp"

namespace host {

namespace {

// Closes the file and frees the libpng structures on every way out,
// including libpng's longjmp on an error.
struct PngWriter {
  std::FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngWriter() {
    if (png != nullptr) png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    if (file != nullptr) std::fclose(file);
  }
};

}  // namespace

std::string text_dump(const pc::TextMode& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(pc::kTextRows * (pc::kTextColumns * 5 + 2) + 1);
  for (int row = 0; row < pc::kTextRows; ++row) {
    for (int column = 0; column < pc::kTextColumns; ++column)
      append_utf8(out, cp437_to_unicode(text.cell(column, row).character));
    out += '\n';
  }
  out += '\n';
  for (int row = 0; row < pc::kTextRows; ++row) {
    for (int column = 0; column < pc::kTextColumns; ++column) {
      const uint8_t a = text.cell(column, row).attribute;
      out += kHex[a >> 4];
      out += kHex[a & 0x0F];
    }
    out += '\n';
  }
  return out;
}

bool write_png(const std::string& path, const Frame& frame, std::string* error) {
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.rgb.size() != static_cast<std::size_t>(frame.width) * frame.height * 3) {
    *error = path + ": frame has no picture";
    return false;
  }
  PngWriter w;
  w.file = std::fopen(path.c_str(), "wb");
  if (w.file == nullptr) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (w.png == nullptr) {
    *error = path + ": out of memory";
    return false;
  }
  w.info = png_create_info_struct(w.png);
  if (w.info == nullptr) {
    *error = path + ": out of memory";
    return false;
  }
  // Only trivially destructible locals live between here and the writes.
  if (setjmp(png_jmpbuf(w.png))) {
    *error = path + ": PNG writing failed";
    return false;
  }
  png_init_io(w.png, w.file);
  // Recordings are written at every key: fast beats small.
  png_set_compression_level(w.png, 1);
  png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(frame.width),
               static_cast<png_uint_32>(frame.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(w.png, w.info);
  const std::size_t stride = static_cast<std::size_t>(frame.width) * 3;
  for (int y = 0; y < frame.height; ++y)
    png_write_row(w.png, const_cast<png_bytep>(frame.rgb.data() + y * stride));
  png_write_end(w.png, nullptr);
  const bool flushed = std::fflush(w.file) == 0;
  const int close_status = std::fclose(w.file);
  w.file = nullptr;
  if (!flushed || close_status != 0) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

std::unique_ptr<Recorder> Recorder::open(const std::string& dir, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec || !std::filesystem::is_directory(dir, ec)) {
    *error = "cannot make the recording folder " + dir + (ec ? ": " + ec.message() : "");
    return nullptr;
  }
  // A folder holds the recording of one run: screens of an earlier, longer
  // run would otherwise pass for this one's.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    const std::size_t dot = name.find('.');
    const bool numbered = dot >= 4 && dot != std::string::npos &&
                          name.find_first_not_of("0123456789") == dot;
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    if (numbered && (ext == ".png" || ext == ".txt")) std::filesystem::remove(entry.path(), ec);
  }
  const std::string log_path = dir + "/events.log";
  std::FILE* log = std::fopen(log_path.c_str(), "w");
  if (log == nullptr) {
    *error = "cannot write " + log_path + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<Recorder>(new Recorder(dir, log));
}

Recorder::Recorder(std::string dir, std::FILE* log) : dir_(std::move(dir)), log_(log) {}

Recorder::~Recorder() {
  if (log_ != nullptr) std::fclose(log_);
}

void Recorder::event(const pc::Machine& machine, const std::string& text) {
  // Flushed line by line, so a run that dies still leaves its log.
  std::fprintf(log_, "%llu %s\n", static_cast<unsigned long long>(machine.clock().now_ms()),
               text.c_str());
  std::fflush(log_);
}

void Recorder::screen(const pc::Machine& machine) {
  ++screens_;
  char number[16];
  std::snprintf(number, sizeof number, "%04d", screens_);
  const std::string base = dir_ + "/" + number;
  std::string error;
  // Recordings show blinking text in its visible phase, so they do not
  // depend on the moment.
  if (!write_png(base + ".png", render_frame(machine, true), &error))
    throw pc::ProgramExit{2, "torbanix: cannot record the screen: " + error};
  if (machine.video_kind() == pc::VideoKind::Text) {
    const std::string path = base + ".txt";
    const std::string dump = text_dump(machine.text());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    const bool ok = f != nullptr && std::fwrite(dump.data(), 1, dump.size(), f) == dump.size();
    const bool closed = f != nullptr && std::fclose(f) == 0;
    if (!ok || !closed)
      throw pc::ProgramExit{2, "torbanix: cannot record the screen: " + path + ": " +
                                   std::strerror(errno)};
  }
  event(machine, std::string("screen ") + number);
}

}  // namespace host
