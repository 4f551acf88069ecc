// Sweeps: the frames of `render --frames=N` are the single pictures of their
// parameters, a sweep stopped by SIGINT leaves only whole frames, and
// --resume completes it with the files an uninterrupted sweep writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <climits>

#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "scenario_support.hpp"

namespace {

namespace fs = std::filesystem;
using scenario::RunResult;

// to_chars without a format gives the shortest text that parses back to the same double, so a
// value passed as an option loses nothing. It writes no terminator, hence the string is built from
// the start and the returned end.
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
  // files() lists the folder at the time of the call, so this check has to come before the loop
  // below adds the single pictures to the same folder.
  ASSERT_EQ(sweep.files(),
            (std::vector<std::string>{"film-0001.png", "film-0002.png", "film-0003.png",
                                      "film-0004.png", "film-0005.png"}));
  for (int i = 0; i < 5; ++i) {
    // Each frame's values from its index alone; the ends exactly as given.
    const double t = i / 4.0;
    // For i = 1, t is 0.25: xmin is -1 + 1.5 * 0.25 = -0.625 and iterations is 45. The last frame
    // uses the option's own text, so no rounding from lerp can enter.
    const std::string p = i == 4 ? "0.7" : shortest(std::lerp(0.4, 0.7, t));
    const std::string xmin = i == 4 ? "0.5" : shortest(std::lerp(-1.0, 0.5, t));
    const std::string iterations = std::to_string(30 + 15 * i);
    const std::string name = "single" + std::to_string(i) + ".png";
    const RunResult single =
        scenario::run_render(dir, {"--p=" + p, "--xmin=" + xmin, "--iterations=" + iterations,
                                   "--size=96x72", "--scheme=c", "--output=" + name});
    ASSERT_EQ(single.status, 0) << single.err;
    const std::string frame = "film-000" + std::to_string(i + 1) + ".png";
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both PNG files as text on a
    // mismatch.
    EXPECT_TRUE(sweep.file(frame) == single.file(name))
        << frame << " against p=" << p << " xmin=" << xmin;
  }
}

struct Refused {
  std::vector<std::string> args;
  std::string message;
};

TEST(RenderSweep, RefusesWhatCannotBeSwept) {
  // The last two cases start with a valid frame and fail later. With --xmin=1:5 over three frames,
  // frame 2 has xmin 3, equal to xmax. With --width=1:5 around x = 6, frame 2 ends at 7.5 but
  // frame 3 ends at 8.5, beyond 8.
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
  // The cases share one folder, so a file left behind by one refusal also fails the cases after
  // it.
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

// Lists hidden and temporary entries too, which RunResult::files() partly filters. The iterator's
// order is unspecified, so the names are sorted; their zero-padded numbers make that frame order.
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
  // Stop it once two frames are done and the third is on its way; its
  // standard error goes to a file outside the sweep's folder.
  const auto logs = std::make_shared<scenario::TempDir>();
  const std::string err_path = (logs->path() / "stderr").string();
  int wstatus = 0;
  const bool two_done =
      scenario::interrupt_render_when(dir, sweep, "f-0002.png", &wstatus, err_path);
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
  EXPECT_NE(resumed.err.find(std::string("(") + std::to_string(left.size()) + " already complete)"),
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

// The sweep's folder given away during the run (renamed, and a link to
// another folder put under its name): every frame, the manifest and a kept
// film's frames go on into the folder the sweep started in; nothing is
// written through the link.
TEST(RenderSweep, TheFramesStayInTheFolderTheSweepStartedIn) {
  const bool films = fs::exists(fs::path(scenario::binary()).parent_path() / "torbanix-film.so");
  constexpr int kFrames = 24;
  struct Swept {
    std::string output;  // in out/
    std::string first;   // the first frame's name
    std::vector<std::string> extra;
    std::vector<std::string> beside;  // made besides the frames
  };
  std::vector<Swept> cases = {{"f.png", "f-0001.png", {}, {}},
                              {"f.tga", "f-0001.tga", {}, {"f.tga.manifest"}}};
  if (films) cases.push_back({"f.mp4", "f-0001.png", {"--keep-frames"}, {"f.mp4"}});
  for (const Swept& c : cases) {
    const auto dir = std::make_shared<scenario::TempDir>();
    const fs::path out = dir->path() / "out", moved = dir->path() / "moved";
    const fs::path elsewhere = dir->path() / "elsewhere";
    fs::create_directories(out);
    fs::create_directories(elsewhere);
    std::vector<std::string> args = {"--frames=" + std::to_string(kFrames),
                                     "--h=0.5:0.739",
                                     "--iterations=1500",
                                     "--size=160x120",
                                     "--threads=1",
                                     "--output=out/" + c.output};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    std::size_t at_the_swap = 0;
    int wstatus = 0;
    const bool started = scenario::act_on_render_when(
        dir, args, "out/" + c.first,
        [&](pid_t) {
          fs::rename(out, moved);
          fs::create_symlink(elsewhere, out);
          at_the_swap = names_in(moved).size();
        },
        &wstatus);
    ASSERT_TRUE(started) << c.output;
    ASSERT_TRUE(WIFEXITED(wstatus)) << c.output;
    EXPECT_EQ(WEXITSTATUS(wstatus), 0) << c.output;
    ASSERT_LT(at_the_swap, static_cast<std::size_t>(kFrames))
        << c.output << ": the sweep ended before its folder was given away";
    EXPECT_EQ(names_in(elsewhere), std::vector<std::string>{}) << c.output;
    std::vector<std::string> expected = c.beside;
    for (int i = 1; i <= kFrames; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "f-%04d%s", i, c.first.substr(6).c_str());
      expected.push_back(name);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(moved), expected) << c.output;
  }
}

// A sweep aimed at something that is no file, or whose frames' names are
// taken by such things, is refused before anything is made: the frames would
// be made beside it (a FIFO "pipe.png" got "pipe-0001.png", ...).
TEST(RenderSweep, RefusesTargetsThatAreNoFiles) {
  const std::string too_long = std::string(PATH_MAX, 'd') + "/f.png";
  const struct {
    const char* what;
    std::function<void(const fs::path&)> plant;
    std::string output;
    std::string message;
  } cases[] = {
      {"a FIFO", [](const fs::path& d) { ASSERT_EQ(::mkfifo((d / "pipe.png").c_str(), 0600), 0); },
       "pipe.png", "--output pipe.png is a FIFO"},
      {"a socket",
       [](const fs::path& d) {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         const std::string name = (d / "sock.png").string();
         ASSERT_LT(name.size(), sizeof address.sun_path);
         std::copy(name.begin(), name.end(), address.sun_path);
         ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         ::close(fd);
       },
       "sock.png", "--output sock.png is a socket"},
      {"a FIFO at a frame's name",
       [](const fs::path& d) { ASSERT_EQ(::mkfifo((d / "f-0002.png").c_str(), 0600), 0); }, "f.png",
       "f-0002.png is a FIFO"},
      {"a path longer than PATH_MAX", [](const fs::path&) {}, too_long, "--output is too long"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto dir = std::make_shared<scenario::TempDir>();
    c.plant(dir->path());
    const std::vector<std::string> before = names_in(dir->path());
    const RunResult run = scenario::run_render(
        dir, {"--frames=3", "--p=0.4:0.5", "--size=1x1", "--output=" + c.output});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("torbanix render: " + c.message, 0), 0u) << run.err;
    EXPECT_LT(run.err.size(), 200u) << "one line, without the path";
    EXPECT_EQ(names_in(dir->path()), before);
  }
}

// The same for /dev/null, in a /dev of the test's own (a private mount
// namespace), where the sweep once made /dev/null-0001 ...
TEST(RenderSweep, RefusesTheNullDevice) {
  const std::string script =
      "mount -t tmpfs tmpfs /dev && mknod -m 666 /dev/null c 1 3 && " + scenario::binary() +
      " render --frames=3 --p=0.4:0.5 --size=1x1 --output=/dev/null 2>&1; echo \"status $?\"; "
      "ls /dev";
  std::FILE* pipe = ::popen(("unshare -m sh -c '" + script + "' 2>&1").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  ASSERT_EQ(::pclose(pipe), 0) << "unshare -m with a private /dev needs root here: " << out;
  EXPECT_NE(out.find("torbanix render: --output /dev/null is a character device"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("status 2\nnull\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("null-0001"), std::string::npos) << out;
}

std::vector<char> bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_bytes(const fs::path& path, const std::vector<char>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
}

// A byte in the middle of a PNG's picture data changed, its chunk's CRC
// made right again: only decoding the data finds it.
void corrupt_png_data(const fs::path& path) {
  std::vector<char> png = bytes_of(path);
  size_t at = 8;
  auto be32 = [&](size_t k) {
    return static_cast<uint32_t>(
        static_cast<unsigned char>(png[k]) << 24 | static_cast<unsigned char>(png[k + 1]) << 16 |
        static_cast<unsigned char>(png[k + 2]) << 8 | static_cast<unsigned char>(png[k + 3]));
  };
  while (at + 8 <= png.size() && std::string(&png[at + 4], 4) != "IDAT") at += 12 + be32(at);
  ASSERT_LT(at + 8, png.size()) << "no IDAT in " << path;
  const uint32_t length = be32(at);
  png[at + 8 + length / 2] ^= 0x5a;
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(&png[at + 4]), length + 4);
  for (int k = 0; k < 4; ++k)
    png[at + 8 + length + static_cast<size_t>(k)] = static_cast<char>(crc >> (24 - 8 * k));
  write_bytes(path, png);
}

// --resume keeps only the frames it can prove: a PNG whole and of these
// parameters, a TARGA as the sweep's manifest recorded it with these
// parameters. Whatever it keeps or makes again, the folder ends as one
// sweep of the second command would leave it.
TEST(RenderSweep, ResumeKeepsOnlyFramesItCanProve) {
  const std::vector<std::string> tga = {"--frames=2", "--p=0.4:0.7", "--size=8x6",
                                        "--output=f.tga"};
  const std::vector<std::string> tga_other = {"--frames=2", "--p=0.1:0.2", "--size=8x6",
                                              "--output=f.tga"};
  const std::vector<std::string> png = {"--frames=2", "--p=0.4:0.7", "--size=16x12",
                                        "--output=f.png"};
  const auto nothing = [](const fs::path&) {};
  const struct {
    const char* what;
    std::vector<std::string> first, second;
    std::function<void(const fs::path&)> change;
    int kept;
  } cases[] = {
      {"TARGA frames as they were", tga, tga, nothing, 2},
      {"TARGA frames of other parameters", tga, tga_other, nothing, 0},
      {"a TARGA frame with a changed pixel", tga, tga,
       [](const fs::path& d) {
         std::vector<char> bytes = bytes_of(d / "f-0002.tga");
         bytes[40] ^= 1;
         write_bytes(d / "f-0002.tga", bytes);
       },
       1},
      {"TARGA frames without their manifest", tga, tga,
       [](const fs::path& d) { fs::remove(d / "f.tga.manifest"); }, 0},
      {"a manifest's line cut short", tga, tga,
       [](const fs::path& d) {
         std::vector<char> bytes = bytes_of(d / "f.tga.manifest");
         ASSERT_FALSE(bytes.empty());
         bytes.pop_back();
         write_bytes(d / "f.tga.manifest", bytes);
       },
       1},
      {"PNG frames as they were", png, png, nothing, 2},
      {"a PNG frame with corrupt picture data", png, png,
       [](const fs::path& d) { corrupt_png_data(d / "f-0001.png"); }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto dir = std::make_shared<scenario::TempDir>();
    const RunResult first = scenario::run_render(dir, c.first);
    ASSERT_EQ(first.status, 0) << first.err;
    c.change(dir->path());
    std::vector<std::string> resume = c.second;
    resume.push_back("--resume");
    const RunResult resumed = scenario::run_render(dir, resume);
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    const std::string kept = c.kept == 2   ? "were complete"
                             : c.kept == 1 ? "(1 already complete)"
                                           : "(2 frames)";
    EXPECT_NE(resumed.err.find(kept), std::string::npos) << resumed.err;

    const auto whole = std::make_shared<scenario::TempDir>();
    const RunResult reference = scenario::run_render(whole, c.second);
    ASSERT_EQ(reference.status, 0) << reference.err;
    ASSERT_EQ(resumed.files(), reference.files());
    for (const std::string& name : reference.files()) {
      if (name.ends_with(".manifest")) continue;  // it holds the history of both runs
      EXPECT_TRUE(resumed.file(name) == reference.file(name)) << name;
    }
  }
}

// Small frames are made side by side on the cores; each is the frame made
// alone, byte for byte, whatever the number of threads and whichever frame
// finishes first (the dither's rows come bottom row first; a TARGA sweep's
// manifest is written in frame order too).
TEST(RenderSweep, FramesSideBySideAreTheFramesMadeAlone) {
  for (const char* output : {"--output=f.png", "--output=f.tga"}) {
    for (const char* scheme : {"--scheme=e", "--scheme=c"}) {
      SCOPED_TRACE(std::string(output) + " " + scheme);
      const std::vector<std::string> sweep = {"--frames=9",   "--h=0.5:0.739", "--iterations=200",
                                              "--size=64x48", scheme,          output};
      std::vector<RunResult> runs;
      for (const char* threads : {"--threads=1", "--threads=3", "--threads=0"}) {
        std::vector<std::string> args = sweep;
        args.push_back(threads);
        runs.push_back(scenario::run_render(std::make_shared<scenario::TempDir>(), args));
        ASSERT_EQ(runs.back().status, 0) << runs.back().err;
      }
      ASSERT_GE(runs[0].files().size(), 9u);
      for (size_t r = 1; r < runs.size(); ++r) {
        ASSERT_EQ(runs[r].files(), runs[0].files());
        for (const std::string& name : runs[0].files())
          EXPECT_TRUE(runs[r].file(name) == runs[0].file(name)) << name << " in run " << r;
      }
    }
  }
}

}  // namespace
