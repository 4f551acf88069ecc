// The manifest of a sweep whose frames' format keeps no parameters (TARGA):
// one line for each frame written, with the frame's name, its parameters and
// the length and CRC-32 of its bytes, appended once the frame has its name.
// --resume keeps such a frame only when the manifest's last line for it names
// the same parameters and the file still has those bytes.
//
// It lives beside the frames as OUTPUT.manifest ("film.tga.manifest"). Lines
// are only ever appended, so a line cut short by a crash is simply not
// taken, and sweeps of parts of the frames may share it.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "render/output_format.hpp"

class SweepManifest {
 public:
  // The manifest of the frames of `output`, written in `folder` when one is
  // given (the sweep's, held for the run).
  explicit SweepManifest(const std::string& output, const sys::Folder* folder = nullptr);
  ~SweepManifest();
  SweepManifest(const SweepManifest&) = delete;
  SweepManifest& operator=(const SweepManifest&) = delete;

  const std::string& path() const { return path_; }

  // Reads the lines recorded so far; a missing manifest has none.
  void load();
  // The digest recorded for the frame at `frame_path` made with exactly
  // these parameters; nullopt when there is none.
  std::optional<FileDigest> recorded(const std::string& frame_path,
                                     const sys::PngText& texts) const;
  // Records the frame just written at `frame_path` (its bytes as they are
  // now). False with a message when the manifest cannot be written.
  bool record(const std::string& frame_path, const sys::PngText& texts, std::string* error);

 private:
  struct Entry {
    std::string texts;
    FileDigest digest;
  };
  std::string path_;
  const sys::Folder* folder_;
  std::map<std::string, Entry> entries_;  // by the frame's own name
  std::mutex mutex_;                      // frames may finish side by side
  int fd_ = -1;
};
