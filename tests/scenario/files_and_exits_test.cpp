// The files and exits around the program, through the real binary: render's
// output onto every kind of target, signals that end a render, long names and
// deep folders, recordings that touch nothing they did not make, key scripts
// past every bound, and the one number parser of the options. Cases that need
// a character device or a full file system run as root in a private mount
// namespace (unshare -m), so nothing outside the test can be hit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "graphics_scenarios.hpp"
#include "scenario_support.hpp"

namespace {

namespace fs = std::filesystem;
using scenario::RunOptions;
using scenario::RunResult;

// 18 bytes plus 8 * 6 pixels of three bytes each make 162, so comparing sizes is enough to tell
// whether a whole picture arrived.
constexpr std::size_t kTiny = 18 + 8 * 6 * 3;  // an 8x6 TARGA

// The directory iterator promises no order, so the names are sorted and a test can compare them
// with a fixed list. Hidden names are included, which lets a leftover temporary show up.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The status stays -1 when the shell could not be started or did not exit normally, a value that
// no exit status can have.
struct Shell {
  int status = -1;
  std::string out;
};

// Runs a shell script with $BIN the binary and $OUT a scratch folder; its
// standard output and error together.
Shell run_shell(const std::string& script, const fs::path& out_dir) {
  // The outer shell puts BIN and OUT into the environment of the inner one. Both paths stand
  // between plain single quotes, so they must not contain a single quote themselves; only the
  // script is escaped.
  const std::string command = "BIN='" + scenario::binary() + "' OUT='" + out_dir.string() +
                              "' sh -c '" +
                              [&] {
                                std::string quoted;
                                // A single quote cannot be escaped inside single quotes, so each
                                // one closes the string, adds an escaped quote and opens the
                                // string again: a'b becomes a'\''b.
                                for (char c : script)
                                  quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
                                return quoted;
                              }() +
                              "' 2>&1";
  Shell r;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return r;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
  const int status = ::pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Being root is not enough, since a container may still refuse a new mount namespace, so one is
// tried with a command that does nothing.
bool private_mounts_possible() {
  return ::geteuid() == 0 && std::system("unshare -m true >/dev/null 2>&1") == 0;
}

TEST(RenderOutputKinds, StandardOutputGetsTheFile) {
  scenario::TempDir dir;
  // Only the render's messages are dropped; its picture goes down the pipe to be counted. The
  // second number counts the folder's entries and would reveal a file literally named "-".
  const Shell r = run_shell(
      "cd \"$OUT\" && \"$BIN\" render --size=8x6 --output=- 2>/dev/null | wc -c; ls -A | wc -l",
      dir.path());
  EXPECT_EQ(r.out, std::to_string(kTiny) + "\n0\n");
}

TEST(RenderOutputKinds, DevicesAndFifosAreWrittenDirectlyAndStayWhatTheyWere) {
  if (!private_mounts_possible()) GTEST_SKIP() << "needs root and unshare -m";
  scenario::TempDir dir;
  // The mounts are made private first, so that the bind over /dev/null does not spread to the rest
  // of the system. A setup failure exits with 9 before the lines expected below are printed. The
  // fifo's reader runs in the background because opening a fifo for writing blocks until someone
  // reads, and it is waited for before its bytes are counted.
  const Shell r = run_shell(R"SH(unshare -m sh -c '
    set -u
    mount --make-rprivate / && d=$(mktemp -d) && mount -t tmpfs none "$d" || exit 9
    mknod "$d/null" c 1 3 && chmod 666 "$d/null" && mount --bind "$d/null" /dev/null || exit 9
    "$BIN" render --size=8x6 --output=/dev/null; echo "null $? $(stat -c %F /dev/null)"
    mknod "$d/zero" c 1 5; chmod 666 "$d/zero"
    "$BIN" render --size=8x6 --output="$d/zero"; echo "device $? $(stat -c %F "$d/zero")"
    mkfifo "$d/fifo"; cat "$d/fifo" > "$d/got" & reader=$!
    "$BIN" render --size=8x6 --output="$d/fifo"; status=$?; wait $reader
    echo "fifo $status $(stat -c %F "$d/fifo") $(wc -c < "$d/got")"
    "$BIN" render --size=8x6 --output=/dev/full 2>"$d/err"; echo "full $? $(cat "$d/err")"
    rm "$d/got" "$d/err"; echo "left $(ls -A "$d" | tr "\n" " ")"
  ')SH",
                            dir.path());
  // The type is taken after the render, so a node replaced by a regular file would be reported as
  // such.
  EXPECT_NE(r.out.find("null 0 character special file\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("device 0 character special file\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("fifo 0 fifo " + std::to_string(kTiny) + "\n"), std::string::npos) << r.out;
  // Every write to /dev/full fails with this error, which makes it a full disk without having to
  // fill one.
  EXPECT_NE(r.out.find("full 1 torbanix render: cannot write /dev/full: No space left on device"),
            std::string::npos)
      << r.out;
  // The script has already removed its own two files, so only the three nodes may remain. The
  // blank before the line end is the last name's newline, turned into a space by tr.
  EXPECT_NE(r.out.find("left fifo null zero \n"), std::string::npos) << "no temporaries: " << r.out;
}

TEST(RenderOutputKinds, AReadOnlyFileIsRefusedAndUntouched) {
  scenario::TempDir dir;
  ::chmod(dir.path().c_str(), 0777);
  // The other user will normally be neither the binary's owner nor in its group, so the execute
  // bit for others is what counts.
  struct stat st {};
  const bool reachable = ::stat(scenario::binary().c_str(), &st) == 0 &&
                         (st.st_mode & S_IXOTH) != 0;
  // Root may write a file of mode 444, so the refusal can be seen only after giving up root. An
  // ordinary user needs no switch and gets an empty prefix below.
  if (::geteuid() == 0 && (!reachable || ::access("/usr/bin/setpriv", X_OK) != 0))
    GTEST_SKIP() << "cannot run the binary as another user";
  const std::string as_user =
      ::geteuid() == 0 ? "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups -- " : "";
  const Shell r =
      run_shell("cd \"$OUT\" && " + as_user +
                    "sh -c 'echo keep > ro.tga; chmod 444 ro.tga; \"$BIN\" render --size=8x6 "
                    "--output=ro.tga; echo \"status $?\"; cat ro.tga; stat -c %a ro.tga; ls -A'",
                dir.path());
  // run_shell merges standard error into the output, so one comparison covers the message, the
  // status, the old content, the unchanged mode and the absence of any other file.
  EXPECT_EQ(
      r.out,
      "torbanix render: cannot write ro.tga: Permission denied\nstatus 1\nkeep\n444\nro.tga\n");
}

TEST(RenderOutputKinds, ASymlinkKeepsPointingAtTheReplacedFile) {
  RunOptions options;
  options.dir = std::make_shared<scenario::TempDir>();
  const fs::path d = options.dir->path();
  fs::create_directory(d / "pictures");
  std::ofstream(d / "pictures" / "real.tga") << "old";
  // The link's target is relative and is resolved from the folder that holds the link, not from
  // the target's own folder.
  fs::create_symlink("pictures/real.tga", d / "link.tga");
  const RunResult run =
      scenario::run_torbanix({"render", "--size=8x6", "--output=link.tga"}, options);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink(d / "link.tga"));
  // The file was three bytes long before, so this size shows that the picture went through the
  // link to its target.
  EXPECT_EQ(fs::file_size(d / "pictures" / "real.tga"), kTiny);
  EXPECT_EQ(names_in(d / "pictures"), std::vector<std::string>{"real.tga"});
}

TEST(RenderOutputKinds, ANameOfTwoHundredAndFiftyFiveCharacters) {
  RunOptions options;
  options.dir = std::make_shared<scenario::TempDir>();
  // 251 + 4 = 255 bytes is the longest name common Linux file systems take, so a temporary name
  // made by adding to it would not fit.
  const std::string name = std::string(251, 'n') + ".tga";
  const RunResult run =
      scenario::run_torbanix({"render", "--size=8x6", "--output=" + name}, options);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.files(), std::vector<std::string>{name});
}

// ---- signals that end a render

struct Render {
  pid_t pid = -1;
};

// Returns while the render is still running, so that the caller can send it a signal; the caller
// must then collect it with wait_status. The child changes folder before it starts the binary, so
// the binary's path must be absolute.
Render start_render(const fs::path& dir, const std::vector<std::string>& args,
                    bool ignore_hup = false) {
  std::vector<std::string> text = {scenario::binary(), "render"};
  text.insert(text.end(), args.begin(), args.end());
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The render must not write into the test's own output. Status 126 stands for a failed setup
    // and 127 for a failed start, so neither looks like a success.
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0 ||
        ::chdir(dir.c_str()) != 0)
      ::_exit(126);
    // SIGQUIT normally dumps core, and a core file in the working folder would break the check
    // that nothing is left there.
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    // An ignored signal stays ignored across exec, whereas a handler would be reset, so the render
    // starts as it would under nohup.
    if (ignore_hup) ::signal(SIGHUP, SIG_IGN);
    std::vector<char*> argv;
    // The pointers refer to the strings in text, which must stay unchanged until exec; the list
    // has to end with a null pointer.
    for (std::string& a : text) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return {pid};
}

// Folds both kinds of ending into one number as a shell does: exit status 1 gives 1, death by
// SIGHUP (signal 1) gives 129. It also reaps the child, so it can be called only once for each
// pid.
int wait_status(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Waits until the render's hidden temporary holds rows.
bool temporary_appears(const fs::path& dir) {
  // 1200 rounds of 25 ms give up after about 30 seconds.
  for (int i = 0; i < 1200; ++i) {
    for (const std::string& name : names_in(dir)) {
      std::error_code ec;
      if (name[0] == '.' && fs::file_size(dir / name, ec) > 0) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

// Sixteen million pixels at up to 2048 iterations keep the render busy long enough for a signal to
// arrive in the middle.
const std::vector<std::string> kLongRender = {"--size=4096x4096", "--iterations=2048",
                                              "--threads=2", "--output=big.tga"};

class SignalEndsARender : public ::testing::TestWithParam<int> {};

TEST_P(SignalEndsARender, LeavingNothingAndTellingTheTruth) {
  scenario::TempDir dir;
  const Render r = start_render(dir.path(), kLongRender);
  // The signal waits for rows on disk, because before that there would be nothing to clean up. If
  // none appear, SIGKILL ends the render so that the test does not wait for all of it.
  const bool seen = temporary_appears(dir.path());
  ::kill(r.pid, seen ? GetParam() : SIGKILL);
  EXPECT_EQ(wait_status(r.pid), 128 + GetParam());
  // Checked only after the child has been reaped, because a fatal assertion leaves the test at
  // once and would otherwise leave the render running.
  ASSERT_TRUE(seen);
  EXPECT_TRUE(fs::is_empty(dir.path())) << names_in(dir.path())[0];
}

// sigabbrev_np gives names such as HUP, which are valid in a test name and make a failing case
// easy to recognise.
INSTANTIATE_TEST_SUITE_P(Signals, SignalEndsARender,
                         ::testing::Values(SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGALRM),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST(SignalEndsARender, AHangUpIgnoredAtTheStartStaysIgnored) {
  scenario::TempDir dir;
  // Small enough to finish by itself, yet slow enough on one thread for its temporary to be
  // noticed first.
  const Render r = start_render(
      dir.path(), {"--size=512x384", "--iterations=512", "--threads=1", "--output=p.tga"}, true);
  const bool seen = temporary_appears(dir.path());
  ::kill(r.pid, SIGHUP);
  EXPECT_EQ(wait_status(r.pid), 0);
  ASSERT_TRUE(seen);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"p.tga"});
  // 18 + 512 * 384 * 3 = 589842 bytes, so the render went on to its last row after the signal.
  EXPECT_EQ(fs::file_size(dir.path() / "p.tga"), 18u + 512u * 384u * 3u);
}

TEST(SignalEndsARender, TheNextRenderRemovesWhatAKilledOneLeft) {
  scenario::TempDir dir;
  const Render r = start_render(dir.path(), kLongRender);
  const bool seen = temporary_appears(dir.path());
  ::kill(r.pid, SIGKILL);
  // SIGKILL cannot be caught, so the render has no chance to remove its temporary, and exactly one
  // file must be left.
  EXPECT_EQ(wait_status(r.pid), 128 + SIGKILL);
  ASSERT_TRUE(seen);
  ASSERT_EQ(names_in(dir.path()).size(), 1u);
  RunOptions same;
  same.dir = std::make_shared<scenario::TempDir>();
  // RunOptions holds its folder through a shared pointer, so the leftover is copied into a new
  // one. Without options, fs::copy takes the files directly inside the folder, hidden ones too.
  fs::copy(dir.path(), same.dir->path());
  const RunResult next = scenario::run_torbanix({"render", "--size=8x6", "--output=big.tga"}, same);
  ASSERT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(names_in(same.dir->path()), std::vector<std::string>{"big.tga"});
}

// ---- snapshots and recordings

TEST(SnapshotFolders, ASnapshotInAFolderWhosePathIsNearPathMax) {
  scenario::TempDir top;
  std::string deep = top.path().string();
  // Each round adds a slash and 200 letters, 201 characters in all, and the loop stops before the
  // path would reach 4080.
  while (deep.size() + 201 < 4080) {
    deep.append("/").append(200, 'd');
    ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
  }
  // Fills the path to exactly 4080 characters. "/torban00.tga" adds 13, and 4093 plus the closing
  // null still fits Linux's PATH_MAX of 4096.
  deep.append("/").append(4080 - deep.size() - 1, 'e');
  ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
  using namespace graphics_scenarios;
  const std::string keys = kLeaveIntro + kAcceptForm + "e01x" + kAfterTrueColour +
                           "<Tab><wait:100>x<wait:100>x<wait:100>x<Esc><poll:1>x";
  // Started by hand because start_render would put the word render in front of the arguments.
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0 || ::chdir(deep.c_str()) != 0)
      ::_exit(126);
    const std::string bin = scenario::binary();
    std::string arg = "--keys=" + keys;
    char* argv[] = {const_cast<char*>(bin.c_str()), const_cast<char*>("--host=headless"),
                    arg.data(), nullptr};
    ::execv(argv[0], argv);
    ::_exit(127);
  }
  EXPECT_EQ(wait_status(pid), 0);
  EXPECT_EQ(names_in(deep), std::vector<std::string>{"torban00.tga"});
  std::error_code ec;
  // 18 + 640 * 480 * 3 bytes. With the error code, a missing file fails the comparison instead of
  // throwing.
  EXPECT_EQ(fs::file_size(deep + "/torban00.tga", ec), 921618u);
}

TEST(Recording, AFolderThatIsNotEmptyIsRefusedAndNothingIsTouched) {
  RunOptions options;
  options.dir = std::make_shared<scenario::TempDir>();
  const fs::path d = options.dir->path();
  fs::create_directory(d / "photos");
  // Each file holds its own name as content, so reading it back shows whether it was touched.
  for (const char* name : {"20231224.png", "2024.png", "12345.txt"})
    std::ofstream(d / "photos" / name) << name;
  std::ofstream(d / "outside.txt") << "mine";
  // A recorder that opened events.log for writing would follow this link and overwrite a file
  // outside the folder.
  fs::create_symlink("../outside.txt", d / "photos" / "events.log");
  const RunResult run = scenario::run_torbanix(
      {"--host=headless", "--keys=<wait:1000>x<Esc>x", "--record=photos"}, options);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("cannot record into photos: the folder is not empty"), std::string::npos)
      << run.err;
  for (const char* name : {"20231224.png", "2024.png", "12345.txt"})
    EXPECT_EQ(scenario::read_file(d / "photos" / name), name);
  EXPECT_TRUE(fs::is_symlink(d / "photos" / "events.log"));
  EXPECT_EQ(scenario::read_file(d / "outside.txt"), "mine");
}

TEST(Recording, AFullDiskEndsTheRunWithStatusOneAndNoHalfWrittenScreen) {
  if (!private_mounts_possible()) GTEST_SKIP() << "needs root and unshare -m";
  scenario::TempDir dir;
  using namespace graphics_scenarios;
  // The keys travel in the environment, so their angle brackets need no quoting through the nested
  // shells.
  const std::string keys = kLeaveIntro + kAcceptForm + "e01x" + kAfterTrueColour +
                           "x<wait:100>x<Esc><poll:1>x";
  ::setenv("KEYS", keys.c_str(), 1);
  // 160 KiB has room for some screens but not for the whole recording. The tmpfs vanishes with its
  // namespace, so the folder is copied out first; cp -a takes hidden files along, and a leftover
  // temporary would be seen.
  const Shell r = run_shell(R"SH(unshare -m sh -c '
    mount --make-rprivate / && d=$(mktemp -d) && mount -t tmpfs -o size=160k none "$d" || exit 9
    "$BIN" --host=headless --keys="$KEYS" --record="$d/rec" 2>"$OUT/err"; echo "status $?"
    cp -a "$d/rec" "$OUT/rec"
  ')SH",
                            dir.path());
  ::unsetenv("KEYS");
  EXPECT_NE(r.out.find("status 1"), std::string::npos) << r.out;
  const std::string err = scenario::read_file(dir.path() / "err");
  EXPECT_NE(err.find("torbanix: cannot record: "), std::string::npos) << err;
  EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
  EXPECT_EQ(err.find("libpng"), std::string::npos) << err;
  int screens = 0;
  for (const std::string& name : names_in(dir.path() / "rec")) {
    EXPECT_NE(name[0], '.') << "a temporary was left: " << name;
    if (name.size() > 4 && name.substr(name.size() - 4) == ".png") {
      ++screens;
      const std::string png = scenario::read_file(dir.path() / "rec" / name);
      ASSERT_GE(png.size(), 12u);
      // A PNG ends with a 12-byte IEND chunk: four bytes of length, four of type, four of
      // checksum. The type therefore starts eight bytes before the end.
      EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND") << name << " is cut short";
    }
  }
  // Without at least one finished screen the loop above would have proved nothing.
  EXPECT_GT(screens, 0);
}

// ---- key scripts

TEST(KeyScriptBounds, AnEndlessKeyFileIsRefused) {
  // /dev/zero has no end and reports no useful size, so the limit has to act while reading.
  const RunResult run = scenario::run_torbanix({"--host=headless", "--keys-file=/dev/zero"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("cannot read the key script /dev/zero: it is larger than 4 MiB"),
            std::string::npos)
      << run.err;
}

TEST(KeyScriptBounds, WaitsThatAddUpPastTheClocksReachAreRefused) {
  RunOptions options;
  options.dir = std::make_shared<scenario::TempDir>();
  {
    std::ofstream keys(options.dir->path() / "keys.txt");
    // Each wait is the largest 32-bit number and only their sum, about 3.07e14 ms, is too much. At
    // 24 bytes a round the file is some 1.7 MB, below the 4 MiB limit, so it is not refused for
    // its size.
    for (int i = 0; i < 71583; ++i) keys << "<wait:4294967295>1<Bksp>";
  }
  const RunResult run =
      scenario::run_torbanix({"--host=headless", "--keys-file=keys.txt"}, options);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("the waits add up to more than"), std::string::npos) << run.err;
}

// ---- numbers

TEST(OptionNumbers, ExactWidthsLeadingZerosTinyStepsAndSignsAreAccepted) {
  // The first pair is exactly 1e-8 apart as written, though the difference of the two doubles
  // comes out slightly smaller. 4.9e-324 still rounds to the smallest positive double and not to
  // 0.
  const std::vector<std::vector<std::string>> accepted = {
      {"--xmin=1", "--xmax=1.00000001"},
      {"--iterations=0000000001"},
      {"--p=4.9e-324"},
      {"--threads=+4"},
  };
  for (const auto& args : accepted) {
    std::vector<std::string> all = {"render", "--size=4x4", "--output=p.tga"};
    all.insert(all.end(), args.begin(), args.end());
    const RunResult run = scenario::run_torbanix(all);
    EXPECT_EQ(run.status, 0) << args[0] << ": " << run.err;
  }
  // The program without render must take the same sign; --help lets it end without needing a host.
  const RunResult host = scenario::run_torbanix({"--threads=+4", "--help"});
  EXPECT_EQ(host.status, 0) << host.err;
}

TEST(OptionNumbers, RefusalsNameTheRealRule) {
  struct Refused {
    std::vector<std::string> args;
    std::string message;
  };
  // The first pair is only 9e-9 apart. 1e-400 is above 0 as written but becomes 0 as a double,
  // while the last value would round to exactly 8 and pass if only the double were checked.
  const Refused cases[] = {
      {{"--xmin=1", "--xmax=1.000000009"}, "--xmin and --xmax must be at least 1e-8 apart"},
      {{"--p=1e-400"},
       "--p must be a number strictly between 0 and 1 also as a double; \"1e-400\" rounds to 0"},
      {{"--xmax=8.0000000000000000001"}, "--xmax must be a number from -8 to 8"},
  };
  for (const Refused& c : cases) {
    std::vector<std::string> all = {"render", "--size=4x4", "--output=p.tga"};
    all.insert(all.end(), c.args.begin(), c.args.end());
    const RunResult run = scenario::run_torbanix(all);
    EXPECT_EQ(run.status, 2) << c.args.back();
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // A refused option must not leave an output file behind, not even an empty one.
    EXPECT_TRUE(run.files().empty());
  }
}

}  // namespace
