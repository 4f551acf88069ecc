// The one file writer of everything around the program: the snapshots (through
// the emulated PC's files seam), the render command's pictures and the
// recordings.
//
// A file is written into a temporary beside its target, created exclusively,
// locked before anybody can take it for a stale one, written completely
// (interrupted writes resumed), flushed to disk and only then given the
// target's name, replacing what stood there or never replacing anything.
// Temporaries have short names (a name near NAME_MAX gets a shortened one)
// and are made relative to the target's folder, so a path near PATH_MAX works
// too. A terminating signal removes every temporary still open; one left by
// SIGKILL is removed by the next writer of the same name, once nobody holds it.
//
// What the target already is decides the rest:
//   missing            a new file; a missing folder is an error
//   regular file       replaced when replacing is allowed and the file may be
//                      written (as the shell's `>` would); it keeps its
//                      permissions (not set-id bits) and, written by root,
//                      its owner. Else refused, the file untouched. One with
//                      other hard links, or another user's that we cannot
//                      give back, is written in place as `>` writes it
//   /dev/stdout,       the descriptor as the shell hands it on (a pipe, a
//   /proc/self/fd/N    terminal, a file it opened)
//   symlink            the file it points to is the target, replaced in its
//                      own folder; the link stays. A dangling one: the file it
//                      names is made
//   FIFO, char device  written directly: no temporary, no rename
//   directory, other   refused
// Where replacing is not allowed (Existing::Refuse: recordings, screenshots)
// only a new name is written: anything under it (a file, a link, a FIFO, a
// device) is refused, and so is anything that appears there before the
// commit ("<path>: File exists").
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace sys {

// write(2) until all of `size` is written, resuming after EINTR and short
// writes. False with errno set.
bool write_all(int fd, const void* data, std::size_t size);
// The same on a non-blocking descriptor, waiting for room up to `stall_ms` at
// a time: a reader that takes nothing for that long ends it with ETIMEDOUT.
// Async-signal-safe.
bool write_all_waiting(int fd, const void* data, std::size_t size, int stall_ms);
bool pwrite_all(int fd, const void* data, std::size_t size, off_t offset);
// pread(2) until all of `size` is read from `offset`, resuming after EINTR and
// short reads; the end of the file before that is EIO. False with errno set.
bool pread_all(int fd, void* data, std::size_t size, off_t offset);

// ---- temporaries: the low level, with the snapshot seam's DOS-style calls on top

struct Temporary;

// A new, empty temporary in the folder `dir_fd` for the final name
// `final_name` (a name, no slash), with the permissions of any new file.
// nullptr with errno set when it cannot be made.
Temporary* create_temporary(int dir_fd, const char* final_name);
int temporary_fd(const Temporary* t);

// Flushes the temporary to disk and gives it `name` (in its folder). 0 on
// success (the temporary is gone); else the errno: EEXIST when `replace` is
// false and the name is taken (the temporary stays, open), anything else
// after which the caller discards it.
int publish_temporary(Temporary* t, const char* name, bool replace);

// Closes and removes the temporary.
void discard_temporary(Temporary* t);

// Removes every temporary still open (async-signal-safe; registered with the
// exit registry as the file layer's cleanup).
void remove_all_temporaries();

// The final name a temporary's name stands for (".<final>.tmpHHHHHH"; a
// shortened final name for very long ones), or false when `entry` is not a
// temporary's name.
bool temporary_final_name(const char* entry, char* out, std::size_t size);
// The final name as temporary_final_name would give it back for `final_name`.
std::string temporary_stem(const std::string& final_name);

// Removes the temporaries in `dir_fd` whose final name `is_ours` accepts and
// that nobody holds (a killed writer's). Returns how many went.
int remove_stale_temporaries(int dir_fd, const std::function<bool(const char*)>& is_ours);

// An unnamed file for scratch data in the folder `dir_fd` (gone when closed,
// whatever ends the process); -1 with errno set.
int anonymous_file(int dir_fd);

// ---- the writer

// A folder held for the length of a run (a recording, a sweep's frames):
// the files written "in" it are named in the folder opened at the start,
// even after its name was given to another (the folder renamed away and a
// link, or another folder, put in its place).
class Folder {
 public:
  Folder() = default;
  ~Folder();
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  // Opens the folder `path`; with `follow_link` false a link under that
  // name is refused ("<path>: it is a symbolic link"). False with `*error`.
  bool open(const std::string& path, bool follow_link, std::string* error);
  int fd() const { return fd_; }
  // The path a file `name` in it is shown as: "<path>/<name>" (the name
  // alone in ".").
  std::string shown(const std::string& name) const;

 private:
  int fd_ = -1;
  std::string path_;
};

// The folder part of `path` ("." for a bare name, "/" for one in the root),
// and its last part.
std::string folder_of(const std::string& path);
std::string name_of(const std::string& path);

class OutputFile {
 public:
  enum class Existing { Replace, Refuse };

  OutputFile() = default;
  ~OutputFile() { discard(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens `path` for writing by the rules above; "-" is standard output.
  // False with `*error` ("<path>: <reason>") when it cannot be written.
  bool open(const std::string& path, Existing existing, std::string* error);
  // The same for `path`, a file of the held `folder`: its last part is
  // named in that folder, whatever its folder part names by now; messages
  // show `path`.
  bool open(const Folder& folder, const std::string& path, Existing existing, std::string* error);

  bool write(const void* data, std::size_t size, std::string* error);
  // Only when seekable(): writes at a place of the file.
  bool write_at(uint64_t offset, const void* data, std::size_t size, std::string* error);
  // A temporary that becomes the file (so it can be written in any order);
  // false for a FIFO, a device or standard output, written as a stream.
  bool seekable() const { return temp_ != nullptr; }
  // The folder the file is written in (for scratch files beside it); -1 for
  // a stream.
  int folder() const { return temp_ != nullptr ? dir_fd_ : -1; }

  // Finishes the file: flushed and published under its name (a stream is
  // just closed). False with `*error`; nothing is left under the name then.
  bool commit(std::string* error);
  // Drops what was written (a temporary goes; a stream is closed).
  void discard();

  const std::string& path() const { return path_; }

 private:
  bool fail(std::string* error, int err);
  // Follows `current` from the folder `base` (AT_FDCWD: the current one) to
  // the file to write, by the rules above.
  bool open_from(int base, std::string current, std::string* error);
  bool open_in_place(std::string* error);
  std::string path_;
  std::string name_;  // the final name in dir_fd_
  int dir_fd_ = -1;
  Temporary* temp_ = nullptr;
  int stream_fd_ = -1;
  bool owns_stream_ = false;
  Existing existing_ = Existing::Replace;
  bool keep_mode_ = false;
  mode_t mode_ = 0;
  uid_t owner_ = 0;
  gid_t group_ = 0;
};

}  // namespace sys
