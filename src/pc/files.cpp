// Snapshot files in the current directory. A snapshot is written into a
// hidden temporary file created exclusively beside its final name, flushed to
// disk and only then given that name, never replacing anything; so a name of
// the snapshot series never stands for a half-written file, and no existing
// file is ever truncated.
#include "pc/files.hpp"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "pc/machine.hpp"

namespace pc {

// One open temporary file. The slots live in a fixed table so that the signal
// handlers can find every name to remove without allocating or locking.
struct DosFile {
  std::atomic<int> in_use{0};
  int fd = -1;
  char path[PATH_MAX] = {};  // absolute where the working folder is known
};

namespace {

constexpr int kSlots = 8;
DosFile slots[kSlots];

// Claims a free slot; nullptr when all are taken.
DosFile* claim_slot() {
  for (DosFile& s : slots) {
    int expected = 0;
    // 2 = being set up: the name is not complete yet, the handlers skip it.
    if (s.in_use.compare_exchange_strong(expected, 2)) return &s;
  }
  return nullptr;
}

void release_slot(DosFile* f) {
  f->in_use.store(0);
  f->fd = -1;
  f->path[0] = '\0';
}

// "<cwd>/.<final_name>.tmp<suffix>", or the relative name if the working
// folder cannot be named; false when it does not fit.
bool temporary_path(char* out, std::size_t size, const char* final_name, uint32_t suffix) {
  char folder[PATH_MAX];
  int n = 0;
  if (getcwd(folder, sizeof folder) != nullptr) {
    n = std::snprintf(out, size, "%s/.%s.tmp%06X", folder, final_name, suffix & 0xFFFFFFu);
  } else {
    n = std::snprintf(out, size, ".%s.tmp%06X", final_name, suffix & 0xFFFFFFu);
  }
  return n > 0 && static_cast<std::size_t>(n) < size;
}

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction previous_actions[sizeof kCleanupSignals / sizeof kCleanupSignals[0]];

void on_terminating_signal(int sig) {
  discard_all_temporary_files();
  // Then whatever the signal did before: usually the default, ending the process.
  for (std::size_t i = 0; i < sizeof kCleanupSignals / sizeof kCleanupSignals[0]; ++i)
    if (kCleanupSignals[i] == sig) ::sigaction(sig, &previous_actions[i], nullptr);
  ::raise(sig);
}

uint32_t next_suffix() {
  static uint32_t counter = 0;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  ++counter;
  return static_cast<uint32_t>(ts.tv_nsec) ^ (static_cast<uint32_t>(getpid()) << 8) ^ (counter * 2654435761u);
}

bool write_all(int fd, const uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Makes the new directory entry durable too; failure here is not fatal.
void sync_folder() {
  const int dir = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

// Gives the temporary file its name without replacing an existing entry.
CommitResult publish(const char* temporary, const char* name) {
  if (::renameat2(AT_FDCWD, temporary, AT_FDCWD, name, RENAME_NOREPLACE) == 0) return CommitResult::Done;
  if (errno == EEXIST) return CommitResult::NameTaken;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return CommitResult::Failed;
  // The file system cannot rename without replacing: a hard link never
  // replaces either, then the temporary name goes.
  if (::link(temporary, name) != 0) return errno == EEXIST ? CommitResult::NameTaken : CommitResult::Failed;
  ::unlink(temporary);
  return CommitResult::Done;
}

}  // namespace

// The final name inside a temporary's name ".<final>.tmpHHHHHH", or false
// when `entry` is not one.
static bool final_name_of(const char* entry, char* out, std::size_t size) {
  constexpr std::size_t kTail = 10;  // ".tmp" and six hex digits
  const std::size_t length = std::strlen(entry);
  if (entry[0] != '.' || length < 2 + kTail) return false;
  const char* tail = entry + length - kTail;
  if (std::strncmp(tail, ".tmp", 4) != 0) return false;
  for (int i = 4; i < 10; ++i) {
    const char c = tail[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  const std::size_t final_length = length - 1 - kTail;
  if (final_length + 1 > size) return false;
  std::memcpy(out, entry + 1, final_length);
  out[final_length] = '\0';
  return true;
}

int remove_stale_temporary_files(bool (*is_ours)(const char* final_name)) {
  DIR* folder = ::opendir(".");
  if (folder == nullptr) return 0;
  int removed = 0;
  while (const dirent* e = ::readdir(folder)) {
    char final_name[NAME_MAX + 1];
    if (!final_name_of(e->d_name, final_name, sizeof final_name) || !is_ours(final_name)) continue;
    const int fd = ::open(e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    // A regular file that nobody holds: its writer is gone.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::unlink(e->d_name) == 0)
      ++removed;
    ::close(fd);
  }
  ::closedir(folder);
  return removed;
}

NameLookup file_lookup(const char* name) {
  struct stat st {};
  if (::lstat(name, &st) == 0) return NameLookup::Present;
  return errno == ENOENT ? NameLookup::Absent : NameLookup::Unknown;
}

DosFile* file_create_temporary(const char* final_name) {
  DosFile* f = claim_slot();
  if (f == nullptr) return nullptr;
  for (int attempt = 0; attempt < 64; ++attempt) {
    if (!temporary_path(f->path, sizeof f->path, final_name, next_suffix())) break;
    // Visible to the handlers before the file exists: removing a name that
    // was never created is harmless, missing one that was is not.
    f->in_use.store(1);
    // 0666 less the umask: the permissions any newly created file gets.
    const int fd = ::open(f->path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      // Held until the file is closed, by this process or by its end: a
      // temporary nobody holds is a stale one.
      ::flock(fd, LOCK_EX | LOCK_NB);
      f->fd = fd;
      return f;
    }
    f->in_use.store(2);
    if (errno != EEXIST) break;
  }
  release_slot(f);
  return nullptr;
}

std::size_t file_write(const void* data, std::size_t size, std::size_t count, DosFile* f) {
  if (f == nullptr || f->fd < 0 || size == 0 || count == 0) return 0;
  if (machine().faults().write_fails()) return 0;
  if (machine().faults().writes_slowly()) {
    const timespec pause{0, 4'000'000};
    ::nanosleep(&pause, nullptr);
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (std::size_t i = 0; i < count; ++i) {
    if (!write_all(f->fd, bytes + i * size, size)) return i;
  }
  return count;
}

CommitResult file_commit(DosFile* f, const char* name) {
  if (f == nullptr || f->fd < 0) return CommitResult::Failed;
  // Everything on disk before the file gets a snapshot's name: a complete
  // file or none at all.
  if (::fsync(f->fd) != 0) {
    file_discard(f);
    return CommitResult::Failed;
  }
  const CommitResult r = publish(f->path, name);
  if (r == CommitResult::NameTaken) return r;  // still open and temporary
  if (r == CommitResult::Failed) {
    file_discard(f);
    return r;
  }
  const int fd = f->fd;
  release_slot(f);  // the temporary name is gone: nothing left to clean up
  ::close(fd);      // the data is already synced
  sync_folder();
  return CommitResult::Done;
}

void file_discard(DosFile* f) {
  if (f == nullptr) return;
  if (f->fd >= 0) ::close(f->fd);
  ::unlink(f->path);
  release_slot(f);
}

void discard_all_temporary_files() {
  // Signal handlers land here: only unlink(2) and atomic loads.
  for (DosFile& s : slots) {
    if (s.in_use.load() == 1) ::unlink(s.path);
  }
}

void close_all_temporary_files() {
  for (DosFile& s : slots) {
    if (s.in_use.load() == 1) file_discard(&s);
  }
}

void install_temporary_file_cleanup() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (std::size_t i = 0; i < sizeof kCleanupSignals / sizeof kCleanupSignals[0]; ++i) {
    struct sigaction current {};
    ::sigaction(kCleanupSignals[i], nullptr, &current);
    previous_actions[i] = current;
    if (current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = on_terminating_signal;
    sigemptyset(&action.sa_mask);
    ::sigaction(kCleanupSignals[i], &action, nullptr);
  }
}

}  // namespace pc
