#include "host/headless/recorder.hpp"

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
  sys::PngOptions options;
  options.compression_level = 1;  // recordings are written at every key: fast beats small
  return sys::write_png_file(path, static_cast<uint32_t>(frame.width),
                             static_cast<uint32_t>(frame.height), frame.rgb.data(), options, false,
                             error);
}

std::unique_ptr<Recorder> Recorder::open(const std::string& dir, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec || !std::filesystem::is_directory(dir, ec)) {
    *error = "cannot make the recording folder " + dir + (ec ? ": " + ec.message() : "");
    return nullptr;
  }
  // A folder holds the recording of one run, and nothing the recording did
  // not make is ever removed, replaced or written through: a folder that is
  // not empty is refused.
  if (!std::filesystem::is_empty(dir, ec) || ec) {
    *error =
        "cannot record into " + dir + ": " +
        (ec ? ec.message() : "the folder is not empty (a recording needs a new or empty folder)");
    return nullptr;
  }
  const int folder = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  const int log = folder < 0 ? -1
                             : ::openat(folder, "events.log",
                                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  const int err = errno;
  if (folder >= 0) ::close(folder);
  if (log < 0) {
    *error = "cannot record: " + dir + "/events.log: " + std::strerror(err);
    return nullptr;
  }
  return std::unique_ptr<Recorder>(new Recorder(dir, log));
}

Recorder::Recorder(std::string dir, int log) : dir_(std::move(dir)), log_(log) {}

Recorder::~Recorder() {
  if (log_ >= 0) ::close(log_);
}

bool Recorder::try_event(const pc::Machine& machine, const std::string& text) {
  if (!error_.empty()) return false;
  // Written line by line, so a run that dies still leaves its log.
  const std::string line = std::to_string(machine.clock().now_ms()) + " " + text + "\n";
  if (sys::write_all(log_, line.data(), line.size())) return true;
  error_ = "cannot record: " + dir_ + "/events.log: " + std::strerror(errno);
  return false;
}

void Recorder::event(const pc::Machine& machine, const std::string& text) {
  if (!try_event(machine, text)) throw pc::ProgramExit{exit_status::kFailure, error_};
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
    throw pc::ProgramExit{exit_status::kFailure, "cannot record: " + error};
  if (machine.video_kind() == pc::VideoKind::Text) {
    const std::string dump = text_dump(machine.text());
    sys::OutputFile out;
    if (!out.open(base + ".txt", sys::OutputFile::Existing::Refuse, &error) ||
        !out.write(dump.data(), dump.size(), &error) || !out.commit(&error))
      throw pc::ProgramExit{exit_status::kFailure, "cannot record: " + error};
  }
  event(machine, std::string("screen ") + number);
}

}  // namespace host
