#include "host/headless/recorder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/common/cp437.hpp"
#include "pc/machine.hpp"
#include "sys/exit_status.hpp"
#include "pc/textmode.hpp"
#include "sys/file_writer.hpp"
#include "sys/png_writer.hpp"

namespace host {

std::string text_dump(const pc::TextMode& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // A cell needs at most five bytes: three for its character in UTF-8 and two hex digits. Each row
  // adds two line ends, one per block, and the blank line is the last byte.
  out.reserve(pc::kTextRows * (pc::kTextColumns * 5 + 2) + 1);
  for (int row = 0; row < pc::kTextRows; ++row) {
    for (int column = 0; column < pc::kTextColumns; ++column)
      append_utf8(out, cp437_to_unicode(text.cell(column, row).character));
    out += '\n';
  }
  out += '\n';
  for (int row = 0; row < pc::kTextRows; ++row) {
    for (int column = 0; column < pc::kTextColumns; ++column) {
      // The high half comes first, so attribute 0x1F is written as "1F".
      const uint8_t a = text.cell(column, row).attribute;
      out += kHex[a >> 4];
      out += kHex[a & 0x0F];
    }
    out += '\n';
  }
  return out;
}

bool write_png(const sys::Folder& folder, const std::string& name, const Frame& frame,
               std::string* error) {
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.rgb.size() != static_cast<std::size_t>(frame.width) * frame.height * 3) {
    *error = folder.shown(name) + ": frame has no picture";
    return false;
  }
  sys::PngOptions options;
  options.compression_level = 1;  // recordings are written at every key: fast beats small
  sys::OutputFile out;
  return out.open(folder, folder.shown(name), sys::OutputFile::Existing::Refuse, error) &&
         sys::write_png(out, static_cast<uint32_t>(frame.width),
                        static_cast<uint32_t>(frame.height), frame.rgb.data(), options, error);
}

namespace {

// Whether the folder holds nothing; false with errno set when it cannot be
// read.
bool holds_nothing(int folder, bool* empty) {
  const int list = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* entries = list < 0 ? nullptr : ::fdopendir(list);
  if (entries == nullptr) {
    if (list >= 0) ::close(list);
    return false;
  }
  *empty = true;
  while (const dirent* e = ::readdir(entries)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) *empty = false;
  }
  ::closedir(entries);
  return true;
}

}  // namespace

std::unique_ptr<Recorder> Recorder::open(const std::string& dir, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec || !std::filesystem::is_directory(dir, ec)) {
    *error = "cannot make the recording folder " + dir + (ec ? ": " + ec.message() : "");
    return nullptr;
  }
  // The folder itself, never a link under its name: what is checked here is
  // what the run writes into.
  auto folder = std::make_unique<sys::Folder>();
  std::string why;
  if (!folder->open(dir, false, &why)) {
    *error = "cannot record into " + why;
    return nullptr;
  }
  // A folder holds the recording of one run, and nothing the recording did
  // not make is ever removed, replaced or written through: a folder that is
  // not empty is refused.
  bool empty = false;
  if (!holds_nothing(folder->fd(), &empty)) {
    *error = "cannot record into " + dir + ": " + std::strerror(errno);
    return nullptr;
  }
  if (!empty) {
    *error = "cannot record into " + dir +
             ": the folder is not empty (a recording needs a new or empty folder)";
    return nullptr;
  }
  const int log = ::openat(folder->fd(), "events.log",
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (log < 0) {
    *error = "cannot record: " + folder->shown("events.log") + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<Recorder>(new Recorder(dir, std::move(folder), log));
}

Recorder::Recorder(std::string dir, std::unique_ptr<sys::Folder> folder, int log)
    : dir_(std::move(dir)), folder_(std::move(folder)), log_(log) {}

Recorder::~Recorder() {
  if (log_ >= 0) ::close(log_);
}

bool Recorder::try_event(const pc::Machine& machine, const std::string& text) {
  if (!error_.empty()) return false;
  // Written line by line, so a run that dies still leaves its log.
  const std::string line = std::to_string(machine.clock().now_ms()) + " " + text + "\n";
  if (sys::write_all(log_, line.data(), line.size())) return true;
  error_ = "cannot record: " + folder_->shown("events.log") + ": " + std::strerror(errno);
  return false;
}

void Recorder::event(const pc::Machine& machine, const std::string& text) {
  if (!try_event(machine, text)) throw pc::ProgramExit{exit_status::kFailure, error_};
}

void Recorder::screen(const pc::Machine& machine) {
  ++screens_;
  char number[16];
  std::snprintf(number, sizeof number, "%04d", screens_);
  const std::string base = number;
  std::string error;
  // Recordings show blinking text in its visible phase, so they do not
  // depend on the moment.
  if (!write_png(*folder_, base + ".png", render_frame(machine, true), &error))
    throw pc::ProgramExit{exit_status::kFailure, "cannot record: " + error};
  if (machine.video_kind() == pc::VideoKind::Text) {
    const std::string dump = text_dump(machine.text());
    sys::OutputFile out;
    if (!out.open(*folder_, folder_->shown(base + ".txt"), sys::OutputFile::Existing::Refuse,
                  &error) ||
        !out.write(dump.data(), dump.size(), &error) || !out.commit(&error))
      throw pc::ProgramExit{exit_status::kFailure, "cannot record: " + error};
  }
  event(machine, std::string("screen ") + number);
}

}  // namespace host
