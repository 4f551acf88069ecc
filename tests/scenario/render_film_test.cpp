// Films: `render --output=NAME.mp4` (H.264) or NAME.webm (VP9), checked with
// an independent decoder (ffprobe, ffmpeg): the stream's size, frame count
// and rate, and frames that match the PNG frames of the same sweep, exactly
// in the lossless mode. Interrupted films, a missing encoder module and a
// disk that fills leave nothing under the film's name.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "scenario_support.hpp"

namespace {

namespace fs = std::filesystem;
using scenario::RunResult;

// Standard output of a shell command, and its status.
std::string shell(const std::string& command, int* status = nullptr) {
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  std::string out;
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  const int s = ::pclose(pipe);
  if (status != nullptr) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return out;
}

// Every frame of a film or of numbered PNGs as 8-bit RGB, one after another;
// `filter` an ffmpeg filter to put them through first.
std::string decoded(const fs::path& dir, const std::string& input, const std::string& filter = "") {
  return shell("cd '" + dir.string() + "' && ffmpeg -v error -i " + input +
               (filter.empty() ? "" : " -vf " + filter) + " -pix_fmt rgb24 -f rawvideo - ");
}

double psnr(const std::string& a, const std::string& b) {
  double sum = 0;
  for (size_t k = 0; k < a.size(); ++k) {
    const double d = static_cast<unsigned char>(a[k]) - static_cast<unsigned char>(b[k]);
    sum += d * d;
  }
  const double mse = sum / static_cast<double>(a.size());
  return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}

const std::vector<std::string> kSweep = {"--frames=6",   "--p=0.4:0.7", "--iterations=64",
                                         "--size=64x48", "--fps=30",    "--keep-frames"};

// Each codec, lossless (the same pixels as the frames) and at a high
// quality (the frames as its 4:2:0 pixels hold them, within the codec's
// loss).
TEST(RenderFilm, DecodedFilmsMatchTheirFrames) {
  for (const char* film : {"film.mp4", "film.webm"}) {
    for (const char* quality : {"lossless", "95"}) {
      SCOPED_TRACE(std::string(film) + " at quality " + quality);
      const auto dir = std::make_shared<scenario::TempDir>();
      std::vector<std::string> args = kSweep;
      args.push_back(std::string("--output=") + film);
      args.push_back(std::string("--quality=") + quality);
      const RunResult run = scenario::run_render(dir, args);
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_NE(run.err.find(std::string("wrote ") + film + " (6 frames at 30 a second)"),
                std::string::npos)
          << run.err;
      EXPECT_EQ(shell("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                      "stream=width,height,nb_read_frames,r_frame_rate -of csv=p=0 '" +
                      (dir->path() / film).string() + "'"),
                "64,48,30/1,6\n");
      const std::string frames = decoded(dir->path(), "film-%04d.png");
      ASSERT_EQ(frames.size(), 6u * 64 * 48 * 3);
      const std::string from_film = decoded(dir->path(), film);
      ASSERT_EQ(from_film.size(), frames.size());
      if (std::string(quality) == "lossless") {
        EXPECT_TRUE(from_film == frames);
      } else {
        EXPECT_GT(psnr(from_film, decoded(dir->path(), "film-%04d.png", "format=yuv420p")), 40.0);
      }
    }
  }
  // The kept frames are the frames a sweep of PNG files writes.
  const auto films = std::make_shared<scenario::TempDir>();
  std::vector<std::string> args = kSweep;
  args.push_back("--output=film.webm");
  ASSERT_EQ(scenario::run_render(films, args).status, 0);
  const auto stills = std::make_shared<scenario::TempDir>();
  const RunResult png = scenario::run_render(
      stills,
      {"--frames=6", "--p=0.4:0.7", "--iterations=64", "--size=64x48", "--output=film.png"});
  ASSERT_EQ(png.status, 0) << png.err;
  for (const std::string& name : png.files())
    EXPECT_EQ(scenario::read_file(films->path() / name), png.file(name)) << name;
}

TEST(RenderFilm, RefusesFilmOptionsWhereTheyDoNotFit) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--output=f.png", "--fps=30"}, "--fps, --quality and --keep-frames are for films"},
      {{"--output=f.mp4", "--fps=0"}, "--fps must be a whole number from 1 to 240"},
      {{"--output=f.mp4", "--quality=101"}, "--quality must be a whole number from 1 to 100"},
      {{"--output=f.mp4", "--keep-frames"}, "--keep-frames needs --frames=N"},
      {{"--output=f.mp4", "--frames=2", "--p=0.4:0.5", "--resume"},
       "--resume of a film needs --keep-frames"},
  };
  const auto dir = std::make_shared<scenario::TempDir>();
  for (const auto& c : cases) {
    const RunResult run = scenario::run_render(dir, c.args);
    EXPECT_EQ(run.status, 2) << c.args[1];
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_TRUE(run.files().empty());
  }
}

// SIGINT in the middle of a film: no film under its name and no temporary,
// the frames finished so far kept whole; --resume with the same command
// takes them as they are and makes the film an uninterrupted run makes.
TEST(RenderFilm, InterruptedFilmLeavesFramesAndResumeFinishesIt) {
  const std::vector<std::string> sweep = {
      "--frames=6",  "--h=0.5:0.739", "--iterations=1500",  "--size=200x150",
      "--threads=2", "--keep-frames", "--quality=lossless", "--output=film.webm"};
  const auto dir = std::make_shared<scenario::TempDir>();
  int wstatus = 0;
  ASSERT_TRUE(scenario::interrupt_render_when(dir, sweep, "film-0002.png", &wstatus));
  ASSERT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGINT)
      << "the film ended before the signal";
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir->path()))
    left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  ASSERT_GE(left.size(), 2u);
  ASSERT_LT(left.size(), 6u);
  for (size_t i = 0; i < left.size(); ++i)
    EXPECT_EQ(left[i], "film-000" + std::to_string(i + 1) + ".png") << "no film, no temporary";

  std::vector<std::string> resume = sweep;
  resume.push_back("--resume");
  const RunResult resumed = scenario::run_render(dir, resume);
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_NE(
      resumed.err.find(std::string("(") + std::to_string(left.size()) + " taken as they were)"),
      std::string::npos)
      << resumed.err;
  const auto whole = std::make_shared<scenario::TempDir>();
  const RunResult reference = scenario::run_render(whole, sweep);
  ASSERT_EQ(reference.status, 0) << reference.err;
  ASSERT_EQ(resumed.files(), reference.files());
  EXPECT_TRUE(decoded(dir->path(), "film.webm") == decoded(whole->path(), "film.webm"));
}

// A program without its film module beside it (nor installed): one line
// naming the packages, status 1, no file.
TEST(RenderFilm, MissingEncoderIsOneLineNamingThePackages) {
  const auto alone = std::make_shared<scenario::TempDir>();
  fs::copy_file(scenario::binary(), alone->path() / "torbanix");
  const auto dir = std::make_shared<scenario::TempDir>();
  const std::string command = "cd '" + dir->path().string() + "' && '" +
                              (alone->path() / "torbanix").string() +
                              "' render --size=8x6 --output=f.mp4 2>&1";
  int status = -1;
  const std::string out = shell(command, &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  EXPECT_NE(out.find("libavcodec-dev"), std::string::npos) << out;
  EXPECT_TRUE(fs::is_empty(dir->path()));
}

// A film into a small tmpfs that fills: a clear error, status 1, nothing
// left under the film's name (nor a temporary).
TEST(RenderFilm, FullDiskIsAnErrorAndLeavesNoFilm) {
  const auto dir = std::make_shared<scenario::TempDir>();
  const std::string small = (dir->path() / "small").string();
  fs::create_directory(small);
  const std::string script = "mount -t tmpfs -o size=64k tmpfs \"" + small + "\" && cd \"" + small +
                             "\" && " + scenario::binary() +
                             " render --frames=8 --p=0.4:0.7 --size=320x240 --quality=lossless "
                             "--output=film.mp4 2>&1; echo \"status $?\"; ls -A";
  int status = -1;
  const std::string out = shell("unshare -m sh -c '" + script + "' 2>&1", &status);
  ASSERT_EQ(status, 0) << "unshare -m with a tmpfs needs root here: " << out;
  EXPECT_NE(out.find("torbanix render: cannot write film.mp4: No space left on device\nstatus 1\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.substr(out.find("status 1\n") + 9), "") << "files left: " << out;
}

}  // namespace
