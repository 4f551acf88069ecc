// The one file writer over every kind of target: what it writes, what it
// refuses, and what is left in the folders afterwards. As root each case runs
// in a child that has given up its rights (user and group 65534), so that
// permissions bind as they do for a person.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "sys/file_writer.hpp"

namespace {

namespace fs = std::filesystem;
using sys::OutputFile;

// Prepares targets in scratch folders, saves to them through the writer and then inspects the file
// system from outside. A save goes open, write, commit, and the first step to fail supplies the
// message; a discard in place of the commit must leave nothing behind. Where permissions matter,
// the save runs in a forked child and its verdict returns through a pipe, while the parent
// prepares and checks with its own rights. The later tests kill writers, race a cleaner against
// them and interrupt a blocked write, so there the order of forks, closes and joins is part of the
// test.
constexpr uid_t kNobody = 65534;

// An absent or unreadable file gives an empty string, so a comparison with non-empty text also
// proves that the file exists.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sorted, because directory iteration has no defined order. It lists one level only and names a
// symlink itself, wherever that points.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A folder everybody may write in, removed at the end.
class OpenFolder {
 public:
  // mkdtemp creates the folder with mode 0700, which would shut out the child once it runs as
  // another user; hence the chmod to 0777. If the creation fails, path_ stays empty.
  OpenFolder() {
    std::string pattern = (fs::temp_directory_path() / "torbanix-writer-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    ::chmod(path_.c_str(), 0777);
  }
  ~OpenFolder() {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         it != fs::recursive_directory_iterator(); ++it)
      ::chmod(it->path().c_str(), 0777);
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// When ok is false, error holds either the writer's own message or a text from write_in_child
// itself, such as "pipe" or "child failed, status 768".
struct Outcome {
  bool ok = false;
  std::string error;
};

// Opens, writes `data` and commits `target` in a child process (unprivileged
// when we are root); the child's verdict comes back through a pipe.
Outcome write_in_child(const std::string& target, const std::string& data,
                       OutputFile::Existing existing) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {false, "pipe"};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    // The user ID goes last: once it is given up, the process may no longer change its groups.
    // Without this step root would pass the permission checks that the read-only and locked cases
    // depend on. Exit code 3 sends no verdict, so the parent reports it as a failed child.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
         ::setresuid(kNobody, kNobody, kNobody) != 0))
      ::_exit(3);
    ::umask(022);
    OutputFile out;
    std::string error;
    // The chain stops at the first failing step, so error keeps that step's message and no commit
    // follows a failed write.
    const bool ok = out.open(target, existing, &error) &&
                    out.write(data.data(), data.size(), &error) && out.commit(&error);
    // One character for the result, then the message: "1" on success, "0" and the text on a
    // refusal. The verdict is thus never empty, and an empty pipe means that the child ended
    // before this point.
    const std::string verdict = (ok ? "1" : "0") + error;
    sys::write_all(pipe_fds[1], verdict.data(), verdict.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string verdict;
  char buffer[512];
  ssize_t n = 0;
  // The loop ends when the last write end is closed, so the parent has to close its own copy first
  // or it would wait for ever. Reading before waitpid also keeps a child with a long message from
  // blocking on a full pipe.
  while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0)
    verdict.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // The number is the raw wait status, not the exit code: a child that left with 3 shows as 768,
  // which is 3 * 256.
  if (verdict.empty()) return {false, "child failed, status " + std::to_string(status)};
  return {verdict[0] == '1', verdict.substr(1)};
}

// One row of the table. Both functions run in the parent, prepare before the child is forked and
// check after it has ended; the name also becomes part of the test's name.
struct TargetCase {
  const char* name;
  // Prepares the folder; returns the target to write (relative to the folder
  // unless absolute).
  std::function<std::string(const fs::path& folder)> prepare;
  bool ok;
  const char* error;  // a part of the message when refused
  // What must hold afterwards.
  std::function<void(const fs::path& folder)> check;
};

// No temporary is left anywhere in the folder tree.
void no_temporaries(const fs::path& folder) {
  // Walks the subfolders too, because a save through a symlink may put its temporary beside the
  // link's target and not beside the link. The buffer has room for the longest file name and its
  // terminating zero.
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    char final_name[NAME_MAX + 1];
    EXPECT_FALSE(
        sys::temporary_final_name(e.path().filename().c_str(), final_name, sizeof final_name))
        << e.path();
  }
}

// Uses lstat, so a symlink is reported as a link and not as what it points to. The file type bits
// stay in the result for S_ISCHR and S_ISFIFO; callers mask them off to compare permissions. If
// lstat fails the result is 0, which matches no file type.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode;
}

std::string deep_folder(const fs::path& folder, std::size_t length) {
  // Components of 200 characters until the path is `length` long, appended
  // (GCC 12 warns falsely, -Wrestrict, on a literal plus a temporary string).
  std::string path = folder.string();
  // Each round adds 201 characters, a slash and 200 letters, and the last component fills up what
  // is left. With a folder path of 27 characters and a length of 4084 (PATH_MAX 4096 less 12), 20
  // rounds reach 4047 and the rest is 36: 4047 + 1 + 36 = 4084. The caller's "/p.tga" makes that
  // 4090, or 4091 with the terminating zero, which leaves 5 bytes under the limit.
  while (path.size() + 201 <= length) {
    path.append("/").append(200, 'd');
    ::mkdir(path.c_str(), 0777);
    ::chmod(path.c_str(), 0777);
  }
  const std::size_t rest = length - path.size() - 1;
  path.append("/").append(rest, 'e');
  ::mkdir(path.c_str(), 0777);
  ::chmod(path.c_str(), 0777);
  return path;
}

const std::string kData = "picture bytes";

// When the tests run as root, the prepared files belong to root and the child meets them as an
// unrelated user, so the bits for others decide. That is why modes are set by chmod, which the
// umask does not reduce, and not left to the creation. The device rows check that the node is
// still a character device, as a rename over it would have left a regular file; /dev/full answers
// writes with ENOSPC.
const TargetCase kCases[] = {
    {"missing", [](const fs::path&) { return std::string("new.tga"); }, true, "",
     [](const fs::path& f) {
       EXPECT_EQ(read_text(f / "new.tga"), kData);
       // 0644 is 0666 less the umask of 022 that the child sets before it opens the target.
       EXPECT_EQ(mode_of(f / "new.tga") & 0777, 0644u) << "the permissions of any new file";
     }},
    {"regular",
     [](const fs::path& f) {
       std::ofstream(f / "old.tga") << "old";
       ::chmod((f / "old.tga").c_str(), 0666);
       return std::string("old.tga");
     },
     true, "",
     [](const fs::path& f) {
       EXPECT_EQ(read_text(f / "old.tga"), kData);
       EXPECT_EQ(mode_of(f / "old.tga") & 0777, 0666u) << "a replaced file keeps its permissions";
     }},
    {"read-only",
     [](const fs::path& f) {
       // The folder is open to everybody, so a rename over the file would succeed whatever the
       // file's mode. The expected refusal shows that the writer respects the permissions of the
       // file itself.
       std::ofstream(f / "ro.tga") << "keep";
       ::chmod((f / "ro.tga").c_str(), 0444);
       return std::string("ro.tga");
     },
     false, "Permission denied",
     [](const fs::path& f) {
       EXPECT_EQ(read_text(f / "ro.tga"), "keep");
       EXPECT_EQ(mode_of(f / "ro.tga") & 0777, 0444u);
     }},
    {"symlink to file",
     [](const fs::path& f) {
       fs::create_directory(f / "sub");
       ::chmod((f / "sub").c_str(), 0777);
       std::ofstream(f / "sub" / "real.tga") << "old";
       ::chmod((f / "sub" / "real.tga").c_str(), 0666);
       // The relative link is resolved from the folder that holds it, not from the working
       // directory of the test.
       fs::create_symlink("sub/real.tga", f / "link.tga");
       return std::string("link.tga");
     },
     true, "",
     [](const fs::path& f) {
       EXPECT_TRUE(fs::is_symlink(f / "link.tga")) << "the link stays";
       EXPECT_EQ(fs::read_symlink(f / "link.tga"), "sub/real.tga");
       EXPECT_EQ(read_text(f / "sub" / "real.tga"), kData);
       // A temporary left beside the real file, in the folder behind the link, would show here.
       EXPECT_EQ(names_in(f / "sub"), std::vector<std::string>{"real.tga"});
     }},
    {"dangling symlink",
     [](const fs::path& f) {
       fs::create_directory(f / "sub");
       ::chmod((f / "sub").c_str(), 0777);
       // The target does not exist yet: the save has to create it in sub, behind the link, and
       // leave the link in place.
       fs::create_symlink("sub/to-be.tga", f / "link.tga");
       return std::string("link.tga");
     },
     true, "",
     [](const fs::path& f) {
       EXPECT_TRUE(fs::is_symlink(f / "link.tga"));
       EXPECT_EQ(read_text(f / "sub" / "to-be.tga"), kData);
     }},
    {"directory",
     [](const fs::path& f) {
       fs::create_directory(f / "pic.tga");
       return std::string("pic.tga");
     },
     false, "is a folder", [](const fs::path& f) { EXPECT_TRUE(fs::is_empty(f / "pic.tga")); }},
    {"character device", [](const fs::path&) { return std::string("/dev/null"); }, true, "",
     [](const fs::path&) { EXPECT_TRUE(S_ISCHR(mode_of("/dev/null"))); }},
    {"full device", [](const fs::path&) { return std::string("/dev/full"); }, false,
     "No space left on device",
     [](const fs::path&) { EXPECT_TRUE(S_ISCHR(mode_of("/dev/full"))); }},
    {"folder not writable",
     [](const fs::path& f) {
       // Mode 0555 lets the child enter the folder but create nothing in it, neither the picture
       // nor a temporary.
       fs::create_directory(f / "locked");
       ::chmod((f / "locked").c_str(), 0555);
       return std::string("locked/pic.tga");
     },
     false, "Permission denied",
     [](const fs::path& f) { EXPECT_TRUE(fs::is_empty(f / "locked")); }},
    {"folder missing", [](const fs::path&) { return std::string("no/such/pic.tga"); }, false,
     "No such file or directory", [](const fs::path&) {}},
    {"name at NAME_MAX", [](const fs::path&) { return std::string(NAME_MAX, 'n'); }, true, "",
     [](const fs::path& f) { EXPECT_EQ(read_text(f / std::string(NAME_MAX, 'n')), kData); }},
    {"path near PATH_MAX",
     [](const fs::path& f) { return deep_folder(f, PATH_MAX - 12) + "/p.tga"; }, true, "",
     [](const fs::path&) {}},
};

class FileWriterTargets : public ::testing::TestWithParam<TargetCase> {};

TEST_P(FileWriterTargets, WritesOrRefusesAndLeavesNoTemporary) {
  const TargetCase& c = GetParam();
  OpenFolder folder;
  ASSERT_FALSE(folder.path().empty());
  std::string target = c.prepare(folder.path());
  // The devices and the deep path come back absolute and are used as they are.
  if (target[0] != '/') target = (folder.path() / target).string();
  const Outcome outcome = write_in_child(target, kData, OutputFile::Existing::Replace);
  EXPECT_EQ(outcome.ok, c.ok) << outcome.error;
  // A refusal has to give both the reason and the full path.
  if (!c.ok) {
    EXPECT_NE(outcome.error.find(c.error), std::string::npos) << outcome.error;
    EXPECT_NE(outcome.error.find(target), std::string::npos)
        << "the message names the file: " << outcome.error;
  }
  c.check(folder.path());
  no_temporaries(folder.path());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FileWriterTargets, ::testing::ValuesIn(kCases), [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so "symlink to file" becomes
      // "symlink_to_file". Two rows must not end up with the same name after this.
      std::string n = info.param.name;
      std::replace_if(
          n.begin(), n.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); },
          '_');
      return n;
    });

TEST(FileWriter, AFifoIsWrittenDirectlyAndStaysAFifo) {
  OpenFolder folder;
  const fs::path fifo = folder.path() / "pipe.tga";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  ::chmod(fifo.c_str(), 0666);
  // Opened before the child starts: a non-blocking open for reading returns without a writer, and
  // with a reader present the child's open for writing need not wait. The descriptor stays open
  // until the read below, so the bytes remain in the pipe after the child has gone.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const Outcome outcome = write_in_child(fifo.string(), kData, OutputFile::Existing::Replace);
  EXPECT_TRUE(outcome.ok) << outcome.error;
  char buffer[64] = {};
  const ssize_t n = ::read(reader, buffer, sizeof buffer);
  ::close(reader);
  // A failed read returns -1, which would turn into a huge length if it were passed on as a size.
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), kData);
  EXPECT_TRUE(S_ISFIFO(mode_of(fifo)));
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"pipe.tga"});
}

TEST(FileWriter, RefusingToReplaceLeavesTheFileAsItWas) {
  OpenFolder folder;
  std::ofstream(folder.path() / "taken.png") << "somebody's";
  const Outcome outcome =
      write_in_child((folder.path() / "taken.png").string(), kData, OutputFile::Existing::Refuse);
  EXPECT_FALSE(outcome.ok);
  // "File exists" is the system's text for EEXIST.
  EXPECT_NE(outcome.error.find("File exists"), std::string::npos) << outcome.error;
  EXPECT_EQ(read_text(folder.path() / "taken.png"), "somebody's");
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"taken.png"});
}

// A new name only (recordings, screenshots): whatever was planted under the
// name is neither followed nor written through.
TEST(FileWriter, ANewNameIsNeverWrittenThroughWhatWasPlanted) {
  // The plant function receives the name to be written and a second folder, so that a write
  // through a link would show outside the first folder.
  struct Planted {
    const char* what;
    std::function<void(const fs::path& name, const fs::path& elsewhere)> plant;
  };
  const Planted cases[] = {
      {"a dangling link into another folder",
       [](const fs::path& name, const fs::path& elsewhere) {
         fs::create_symlink(elsewhere / "made.png", name);
       }},
      {"a link to a file",
       [](const fs::path& name, const fs::path& elsewhere) {
         std::ofstream(elsewhere / "kept.png") << "kept";
         fs::create_symlink(elsewhere / "kept.png", name);
       }},
      {"a link to /dev/null",
       [](const fs::path& name, const fs::path&) { fs::create_symlink("/dev/null", name); }},
      {"a FIFO",
       [](const fs::path& name, const fs::path&) { ASSERT_EQ(::mkfifo(name.c_str(), 0666), 0); }},
  };
  for (const Planted& c : cases) {
    OpenFolder folder;
    OpenFolder elsewhere;
    const fs::path name = folder.path() / "0003.png";
    c.plant(name, elsewhere.path());
    // A reader, so that a write into the FIFO would not wait for one.
    const int reader = fs::is_fifo(name) ? ::open(name.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    // A check that follows links would call the dangling one absent and go on; the name itself has
    // to count as taken, whatever it leads to.
    const Outcome outcome = write_in_child(name.string(), kData, OutputFile::Existing::Refuse);
    char buffer[16];
    // With no data the read gives 0 or, while a writer still has the FIFO open, -1; both count as
    // nothing received. The descriptor is -1 in the cases without a FIFO.
    const bool fifo_got_bytes = reader >= 0 && ::read(reader, buffer, sizeof buffer) > 0;
    if (reader >= 0) ::close(reader);
    EXPECT_FALSE(outcome.ok) << c.what;
    EXPECT_NE(outcome.error.find(name.string() + ": File exists"), std::string::npos)
        << c.what << ": " << outcome.error;
    EXPECT_FALSE(fifo_got_bytes) << c.what;
    EXPECT_FALSE(fs::exists(elsewhere.path() / "made.png")) << c.what;
    // Only the case with a link to a file creates kept.png.
    if (fs::exists(elsewhere.path() / "kept.png")) {
      EXPECT_EQ(read_text(elsewhere.path() / "kept.png"), "kept") << c.what;
    }
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"0003.png"}) << c.what;
  }
}

// Replacing a file does what the shell's `>` would where that is safe: other
// hard links see the new picture, another user's file stays theirs (written
// by root), set-id bits are not carried over, and /dev/stdout is the
// descriptor the shell handed on.
TEST(FileWriter, ReplacingKeepsWhatTheShellWouldKeep) {
  // This test saves in its own process and keeps root's rights, unlike those that go through
  // write_in_child.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  struct Case {
    const char* what;
    std::function<void(const fs::path& target)> prepare;
    std::function<void(const fs::path& target)> check;
  };
  const Case cases[] = {
      {"a file with another hard link",
       [](const fs::path& t) {
         std::ofstream(t) << "old";
         fs::create_hard_link(t, t.string() + ".link");
       },
       [](const fs::path& t) {
         EXPECT_EQ(read_text(t.string() + ".link"), kData) << "the link sees the new picture";
         // Equivalent means the same inode. A rename would give the target a new one and leave the
         // old picture under the other link, so this file has to be written in place.
         EXPECT_TRUE(fs::equivalent(t, t.string() + ".link"));
       }},
      {"another user's file",
       [](const fs::path& t) {
         std::ofstream(t) << "old";
         ASSERT_EQ(::chown(t.c_str(), kNobody, kNobody), 0);
         ::chmod(t.c_str(), 0640);
       },
       [](const fs::path& t) {
         struct stat st {};
         ASSERT_EQ(::stat(t.c_str(), &st), 0);
         EXPECT_EQ(st.st_uid, kNobody) << "still theirs";
         EXPECT_EQ(st.st_gid, kNobody);
         // The mask 07777 takes in the set-id and sticky bits as well, so the comparison would
         // also notice one that had been added.
         EXPECT_EQ(st.st_mode & 07777, 0640u);
       }},
      {"a set-user-ID file",
       [](const fs::path& t) {
         std::ofstream(t) << "old";
         ::chmod(t.c_str(), 04755);
       },
       [](const fs::path& t) { EXPECT_EQ(mode_of(t) & 07777, 0755u) << "no set-id bit"; }},
  };
  for (const Case& c : cases) {
    OpenFolder folder;
    const fs::path target = folder.path() / "picture.png";
    c.prepare(target);
    OutputFile out;
    std::string error;
    ASSERT_TRUE(out.open(target.string(), OutputFile::Existing::Replace, &error)) << error;
    ASSERT_TRUE(out.write(kData.data(), kData.size(), &error)) << error;
    ASSERT_TRUE(out.commit(&error)) << c.what << ": " << error;
    EXPECT_EQ(read_text(target), kData) << c.what;
    c.check(target);
    no_temporaries(folder.path());
  }
}

TEST(FileWriter, DevStdoutIsTheDescriptorTheShellHandedOn) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    OutputFile out;
    std::string error;
    const bool ok = out.open("/dev/stdout", OutputFile::Existing::Replace, &error) &&
                    out.write(kData.data(), kData.size(), &error) && out.commit(&error);
    // The message goes into the same pipe, so on a failure the comparison of the received text
    // with kData shows the reason.
    if (!ok) sys::write_all(STDOUT_FILENO, error.data(), error.size());
    ::_exit(ok ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  std::string got;
  char buffer[256];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    got.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(got, kData);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(FileWriter, NothingAppearsUnderTheNameBeforeTheCommit) {
  OpenFolder folder;
  const fs::path target = folder.path() / "p.tga";
  OutputFile out;
  std::string error;
  ASSERT_TRUE(out.open(target.string(), OutputFile::Existing::Replace, &error)) << error;
  ASSERT_TRUE(out.write("half", 4, &error)) << error;
  EXPECT_FALSE(fs::exists(target));
  // The one entry is the temporary, which holds the half-written data under another name until the
  // commit.
  ASSERT_EQ(names_in(folder.path()).size(), 1u);
  out.discard();
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST(FileWriter, TheNextWriterRemovesAKilledWritersTemporary) {
  OpenFolder folder;
  // 253 characters where NAME_MAX is 255: a temporary name that added more than two to it would be
  // too long for the file system.
  const std::string name(NAME_MAX - 2, 'k');  // a shortened temporary name too
  for (const std::string& final_name : {std::string("p.tga"), name}) {
    SCOPED_TRACE(final_name.size());
    const pid_t child = ::fork();
    if (child == 0) {
      OutputFile out;
      std::string error;
      // An exit here is no death by signal, so the parent's WIFSIGNALED check stops the test.
      // Otherwise SIGKILL, which cannot be caught, ends the child with the temporary still in
      // place and no cleanup run.
      if (!out.open((folder.path() / final_name).string(), OutputFile::Existing::Replace, &error))
        ::_exit(1);
      out.write("half", 4, &error);
      ::raise(SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::vector<std::string> left = names_in(folder.path());
    ASSERT_EQ(left.size(), 1u) << "the killed writer's temporary";
    EXPECT_LE(left[0].size(), std::size_t{NAME_MAX});
    // Another name's writer leaves it alone; the same name's writer removes it.
    OutputFile other;
    std::string error;
    ASSERT_TRUE(
        other.open((folder.path() / "other.tga").string(), OutputFile::Existing::Replace, &error));
    other.discard();
    // The discard has removed the other writer's own temporary, so an unchanged listing means that
    // the killed writer's one was spared.
    EXPECT_EQ(names_in(folder.path()), left);
    OutputFile again;
    ASSERT_TRUE(
        again.open((folder.path() / final_name).string(), OutputFile::Existing::Replace, &error));
    ASSERT_TRUE(again.write("whole", 5, &error));
    ASSERT_TRUE(again.commit(&error)) << error;
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{final_name});
    // The next round expects exactly one entry after its kill, so the folder has to be empty
    // again.
    fs::remove(folder.path() / final_name);
  }
}

// A cleaner of stale temporaries racing with writers never takes a live
// temporary: every temporary is locked before it can be seen.
TEST(FileWriter, ARacingCleanerNeverTakesALiveTemporary) {
  OpenFolder folder;
  const int dir = ::open(folder.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  const pid_t cleaner = ::fork();
  if (cleaner == 0) {
    // The cleaner runs for 1500 ms and the writer below for 1200, so the cleaner is meant to
    // outlast the saves. Its predicate turns no name down, which leaves the lock as the only
    // protection of a temporary in use.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < until)
      sys::remove_stale_temporaries(dir, [](const char*) { return true; });
    ::_exit(0);
  }
  int failures = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
  int saves = 0;
  while (std::chrono::steady_clock::now() < until) {
    sys::Temporary* t = sys::create_temporary(dir, "race.tga");
    if (t == nullptr) {
      ++failures;
      continue;
    }
    sys::write_all(sys::temporary_fd(t), "x", 1);
    // From the second round on race.tga already exists, so publishing has to replace it. A result
    // of 0 means success, after which the temporary is not touched again; on a failure it still
    // has to be discarded.
    if (sys::publish_temporary(t, "race.tga", true) != 0) {
      ++failures;
      sys::discard_temporary(t);
    }
    ++saves;
  }
  int status = 0;
  ::waitpid(cleaner, &status, 0);
  ::close(dir);
  EXPECT_GT(saves, 0);
  // A temporary taken by the cleaner between its creation and its publishing would make the
  // publish fail and be counted here.
  EXPECT_EQ(failures, 0) << "of " << saves << " saves";
}

TEST(FileWriter, WriteAllResumesAfterInterruptions) {
  // A pipe that takes the data in pieces, with a signal arriving meanwhile.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  struct sigaction action {};
  // The handler does nothing but has to exist: by default SIGALRM ends the process, and an ignored
  // signal would not interrupt the write.
  action.sa_handler = [](int) {};
  sigemptyset(&action.sa_mask);
  struct sigaction previous {};
  ::sigaction(SIGALRM, &action, &previous);  // no SA_RESTART: write returns EINTR
  // 1 MiB is far more than a pipe holds by default (64 KiB on Linux), so the write has to block
  // and wait for the reader.
  const std::string data(1 << 20, 'z');
  std::string got;
  std::thread reader([&] {
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) {
      got.append(buffer, static_cast<std::size_t>(n));
      // Pauses about once per 64 KiB so that the pipe fills up. With full reads of 4096 bytes, a
      // total of 65536 leaves 0 and sleeps, while 69632 leaves 4096 and does not.
      if (got.size() % (64 << 10) < 4096) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  // The ticker aims at this thread; a signal sent to the process as a whole could be taken by
  // another thread and leave the write undisturbed.
  const pthread_t writer = ::pthread_self();
  std::atomic<bool> done{false};
  std::thread ticker([&] {
    while (!done) {
      ::pthread_kill(writer, SIGALRM);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  EXPECT_TRUE(sys::write_all(fds[1], data.data(), data.size())) << std::strerror(errno);
  // The order matters from here on. The ticker has to end before the old SIGALRM action returns,
  // or a late signal could end the process. Closing the write end gives the reader its end of
  // file, and only after its join may got be read here.
  done = true;
  ticker.join();
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  ::sigaction(SIGALRM, &previous, nullptr);
  EXPECT_EQ(got.size(), data.size());
}

}  // namespace
