// The file writer: temporaries in a fixed table (so a signal handler can
// remove them without allocating or locking) and the rules for every kind of
// target.
#include "sys/file_writer.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "sys/exit_registry.hpp"

namespace sys {

struct Temporary {
  // 0 free; 2 being set up or handed over (the handlers skip it); 1 a name the
  // handlers remove.
  std::atomic<int> state{0};
  int dir_fd = -1;
  int fd = -1;
  char name[NAME_MAX + 1] = {};
};

namespace {

constexpr int kSlots = 16;
Temporary slots[kSlots];

// ".tmp" and six hex digits.
constexpr std::size_t kTail = 10;
// A final name longer than this is cut and marked with a hash of the whole.
constexpr std::size_t kLongestKept = NAME_MAX - 1 - kTail;
constexpr std::size_t kCutTo = kLongestKept - 9;  // room for "~" and 8 hex digits

Temporary* claim_slot() {
  for (Temporary& s : slots) {
    int expected = 0;
    if (s.state.compare_exchange_strong(expected, 2)) return &s;
  }
  return nullptr;
}

void release_slot(Temporary* t) {
  t->state.store(2);
  if (t->dir_fd >= 0) ::close(t->dir_fd);
  t->dir_fd = -1;
  t->fd = -1;
  t->name[0] = '\0';
  t->state.store(0);
}

uint32_t next_suffix() {
  static std::atomic<uint32_t> counter{0};
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  const uint32_t n = counter.fetch_add(1) + 1;
  return static_cast<uint32_t>(ts.tv_nsec) ^ (static_cast<uint32_t>(getpid()) << 8) ^
         (n * 2654435761u);
}

uint32_t fnv1a(const char* text) {
  uint32_t h = 2166136261u;
  for (const char* p = text; *p != '\0'; ++p) h = (h ^ static_cast<uint8_t>(*p)) * 16777619u;
  return h;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void sync_folder(int dir_fd) {
  // Makes the new directory entry durable too; failure here is not fatal.
  const int d = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d >= 0) {
    ::fsync(d);
    ::close(d);
  }
}

// The file layer's cleanup, registered once.
void register_cleanup() {
  static std::atomic<bool> registered{false};
  if (!registered.exchange(true)) add_cleanup(remove_all_temporaries);
}

}  // namespace

namespace {

// Runs transfer(bytes, size, offset) until all `size` bytes are through:
// again after EINTR and after a short count; 0 bytes moved is an error
// (EIO), as is a negative count.
template <class Byte, class Transfer>
bool transfer_all(Byte* bytes, std::size_t size, off_t offset, Transfer transfer) {
  while (size > 0) {
    const ssize_t n = transfer(bytes, size, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    bytes += n;
    offset += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool write_all(int fd, const void* data, std::size_t size) {
  return transfer_all(static_cast<const uint8_t*>(data), size, 0,
                      [fd](const uint8_t* b, std::size_t n, off_t) { return ::write(fd, b, n); });
}

bool write_all_waiting(int fd, const void* data, std::size_t size, int stall_ms) {
  return transfer_all(static_cast<const uint8_t*>(data), size, 0,
                      [fd, stall_ms](const uint8_t* b, std::size_t n, off_t) -> ssize_t {
                        for (;;) {
                          const ssize_t written = ::write(fd, b, n);
                          if (written >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                            return written;
                          pollfd p{fd, POLLOUT, 0};
                          const int ready = ::poll(&p, 1, stall_ms);
                          if (ready == 0) errno = ETIMEDOUT;
                          if (ready == 0 || (ready < 0 && errno != EINTR)) return -1;
                          if (ready > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
                            errno = EIO;
                            return -1;
                          }
                        }
                      });
}

bool pwrite_all(int fd, const void* data, std::size_t size, off_t offset) {
  return transfer_all(
      static_cast<const uint8_t*>(data), size, offset,
      [fd](const uint8_t* b, std::size_t n, off_t at) { return ::pwrite(fd, b, n, at); });
}

bool pread_all(int fd, void* data, std::size_t size, off_t offset) {
  return transfer_all(static_cast<uint8_t*>(data), size, offset,
                      [fd](uint8_t* b, std::size_t n, off_t at) { return ::pread(fd, b, n, at); });
}

std::string temporary_stem(const std::string& final_name) {
  if (final_name.size() <= kLongestKept) return final_name;
  char hash[16];
  std::snprintf(hash, sizeof hash, "~%08X", fnv1a(final_name.c_str()));
  return final_name.substr(0, kCutTo) + hash;
}

bool temporary_final_name(const char* entry, char* out, std::size_t size) {
  const std::size_t length = std::strlen(entry);
  if (entry[0] != '.' || length < 2 + kTail) return false;
  const char* tail = entry + length - kTail;
  if (std::strncmp(tail, ".tmp", 4) != 0) return false;
  for (std::size_t i = 4; i < kTail; ++i) {
    const char c = tail[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  const std::size_t final_length = length - 1 - kTail;
  if (final_length + 1 > size) return false;
  std::memcpy(out, entry + 1, final_length);
  out[final_length] = '\0';
  return true;
}

Temporary* create_temporary(int dir_fd, const char* final_name) {
  if (std::strchr(final_name, '/') != nullptr || final_name[0] == '\0') {
    errno = EINVAL;
    return nullptr;
  }
  Temporary* t = claim_slot();
  if (t == nullptr) {
    errno = EMFILE;
    return nullptr;
  }
  register_cleanup();
  t->dir_fd = ::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
  if (t->dir_fd < 0) {
    const int err = errno;
    release_slot(t);
    errno = err;
    return nullptr;
  }
  const std::string stem = temporary_stem(final_name);
  int err = EEXIST;
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::snprintf(t->name, sizeof t->name, ".%s.tmp%06X", stem.c_str(), next_suffix() & 0xFFFFFFu);
    // Visible to the handlers before the file exists: removing a name that
    // was never created is harmless, missing one that was is not.
    t->state.store(1);
    // 0666 less the umask: the permissions any newly created file gets.
    const int fd =
        ::openat(t->dir_fd, t->name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      err = errno;
      t->state.store(2);
      if (err == EEXIST || err == EINTR) continue;
      break;
    }
    // Held until the file is closed, by this process or by its end: a
    // temporary nobody holds is a stale one. Whoever cleans stale ones takes
    // this lock before removing a file, so a lock we cannot get, or a name
    // that no longer leads to our file, means it was taken for stale in the
    // instant before we locked it: start again under a new name.
    struct stat mine {
    }, named{};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &mine) != 0 ||
        ::fstatat(t->dir_fd, t->name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !same_file(mine, named)) {
      ::close(fd);
      t->state.store(2);
      err = EEXIST;
      continue;
    }
    t->fd = fd;
    return t;
  }
  release_slot(t);
  errno = err;
  return nullptr;
}

int temporary_fd(const Temporary* t) { return t != nullptr ? t->fd : -1; }

int publish_temporary(Temporary* t, const char* name, bool replace) {
  if (t == nullptr || t->fd < 0) return EBADF;
  // Everything on disk before the file gets its name: a complete file or
  // none at all.
  if (::fsync(t->fd) != 0) return errno;
  if (replace) {
    if (::renameat(t->dir_fd, t->name, t->dir_fd, name) != 0) return errno;
  } else {
#if defined(__EMSCRIPTEN__)
    // The web page's file system has no hard links and no other program in
    // it: nothing can take the name between this look and the rename.
    struct stat taken {};
    if (::fstatat(t->dir_fd, name, &taken, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    if (::renameat(t->dir_fd, t->name, t->dir_fd, name) != 0) return errno;
#else
    if (::renameat2(t->dir_fd, t->name, t->dir_fd, name, RENAME_NOREPLACE) != 0) {
      if (errno == EEXIST) return EEXIST;
      if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
      // The file system cannot rename without replacing: a hard link never
      // replaces either, then the temporary name goes.
      if (::linkat(t->dir_fd, t->name, t->dir_fd, name, 0) != 0) return errno;
      ::unlinkat(t->dir_fd, t->name, 0);
    }
#endif
  }
  const int fd = t->fd;
  const int dir_fd = ::fcntl(t->dir_fd, F_DUPFD_CLOEXEC, 0);
  release_slot(t);  // the temporary name is gone: nothing left to clean up
  ::close(fd);      // the data is already synced
  if (dir_fd >= 0) {
    sync_folder(dir_fd);
    ::close(dir_fd);
  }
  return 0;
}

void discard_temporary(Temporary* t) {
  if (t == nullptr) return;
  if (t->fd >= 0) ::close(t->fd);
  ::unlinkat(t->dir_fd, t->name, 0);
  release_slot(t);
}

void remove_all_temporaries() {
  // Signal handlers land here: only unlinkat(2) and atomic loads.
  for (Temporary& s : slots) {
    if (s.state.load() == 1) ::unlinkat(s.dir_fd, s.name, 0);
  }
}

int remove_stale_temporaries(int dir_fd, const std::function<bool(const char*)>& is_ours) {
  const int list_fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (list_fd < 0) return 0;
  DIR* folder = ::fdopendir(list_fd);
  if (folder == nullptr) {
    ::close(list_fd);
    return 0;
  }
  int removed = 0;
  while (const dirent* e = ::readdir(folder)) {
    char final_name[NAME_MAX + 1];
    if (!temporary_final_name(e->d_name, final_name, sizeof final_name) || !is_ours(final_name))
      continue;
    const int fd = ::openat(dir_fd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {
    }, named{};
    // A regular file that nobody holds: its writer is gone. The name must
    // still lead to the file we locked.
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(dir_fd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(held, named) &&
        ::unlinkat(dir_fd, e->d_name, 0) == 0)
      ++removed;
    ::close(fd);
  }
  ::closedir(folder);
  return removed;
}

int anonymous_file(int dir_fd) {
  const int fd = ::openat(dir_fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // No unnamed files on this file system: a temporary whose name goes at once.
  Temporary* t = create_temporary(dir_fd, "scratch");
  if (t == nullptr) return -1;
  const int kept = ::fcntl(t->fd, F_DUPFD_CLOEXEC, 0);
  const int err = errno;
  discard_temporary(t);
  errno = err;
  return kept;
}

// ---- OutputFile

namespace {

// The descriptor that `folder`/`name` stands for when that is one of this
// process's own (/proc/self/fd/N and the like), else -1.
int inherited_descriptor(const std::string& folder, const std::string& name) {
  const std::string own = "/proc/" + std::to_string(::getpid()) + "/fd";
  if (folder != "/proc/self/fd" && folder != "/dev/fd" && folder != own) return -1;
  if (name.empty() || name.size() > 6 || name.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  const int fd = std::atoi(name.c_str());
  return ::fcntl(fd, F_GETFD) >= 0 ? fd : -1;
}

}  // namespace

bool OutputFile::fail(std::string* error, int err) {
  if (error != nullptr)
    *error = err == EISDIR ? path_ + ": it is a folder" : path_ + ": " + std::strerror(err);
  discard();
  return false;
}

Folder::~Folder() {
  if (fd_ >= 0) ::close(fd_);
}

bool Folder::open(const std::string& path, bool follow_link, std::string* error) {
  if (fd_ >= 0) ::close(fd_);
  path_ = path;
  // Only searching is needed to name files in it.
  fd_ = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW));
  if (fd_ >= 0) return true;
  const int err = errno;
  struct stat st {};
  if (!follow_link && err == ENOTDIR && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    *error = path + ": it is a symbolic link";
  else
    *error = path + ": " + std::strerror(err);
  return false;
}

std::string Folder::shown(const std::string& name) const {
  if (path_ == ".") return name;
  return path_.empty() || path_.back() == '/' ? path_ + name : path_ + "/" + name;
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool OutputFile::open(const std::string& path, Existing existing, std::string* error) {
  discard();
  path_ = path;
  existing_ = existing;
  keep_mode_ = false;
  if (path == "-") {
    stream_fd_ = STDOUT_FILENO;
    owns_stream_ = false;
    return true;
  }
  return open_from(AT_FDCWD, path, error);
}

bool OutputFile::open(const Folder& folder, const std::string& path, Existing existing,
                      std::string* error) {
  discard();
  path_ = path;
  existing_ = existing;
  keep_mode_ = false;
  if (folder.fd() < 0) return fail(error, EBADF);
  return open_from(folder.fd(), name_of(path), error);
}

bool OutputFile::open_from(int base, std::string current, std::string* error) {
  for (int hop = 0;; ++hop) {
    if (hop >= 40) return fail(error, ELOOP);
    if (current.empty()) return fail(error, ENOENT);
    if (current.back() == '/') return fail(error, EISDIR);
    const std::string folder = folder_of(current);
    name_ = name_of(current);
    // /dev/stdout, /dev/fd/N, /proc/self/fd/N: the descriptor itself, as the
    // shell hands it on (a pipe, a terminal, a file it opened with `>`).
    if (const int own = inherited_descriptor(folder, name_); own >= 0) {
      stream_fd_ = ::fcntl(own, F_DUPFD_CLOEXEC, 0);
      if (stream_fd_ < 0) return fail(error, errno);
      owns_stream_ = true;
      return true;
    }
    // Only searching is needed to name files in it. `base` may be the
    // folder of the last hop, so that one is closed only after.
    const int next = ::openat(base, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int err = errno;
    if (dir_fd_ >= 0) ::close(dir_fd_);
    dir_fd_ = next;
    if (dir_fd_ < 0) return fail(error, err);
    struct stat st {};
    if (::fstatat(dir_fd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return fail(error, errno);
      break;  // a new file
    }
    // A new file only: nothing under the name is followed or written
    // through, whatever it is.
    if (existing_ == Existing::Refuse) return fail(error, S_ISDIR(st.st_mode) ? EISDIR : EEXIST);
    if (S_ISLNK(st.st_mode)) {
      // The file the link names is the target, in its own folder.
      char target[PATH_MAX];
      const ssize_t n = ::readlinkat(dir_fd_, name_.c_str(), target, sizeof target - 1);
      if (n < 0) return fail(error, errno);
      target[n] = '\0';
      // A relative link goes on from the folder it lies in.
      current = target;
      base = target[0] == '/' ? AT_FDCWD : dir_fd_;
      continue;
    }
    if (S_ISDIR(st.st_mode)) return fail(error, EISDIR);
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
      // Written as it is, as the shell's `>` would: no temporary, no rename.
      int fd = -1;
      do {
        fd = ::openat(dir_fd_, name_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      } while (fd < 0 && errno == EINTR);
      if (fd < 0) return fail(error, errno);
      stream_fd_ = fd;
      owns_stream_ = true;
      ::close(dir_fd_);
      dir_fd_ = -1;
      return true;
    }
    if (!S_ISREG(st.st_mode)) {  // a socket, a block device
      if (error != nullptr) *error = path_ + " is not a file, a FIFO or a character device";
      discard();
      return false;
    }
    // Replaced only when it may be written, as the shell's `>` decides.
    if (::faccessat(dir_fd_, name_.c_str(), W_OK, AT_EACCESS) != 0) return fail(error, errno);
    // A file with other hard links, or one of another owner that we cannot
    // give back to its owner, is written in place, as `>` writes it: the
    // links see the new picture and the owner stays; a new file under the
    // name would leave the links the old one and make the file ours.
    const bool ours = st.st_uid == ::geteuid() && st.st_gid == ::getegid();
    if (st.st_nlink > 1 || (!ours && ::geteuid() != 0)) return open_in_place(error);
    keep_mode_ = true;
    // Set-user-ID and set-group-ID bits are not carried over: a picture is
    // no program (the kernel drops them too when another user writes).
    mode_ = st.st_mode & 0777;
    owner_ = st.st_uid;
    group_ = st.st_gid;
    break;
  }
  // A killed writer's temporary of this name goes first.
  const std::string stem = temporary_stem(name_);
  remove_stale_temporaries(dir_fd_, [&stem](const char* final_name) { return stem == final_name; });
  temp_ = create_temporary(dir_fd_, name_.c_str());
  if (temp_ == nullptr) return fail(error, errno);
  if (keep_mode_) {
    // The owner first: changing it drops set-id bits, which are not kept.
    if ((owner_ != ::geteuid() || group_ != ::getegid()) &&
        ::fchown(temp_->fd, owner_, group_) != 0)
      return fail(error, errno);
    ::fchmod(temp_->fd, mode_);
  }
  return true;
}

bool OutputFile::open_in_place(std::string* error) {
  int fd = -1;
  do {
    fd = ::openat(dir_fd_, name_.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(error, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(error, EEXIST);  // something else took the name meanwhile
  }
  stream_fd_ = fd;
  owns_stream_ = true;
  ::close(dir_fd_);
  dir_fd_ = -1;
  return true;
}

bool OutputFile::write(const void* data, std::size_t size, std::string* error) {
  const int fd = temp_ != nullptr ? temp_->fd : stream_fd_;
  if (fd < 0) return fail(error, EBADF);
  if (!write_all(fd, data, size)) return fail(error, errno);
  return true;
}

bool OutputFile::write_at(uint64_t offset, const void* data, std::size_t size, std::string* error) {
  if (temp_ == nullptr) return fail(error, ESPIPE);
  if (!pwrite_all(temp_->fd, data, size, static_cast<off_t>(offset))) return fail(error, errno);
  return true;
}

bool OutputFile::commit(std::string* error) {
  if (temp_ != nullptr) {
    const int err = publish_temporary(temp_, name_.c_str(), existing_ == Existing::Replace);
    if (err != 0) return fail(error, err);
    temp_ = nullptr;
    discard();
    return true;
  }
  if (stream_fd_ < 0) return fail(error, EBADF);
  if (owns_stream_) {
    const int fd = stream_fd_;
    stream_fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) return fail(error, errno);
  }
  discard();
  return true;
}

void OutputFile::discard() {
  if (temp_ != nullptr) discard_temporary(temp_);
  temp_ = nullptr;
  if (stream_fd_ >= 0 && owns_stream_) ::close(stream_fd_);
  stream_fd_ = -1;
  owns_stream_ = false;
  if (dir_fd_ >= 0) ::close(dir_fd_);
  dir_fd_ = -1;
}

}  // namespace sys
