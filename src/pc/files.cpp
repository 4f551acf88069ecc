// Snapshot files in the current directory. A snapshot is written into a
// hidden temporary file created exclusively beside its final name, flushed to
// disk and only then given that name, never replacing anything; so a name of
// the snapshot series never stands for a half-written file, and no existing
// file is ever truncated. The DOS-style calls of the program sit on the one
// file writer (src/sys/file_writer.hpp), which also removes the temporaries
// when a signal ends the process.
#include "pc/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "pc/machine.hpp"
#include "sys/exit_registry.hpp"
#include "sys/file_writer.hpp"

namespace pc {

struct DosFile {
  sys::Temporary* temporary = nullptr;
};

namespace {

constexpr int kSlots = 8;
DosFile slots[kSlots];

// The current folder, by a handle, so that files are named relative to it
// however long its path.
int current_folder() { return ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC); }

}  // namespace

int remove_stale_temporary_files(bool (*is_ours)(const char* final_name)) {
  const int folder = current_folder();
  if (folder < 0) return 0;
  const int removed = sys::remove_stale_temporaries(folder, is_ours);
  ::close(folder);
  return removed;
}

NameLookup file_lookup(const char* name) {
  struct stat st {};
  if (::lstat(name, &st) == 0) return NameLookup::Present;
  return errno == ENOENT ? NameLookup::Absent : NameLookup::Unknown;
}

DosFile* file_create_temporary(const char* final_name) {
  DosFile* f = nullptr;
  for (DosFile& s : slots)
    if (s.temporary == nullptr) {
      f = &s;
      break;
    }
  if (f == nullptr) return nullptr;
  const int folder = current_folder();
  if (folder < 0) return nullptr;
  f->temporary = sys::create_temporary(folder, final_name);
  ::close(folder);
  return f->temporary != nullptr ? f : nullptr;
}

std::size_t file_write(const void* data, std::size_t size, std::size_t count, DosFile* f) {
  if (f == nullptr || f->temporary == nullptr || size == 0 || count == 0) return 0;
  if (machine().faults().write_fails()) return 0;
  if (machine().faults().writes_slowly()) {
    const timespec pause{0, 4'000'000};
    ::nanosleep(&pause, nullptr);
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  const int fd = sys::temporary_fd(f->temporary);
  for (std::size_t i = 0; i < count; ++i) {
    if (!sys::write_all(fd, bytes + i * size, size)) return i;
  }
  return count;
}

CommitResult file_commit(DosFile* f, const char* name) {
  if (f == nullptr || f->temporary == nullptr) return CommitResult::Failed;
  const int err = sys::publish_temporary(f->temporary, name, false);
  if (err == 0) {
    f->temporary = nullptr;
    machine().note_file_saved(name);
    return CommitResult::Done;
  }
  if (err == EEXIST) return CommitResult::NameTaken;  // still open and temporary
  file_discard(f);
  return CommitResult::Failed;
}

void file_discard(DosFile* f) {
  if (f == nullptr || f->temporary == nullptr) return;
  sys::discard_temporary(f->temporary);
  f->temporary = nullptr;
}

void discard_all_temporary_files() { sys::remove_all_temporaries(); }

void close_all_temporary_files() {
  for (DosFile& s : slots) file_discard(&s);
}

void install_temporary_file_cleanup() { sys::install_signal_handlers(); }

}  // namespace pc
