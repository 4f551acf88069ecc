// The render command's picture file: TARGA or PNG, streamed row by row under
// a temporary name, renamed into place when complete.
#include "render/render_output.hpp"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstring>

namespace {

// Temporary files to remove when SIGINT or SIGTERM ends the process in the
// middle of a picture. Plain character arrays, so the handler stays
// async-signal-safe.
constexpr int kTempSlots = 2;
constexpr size_t kTempPathMax = 4096;
std::array<std::array<char, kTempPathMax>, kTempSlots> temp_names{};
std::array<std::atomic<bool>, kTempSlots> temp_in_use{};
struct sigaction old_int{};
struct sigaction old_term{};
std::atomic<int> handlers_installed{0};

void remove_temporaries_and_die(int signal_number) {
  for (int i = 0; i < kTempSlots; ++i) {
    if (temp_in_use[static_cast<size_t>(i)].load()) ::unlink(temp_names[static_cast<size_t>(i)].data());
  }
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void install_handlers() {
  if (handlers_installed.fetch_add(1) != 0) return;
  struct sigaction action{};
  action.sa_handler = remove_temporaries_and_die;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, &old_int);
  ::sigaction(SIGTERM, &action, &old_term);
}

void restore_handlers() {
  if (handlers_installed.fetch_sub(1) != 1) return;
  ::sigaction(SIGINT, &old_int, nullptr);
  ::sigaction(SIGTERM, &old_term, nullptr);
}

int register_temp(const std::string& path) {
  if (path.size() >= kTempPathMax) return -1;
  for (int i = 0; i < kTempSlots; ++i) {
    auto& used = temp_in_use[static_cast<size_t>(i)];
    if (used.load()) continue;
    std::memcpy(temp_names[static_cast<size_t>(i)].data(), path.c_str(), path.size() + 1);
    used.store(true);
    install_handlers();
    return i;
  }
  return -1;
}

void unregister_temp(const std::string& path) {
  for (int i = 0; i < kTempSlots; ++i) {
    auto& used = temp_in_use[static_cast<size_t>(i)];
    if (used.load() && path == temp_names[static_cast<size_t>(i)].data()) {
      used.store(false);
      restore_handlers();
    }
  }
}

// A new file beside `path`, created exclusively, with the permissions a plain
// fopen would give it.
std::FILE* create_beside(const std::string& path, const char* tag, std::string* temp_path, std::string* error) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string name = folder + "." + base + "." + tag + "XXXXXX";
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    *error = "cannot create a file in the folder of " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  std::FILE* f = ::fdopen(fd, "w+b");
  if (f == nullptr) {
    *error = "cannot open " + name + ": " + std::strerror(errno);
    ::close(fd);
    ::unlink(name.c_str());
    return nullptr;
  }
  *temp_path = name;
  register_temp(name);
  return f;
}

void put16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value & 0xFF);
  at[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// libpng reports errors by longjmp: these wrappers hold no objects with
// destructors, so the jump skips nothing.
bool png_write_header(png_structp png, png_infop info, uint32_t width, uint32_t height) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  return true;
}

bool png_write_one_row(png_structp png, const uint8_t* row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_row(png, const_cast<png_bytep>(row));
  return true;
}

bool png_write_finish(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_end(png, info);
  return true;
}

void png_quiet_warning(png_structp, png_const_charp) {}

std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

PictureFile::Format PictureFile::format_for(const std::string& path) {
  if (path.size() < 4) return Format::Tga;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".png" ? Format::Png : Format::Tga;
}

PictureFile::~PictureFile() { discard(); }

bool PictureFile::open(const std::string& path, int32_t width, int32_t height, bool bottom_up,
                       std::string* error) {
  discard();
  struct stat existing{};
  if (::stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
    *error = path + " is a folder";
    return false;
  }
  format_ = format_for(path);
  path_ = path;
  width_ = width;
  height_ = height;
  bottom_up_ = bottom_up;
  row_buffer_.assign(static_cast<size_t>(width) * 3, '\0');

  file_ = create_beside(path, "part", &temp_path_, error);
  if (file_ == nullptr) return false;

  if (format_ == Format::Tga) {
    // The snapshot writer's header: uncompressed true colour, 24 bits, first
    // row in the file the top row.
    uint8_t header[18] = {};
    header[2] = 2;
    put16(header + 12, static_cast<uint32_t>(width));
    put16(header + 14, static_cast<uint32_t>(height));
    header[16] = 24;
    header[17] = 0x20;
    if (std::fwrite(header, sizeof header, 1, file_) != 1) {
      *error = system_error("cannot write " + temp_path_);
      discard();
      return false;
    }
    return true;
  }

  // A PNG must be written top row first: rows made bottom row first go to a
  // raw spill file and are turned over at the end.
  if (bottom_up_) {
    spill_ = create_beside(path, "rows", &spill_path_, error);
    if (spill_ == nullptr) {
      discard();
      return false;
    }
    return true;
  }
  return start_png(file_, error);
}

bool PictureFile::start_png(std::FILE* to, std::string* error) {
  png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, png_quiet_warning);
  if (png_ != nullptr) png_info_ = png_create_info_struct(png_);
  if (png_ == nullptr || png_info_ == nullptr) {
    *error = "out of memory for the PNG encoder";
    return false;
  }
  png_init_io(png_, to);
  if (!png_write_header(png_, png_info_, static_cast<uint32_t>(width_), static_cast<uint32_t>(height_))) {
    *error = system_error("cannot write " + temp_path_);
    return false;
  }
  return true;
}

bool PictureFile::write_row(int32_t y, const uint8_t* rgb, std::string* error) {
  if (file_ == nullptr) {
    *error = "no picture file is open";
    return false;
  }
  const size_t row_bytes = static_cast<size_t>(width_) * 3;
  if (format_ == Format::Tga) {
    // Blue, green, red; rows at their place from the top, whatever the order
    // they come in.
    for (size_t k = 0; k < row_bytes; k += 3) {
      row_buffer_[k] = static_cast<char>(rgb[k + 2]);
      row_buffer_[k + 1] = static_cast<char>(rgb[k + 1]);
      row_buffer_[k + 2] = static_cast<char>(rgb[k]);
    }
    if (bottom_up_) {
      const long at = 18 + static_cast<long>(y) * static_cast<long>(row_bytes);
      if (std::fseek(file_, at, SEEK_SET) != 0) {
        *error = system_error("cannot write " + temp_path_);
        return false;
      }
    }
    if (std::fwrite(row_buffer_.data(), row_bytes, 1, file_) != 1) {
      *error = system_error("cannot write " + temp_path_);
      return false;
    }
    return true;
  }
  if (spill_ != nullptr) {
    const long at = static_cast<long>(y) * static_cast<long>(row_bytes);
    if (std::fseek(spill_, at, SEEK_SET) != 0 || std::fwrite(rgb, row_bytes, 1, spill_) != 1) {
      *error = system_error("cannot write " + spill_path_);
      return false;
    }
    return true;
  }
  if (!png_write_one_row(png_, rgb)) {
    *error = system_error("cannot write " + temp_path_);
    return false;
  }
  return true;
}

bool PictureFile::png_rows_from_spill(std::string* error) {
  if (std::fflush(spill_) != 0 || std::fseek(spill_, 0, SEEK_SET) != 0) {
    *error = system_error("cannot read back " + spill_path_);
    return false;
  }
  if (!start_png(file_, error)) return false;
  std::string row(static_cast<size_t>(width_) * 3, '\0');
  for (int32_t y = 0; y < height_; ++y) {
    if (std::fread(row.data(), row.size(), 1, spill_) != 1) {
      *error = system_error("cannot read back " + spill_path_);
      return false;
    }
    if (!png_write_one_row(png_, reinterpret_cast<const uint8_t*>(row.data()))) {
      *error = system_error("cannot write " + temp_path_);
      return false;
    }
  }
  return true;
}

bool PictureFile::finish_png(std::string* error) {
  if (spill_ != nullptr && !png_rows_from_spill(error)) return false;
  if (!png_write_finish(png_, png_info_)) {
    *error = system_error("cannot write " + temp_path_);
    return false;
  }
  return true;
}

bool PictureFile::commit(std::string* error) {
  if (file_ == nullptr) {
    *error = "no picture file is open";
    return false;
  }
  if (format_ == Format::Png && !finish_png(error)) {
    discard();
    return false;
  }
  const bool flushed = std::fflush(file_) == 0 && ::fsync(::fileno(file_)) == 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!flushed || !closed) {
    *error = system_error("cannot write " + temp_path_);
    discard();
    return false;
  }
  if (std::rename(temp_path_.c_str(), path_.c_str()) != 0) {
    *error = system_error("cannot create " + path_);
    discard();
    return false;
  }
  unregister_temp(temp_path_);
  temp_path_.clear();
  discard();  // the spill file, if any
  return true;
}

void PictureFile::discard() {
  if (png_ != nullptr) {
    png_destroy_write_struct(&png_, png_info_ != nullptr ? &png_info_ : nullptr);
    png_ = nullptr;
    png_info_ = nullptr;
  }
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (spill_ != nullptr) {
    std::fclose(spill_);
    spill_ = nullptr;
  }
  if (!temp_path_.empty()) {
    ::unlink(temp_path_.c_str());
    unregister_temp(temp_path_);
    temp_path_.clear();
  }
  if (!spill_path_.empty()) {
    ::unlink(spill_path_.c_str());
    unregister_temp(spill_path_);
    spill_path_.clear();
  }
}
