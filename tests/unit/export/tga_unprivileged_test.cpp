// The snapshot writer in folders an ordinary user may not write or search.
// Run as root the permissions would not bind, so each case saves in a child
// process that first gives up root for user and group 65534.
#include <gtest/gtest.h>

#include <dirent.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/text_screen_fixture.hpp"
#include "export/tga.hpp"
#include "support/working_folder.hpp"
#include "video/display.hpp"

namespace text_test {
namespace {

constexpr uid_t kNobody = 65534;

class SnapshotPermissionTest : public TextScreenTest {
 protected:
  void SetUp() override {
    working_.emplace("torbanix-tga-perm");
    folder_ = working_->str();
  }
  void TearDown() override {
    TextScreenTest::TearDown();
    working_.reset();
  }

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    ::chmod(folder_.c_str(), 0700);
    if (DIR* d = opendir(folder_.c_str())) {
      while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") out.push_back(n);
      }
      closedir(d);
    }
    return out;
  }

  // save_snapshot in the folder with permissions `mode`, by a process
  // without special rights; its save_status, or -1 when the child failed.
  int save_in_folder_with_mode(mode_t mode) {
    start_text("default", "k");
    app_state.scheme = SCHEME_TRUECOLOR;
    if (set_display_mode(0x112) != 0) return -1;
    char here[PATH_MAX];
    if (getcwd(here, sizeof here) == nullptr) return -1;
    if (::chmod(folder_.c_str(), mode) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(folder_.c_str()) != 0) ::_exit(100);
      if (::geteuid() == 0 &&
          (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
           ::setresuid(kNobody, kNobody, kNobody) != 0))
        ::_exit(101);
      save_snapshot();
      ::_exit(save_status);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  std::optional<WorkingFolder> working_;
  std::string folder_;
};

TEST_F(SnapshotPermissionTest, AFolderThatCannotBeWrittenIsAnOpenFailureAndStaysEmpty) {
  EXPECT_EQ(save_in_folder_with_mode(0555), SAVE_OPEN_FAILED);
  EXPECT_TRUE(names().empty());
}

TEST_F(SnapshotPermissionTest, AFolderThatCannotBeSearchedIsAnOpenFailureNotTenTakenNames) {
  // Names can be listed but not looked up: nothing proves a name free.
  EXPECT_EQ(save_in_folder_with_mode(0666), SAVE_OPEN_FAILED);
  EXPECT_TRUE(names().empty());
}

}  // namespace
}  // namespace text_test
