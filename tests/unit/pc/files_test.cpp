// The snapshot files seam: exclusive temporaries, a commit that never
// replaces a file, removal of temporaries (also from a signal), and the
// write-failure fault.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pc/files.hpp"
#include "pc/machine.hpp"
#include "support/working_folder.hpp"

namespace {

// Runs each test in a fresh empty folder made the current one.
class PcFilesTest : public ::testing::Test {
 protected:
  // The code under test reaches its machine through this installed pointer, so it has to be set
  // before a test makes its first pc::file_ call.
  void SetUp() override { pc::install_machine(&machine_); }
  // Uninstalling here comes before the fixture's members are destroyed, so the installed pointer
  // never outlives machine_.
  void TearDown() override { pc::install_machine(nullptr); }

  // Hidden names stay in the list, because the temporaries begin with a dot and the tests count
  // them. Sorting makes the result comparable with a fixed vector, as readdir promises no order.
  static std::vector<std::string> entries() {
    std::vector<std::string> names;
    DIR* d = opendir(".");
    if (d == nullptr) return names;
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string contents(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void put(const std::string& name, const std::string& data) {
    std::ofstream(name, std::ios::binary) << data;
  }
  // The whole string goes out as one item, so success reads 1 whatever the length and failure
  // reads 0.
  static std::size_t write(pc::DosFile* f, const std::string& data) {
    return pc::file_write(data.data(), data.size(), 1, f);
  }

  // Declared before machine_, so it is constructed first and destroyed last: the machine is gone
  // before the folder is.
  WorkingFolder folder_{"torbanix-files"};
  pc::Machine machine_;
};

TEST_F(PcFilesTest, ACommittedFileAppearsUnderItsNameAndNothingElseRemains) {
  pc::DosFile* f = pc::file_create_temporary("torban00.tga");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(entries().size(), 1u);
  const std::string temporary = entries()[0];
  EXPECT_EQ(temporary[0], '.');  // hidden
  EXPECT_NE(temporary, "torban00.tga");
  EXPECT_EQ(pc::NameLookup::Absent, pc::file_lookup("torban00.tga"));

  const std::string header(18, '\x02');
  EXPECT_EQ(write(f, header), 1u);
  // The result counts items, not bytes: two items of 3 bytes give 2, while all 6 bytes reach the
  // file.
  EXPECT_EQ(pc::file_write("abcabc", 3, 2, f), 2u);
  EXPECT_EQ(pc::file_commit(f, "torban00.tga"), pc::CommitResult::Done);
  EXPECT_EQ(entries(), std::vector<std::string>{"torban00.tga"});
  EXPECT_EQ(contents("torban00.tga"), header + "abcabc");
  EXPECT_EQ(pc::NameLookup::Present, pc::file_lookup("torban00.tga"));
}

TEST_F(PcFilesTest, ASnapshotGetsThePermissionsOfAnyNewFile) {
  for (const mode_t mask : {mode_t{022}, mode_t{002}, mode_t{077}}) {
    // The umask belongs to the whole process, so it is changed only around the creation and put
    // back before an assertion can leave the test. The commit then runs under the old mask, yet
    // the file must still show the one in force at creation.
    const mode_t previous = ::umask(mask);
    pc::DosFile* f = pc::file_create_temporary("torban00.tga");
    ::umask(previous);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(pc::file_commit(f, "torban00.tga"), pc::CommitResult::Done);
    struct stat st {};
    ASSERT_EQ(::stat("torban00.tga", &st), 0);
    // Masks 022, 002 and 077 must give 0644, 0664 and 0600.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << std::oct << mask;
    ::unlink("torban00.tga");
  }
}

TEST_F(PcFilesTest, CommitNeverReplacesAnExistingEntry) {
  struct Case {
    const char* what;
    void (*make)();
  };
  const Case cases[] = {
      {"file", [] { put("torban00.tga", "precious"); }},
      {"empty file", [] { put("torban00.tga", ""); }},
      {"dangling link", [] { ASSERT_EQ(symlink("elsewhere.tga", "torban00.tga"), 0); }},
      {"folder", [] { ASSERT_EQ(mkdir("torban00.tga", 0755), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    struct stat before {};
    // An ASSERT inside make() leaves only the lambda, so this check is what stops the test if the
    // entry was not made. It must be lstat: stat would follow the dangling link and fail.
    ASSERT_EQ(lstat("torban00.tga", &before), 0);
    EXPECT_EQ(pc::NameLookup::Present, pc::file_lookup("torban00.tga"));

    pc::DosFile* f = pc::file_create_temporary("torban00.tga");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(write(f, "new picture"), 1u);
    EXPECT_EQ(pc::file_commit(f, "torban00.tga"), pc::CommitResult::NameTaken);
    struct stat after {};
    ASSERT_EQ(lstat("torban00.tga", &after), 0);
    // The same inode number shows that the entry itself is still there, not a new one under the
    // old name.
    EXPECT_EQ(after.st_ino, before.st_ino);
    // Only a regular file has contents to compare: 8 bytes for "precious", 0 for the empty file,
    // against the 11 of "new picture".
    if (S_ISREG(before.st_mode)) {
      EXPECT_EQ(contents("torban00.tga").size(), std::size_t(before.st_size));
    }
    EXPECT_EQ(pc::NameLookup::Absent,
              pc::file_lookup("elsewhere.tga"));  // nothing written through the link

    // Still open and temporary: it can go under the next name.
    EXPECT_EQ(pc::file_commit(f, "torban01.tga"), pc::CommitResult::Done);
    EXPECT_EQ(contents("torban01.tga"), "new picture");
    ::unlink("torban01.tga");
    ::unlink("torban00.tga");
    ::rmdir("torban00.tga");
    // Of the calls above, unlink clears a file or link and rmdir clears the folder; the one that
    // does not fit just fails. An empty folder here also means that the commit under the second
    // name left no temporary.
    EXPECT_TRUE(entries().empty());
  }
}

TEST_F(PcFilesTest, DiscardRemovesTheTemporary) {
  pc::DosFile* f = pc::file_create_temporary("torban03.tga");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(write(f, "half a picture"), 1u);
  pc::file_discard(f);
  EXPECT_TRUE(entries().empty());
  pc::file_discard(nullptr);  // harmless
}

TEST_F(PcFilesTest, TemporariesAreSeparateFilesEvenForTheSameName) {
  pc::DosFile* a = pc::file_create_temporary("torban00.tga");
  pc::DosFile* b = pc::file_create_temporary("torban00.tga");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(entries().size(), 2u);
  ASSERT_EQ(write(a, "first"), 1u);
  ASSERT_EQ(write(b, "second"), 1u);
  EXPECT_EQ(pc::file_commit(a, "torban00.tga"), pc::CommitResult::Done);
  EXPECT_EQ(pc::file_commit(b, "torban00.tga"), pc::CommitResult::NameTaken);
  EXPECT_EQ(contents("torban00.tga"), "first");
  // A commit refused with NameTaken leaves the handle with the caller, who must still commit it
  // elsewhere or discard it.
  pc::file_discard(b);
  EXPECT_EQ(entries(), std::vector<std::string>{"torban00.tga"});
}

TEST_F(PcFilesTest, TheWriteFailureFaultMakesEveryWriteReportNothing) {
  ASSERT_TRUE(machine_.faults().enable("write-failure"));
  pc::DosFile* f = pc::file_create_temporary("torban00.tga");
  ASSERT_NE(f, nullptr);
  // The fault strikes the writes only: the temporary was created as usual, and discarding it must
  // still remove it.
  EXPECT_EQ(write(f, "header"), 0u);
  EXPECT_EQ(pc::file_write("rows", 2, 2, f), 0u);
  pc::file_discard(f);
  EXPECT_TRUE(entries().empty());
}

TEST_F(PcFilesTest, WritesOfNothingOrToNoFileReportNothing) {
  pc::DosFile* f = pc::file_create_temporary("torban00.tga");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(pc::file_write("x", 0, 5, f), 0u);
  EXPECT_EQ(pc::file_write("x", 1, 0, f), 0u);
  EXPECT_EQ(pc::file_write("x", 1, 1, nullptr), 0u);
  EXPECT_EQ(pc::file_commit(nullptr, "torban00.tga"), pc::CommitResult::Failed);
  pc::file_discard(f);
}

TEST_F(PcFilesTest, CommitIntoAMissingFolderFailsAndCleansUp) {
  pc::DosFile* f = pc::file_create_temporary("torban00.tga");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(pc::file_commit(f, "no-such-folder/torban00.tga"), pc::CommitResult::Failed);
  // No discard is needed before this: unlike NameTaken, a Failed commit has already removed the
  // temporary, so f is finished with.
  EXPECT_TRUE(entries().empty());
}

TEST_F(PcFilesTest, DiscardingAllRemovesEveryOpenTemporary) {
  pc::DosFile* a = pc::file_create_temporary("torban00.tga");
  pc::DosFile* b = pc::file_create_temporary("torban01.tga");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // An ordinary file with a snapshot's name, to show that only open temporaries are removed.
  put("torban05.tga", "kept");
  pc::discard_all_temporary_files();
  EXPECT_EQ(entries(), std::vector<std::string>{"torban05.tga"});
  // Owners may still discard their handles after the general removal, as a save interrupted by it
  // would.
  pc::file_discard(a);
  pc::file_discard(b);
}

TEST_F(PcFilesTest, ARunThatEndsInTheMiddleOfASaveLeavesNothingBehind) {
  {
    // The inner block ends this machine's life with the save still open; f is neither committed
    // nor discarded, so the removal has to come from the end of the run.
    pc::Machine run;
    pc::install_machine(&run);
    pc::DosFile* f = pc::file_create_temporary("torban00.tga");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(write(f, "part of a picture"), 1u);
    EXPECT_EQ(entries().size(), 1u);
  }
  EXPECT_TRUE(entries().empty());
  // The installed pointer still names the destroyed run, so a live machine must replace it before
  // the next file is created.
  pc::install_machine(&machine_);
  // The slots are free again: a later run can save.
  for (int i = 0; i < 20; ++i) {
    pc::DosFile* f = pc::file_create_temporary("torban00.tga");
    ASSERT_NE(f, nullptr) << i;
    pc::file_discard(f);
  }
}

TEST_F(PcFilesTest, ATerminatingSignalRemovesTheTemporaries) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    // The signal has to end a process, so a child takes it. The child shares the current folder,
    // which lets the parent look for leftovers.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::signal(sig, SIG_DFL);  // not as inherited: an ignored signal stays ignored by design
      pc::install_temporary_file_cleanup();
      // _exit skips the destructors and the test framework's own ending, which belong to the
      // parent. Status 10 means that no temporary could be made, 11 that the signal did not end
      // the child.
      if (pc::file_create_temporary("torban00.tga") == nullptr) _exit(10);
      ::raise(sig);
      _exit(11);  // not reached: the signal ends the process
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    // The cleanup must not swallow the signal: the parent still sees death by that same signal,
    // not an ordinary exit.
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_TRUE(entries().empty());
  }
}

}  // namespace

TEST_F(PcFilesTest, ALookupThatFailsProvesNothing) {
  put("plain", "not a folder");
  EXPECT_EQ(pc::NameLookup::Absent, pc::file_lookup("torban00.tga"));
  EXPECT_EQ(pc::NameLookup::Present, pc::file_lookup("plain"));
  // The lookup itself fails (the path runs through a file): the name is
  // neither free nor known to be taken.
  EXPECT_EQ(pc::NameLookup::Unknown, pc::file_lookup("plain/torban00.tga"));
}

TEST_F(PcFilesTest, OnlyStaleTemporariesOfOurNamesAreRemoved) {
  // Left by a killed run: nobody holds them.
  put(".torban03.tga.tmp0A1B2C", "half a picture");
  // Has the full form of a temporary, so only the predicate below keeps it from being removed.
  put(".other.tga.tmp0A1B2C", "not ours");
  // Look alike but are not temporaries.
  put(".torban03.tga.tmp0a1b2c", "lower-case digits");
  put(".torban03.tga.tmp0A1B2", "five digits");
  put("torban03.tga.tmp0A1B2C", "not hidden");
  // One being written right now, by this process.
  pc::DosFile* live = pc::file_create_temporary("torban04.tga");
  ASSERT_NE(live, nullptr);
  const std::vector<std::string> before = entries();

  // The match must start at position 0, so the name has to arrive without its leading dot for the
  // stale file to count.
  const auto ours = [](const char* name) { return std::string(name).rfind("torban0", 0) == 0; };
  // One of six entries goes. The live temporary also passes the predicate, and stays because it is
  // still held.
  EXPECT_EQ(pc::remove_stale_temporary_files(ours), 1);
  std::vector<std::string> expected = before;
  expected.erase(std::find(expected.begin(), expected.end(), ".torban03.tga.tmp0A1B2C"));
  EXPECT_EQ(entries(), expected);

  EXPECT_EQ(pc::file_commit(live, "torban04.tga"), pc::CommitResult::Done);
}
