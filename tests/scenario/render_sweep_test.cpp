// Sweeps: the frames of `render --frames=N` are the single pictures of their
// parameters, a sweep stopped by SIGINT leaves only whole frames, and
// --resume completes it with the files an uninterrupted sweep writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "scenario_support.hpp"

namespace {

namespace fs = std::filesystem;
using scenario::RunResult;

std::string shortest(double value) {
  char text[64];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

TEST(RenderSweep, FiveFramesEqualFiveSingleRenders) {
  const auto dir = std::make_shared<scenario::TempDir>();
  const RunResult sweep =
      scenario::run_render(dir, {"--frames=5", "--p=0.4:0.7", "--xmin=-1:0.5", "--iterations=30:90",
                                 "--size=96x72", "--scheme=c", "--output=film.png"});
  ASSERT_EQ(sweep.status, 0) << sweep.err;
  EXPECT_EQ(sweep.out, "");
  EXPECT_NE(sweep.err.find("wrote film-0001.png to film-0005.png (5 frames)"), std::string::npos)
      << sweep.err;
  ASSERT_EQ(sweep.files(),
            (std::vector<std::string>{"film-0001.png", "film-0002.png", "film-0003.png",
                                      "film-0004.png", "film-0005.png"}));
  for (int i = 0; i < 5; ++i) {
    // Each frame's values from its index alone; the ends exactly as given.
    const double t = i / 4.0;
    const std::string p = i == 4 ? "0.7" : shortest(std::lerp(0.4, 0.7, t));
    const std::string xmin = i == 4 ? "0.5" : shortest(std::lerp(-1.0, 0.5, t));
    const std::string iterations = std::to_string(30 + 15 * i);
    const std::string name = "single" + std::to_string(i) + ".png";
    const RunResult single =
        scenario::run_render(dir, {"--p=" + p, "--xmin=" + xmin, "--iterations=" + iterations,
                                   "--size=96x72", "--scheme=c", "--output=" + name});
    ASSERT_EQ(single.status, 0) << single.err;
    const std::string frame = "film-000" + std::to_string(i + 1) + ".png";
    EXPECT_TRUE(sweep.file(frame) == single.file(name))
        << frame << " against p=" << p << " xmin=" << xmin;
  }
}

struct Refused {
  std::vector<std::string> args;
  std::string message;
};

TEST(RenderSweep, RefusesWhatCannotBeSwept) {
  const Refused cases[] = {
      {{"--p=0.4:0.7"}, "needs --frames"},
      {{"--resume"}, "--resume needs --frames"},
      {{"--frames=0"}, "--frames must be a whole number from 1 to 99999"},
      {{"--frames=3", "--p=0.4:1"}, "--p must be a number strictly between 0 and 1"},
      {{"--frames=3", "--xmin=1:5", "--xmax=3"},
       "frame 2: --xmin and --xmax must be at least 1e-8 apart"},
      {{"--frames=3", "--center=6,0", "--width=1:5"},
       "frame 3: the view must stay within x from -8 to 8"},
  };
  const auto dir = std::make_shared<scenario::TempDir>();
  for (const Refused& c : cases) {
    std::vector<std::string> args = {"--output=f.png"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = scenario::run_render(dir, args);
    EXPECT_EQ(run.status, 2) << c.args[0];
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_TRUE(run.files().empty());
  }
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// SIGINT in the middle of a sweep: the frames finished before it stay, whole;
// the one being made leaves nothing. --resume makes the rest, leaves the
// finished ones as they are, and the folder then holds exactly what one
// uninterrupted sweep writes.
TEST(RenderSweep, InterruptedSweepLeavesWholeFramesAndResumeCompletesIt) {
  const std::vector<std::string> sweep = {"--frames=6",     "--h=0.5:0.739", "--iterations=1500",
                                          "--size=200x150", "--threads=2",   "--output=f.png"};
  const auto dir = std::make_shared<scenario::TempDir>();
  const std::string program = scenario::binary();
  std::vector<std::string> argv_text = {program, "render"};
  argv_text.insert(argv_text.end(), sweep.begin(), sweep.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Its standard error goes to a file outside the sweep's folder.
  const auto logs = std::make_shared<scenario::TempDir>();
  const std::string err_path = (logs->path() / "stderr").string();
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err < 0 || ::dup2(err, STDERR_FILENO) < 0) ::_exit(125);
    if (::chdir(dir->path().c_str()) != 0) ::_exit(126);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  // Stop it once two frames are done and the third is on its way.
  bool two_done = false;
  for (int i = 0; i < 9600 && !two_done; ++i) {  // up to 4 minutes on a busy machine
    two_done = fs::exists(dir->path() / "f-0002.png");
    if (!two_done) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ::kill(pid, SIGINT);
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  ASSERT_TRUE(two_done);
  ASSERT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGINT)
      << "the sweep ended before the signal";
  // The last line says how to make the rest.
  const std::vector<std::string> said = scenario::split_lines(scenario::read_file(err_path));
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.back(),
            "torbanix render: stopped; the finished frames are kept. To make the rest: "
            "torbanix render --frames=6 --h=0.5:0.739 --iterations=1500 --size=200x150 "
            "--threads=2 --output=f.png --resume");

  const std::vector<std::string> left = names_in(dir->path());
  ASSERT_GE(left.size(), 2u);
  ASSERT_LT(left.size(), 6u) << "the sweep was stopped half way";
  std::map<std::string, ino_t> inodes;
  for (size_t i = 0; i < left.size(); ++i) {
    EXPECT_EQ(left[i], "f-000" + std::to_string(i + 1) + ".png") << "only whole frames, in order";
    EXPECT_EQ(scenario::read_png(dir->path() / left[i]).width, 200) << left[i];
    struct stat st {};
    ::stat((dir->path() / left[i]).c_str(), &st);
    inodes[left[i]] = st.st_ino;
  }

  std::vector<std::string> resume = sweep;
  resume.push_back("--resume");
  const RunResult resumed = scenario::run_render(dir, resume);
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_NE(resumed.err.find("(" + std::to_string(left.size()) + " already complete)"),
            std::string::npos)
      << resumed.err;
  for (const auto& [name, inode] : inodes) {
    struct stat st {};
    ::stat((dir->path() / name).c_str(), &st);
    EXPECT_EQ(st.st_ino, inode) << name << " was made again";
  }

  const auto whole = std::make_shared<scenario::TempDir>();
  const RunResult reference = scenario::run_render(whole, sweep);
  ASSERT_EQ(reference.status, 0) << reference.err;
  ASSERT_EQ(resumed.files(), reference.files());
  ASSERT_EQ(reference.files().size(), 6u);
  for (const std::string& name : reference.files()) {
    EXPECT_TRUE(resumed.file(name) == reference.file(name)) << name;
  }
}

}  // namespace
