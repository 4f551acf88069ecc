// The file a picture format's writer makes (sys/file_writer.hpp: under a
// temporary name until committed) and, for rows that come bottom row first
// into a file written top row first, the unnamed scratch file they wait in
// until the end.
#pragma once

#include <memory>
#include <string>

#include "render/output_format.hpp"
#include "sys/file_writer.hpp"

class FormatOutput {
 public:
  FormatOutput() = default;
  FormatOutput(const FormatOutput&) = delete;
  FormatOutput& operator=(const FormatOutput&) = delete;
  ~FormatOutput() { discard(); }

  // Opens the output (its last part named in `folder`, when one is held
  // for the run); false with "cannot write ..." in *error.
  bool open(const std::string& path, const sys::Folder* folder, std::string* error);
  // Opens the scratch file, beside the output when it is a file, else in
  // the temporary folder (TMPDIR, else /tmp); false with a message naming
  // the folder, the output discarded.
  bool open_scratch(std::string* error);

  sys::OutputFile& file() { return out_; }
  int scratch() const { return scratch_fd_; }  // -1 without one

  // The output under its name; false with "cannot write ...", everything
  // discarded.
  bool commit(std::string* error);
  // Neither file is left.
  void discard();
  // "cannot write WHY" in *error, everything discarded; false.
  bool fail(const std::string& why, std::string* error);

 private:
  sys::OutputFile out_;
  int scratch_fd_ = -1;
};

// A writer of type Writer (whose open(path, spec, error) starts the file),
// or null with the message.
template <typename Writer>
std::unique_ptr<PictureWriter> open_writer(const std::string& path, const PictureSpec& spec,
                                           std::string* error) {
  auto writer = std::make_unique<Writer>();
  if (!writer->open(path, spec, error)) return nullptr;
  return writer;
}
