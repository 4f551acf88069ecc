// Running the real torbanix binary in scenario tests: each run in a fresh
// temporary folder (its working directory, where snapshots land), with its
// exit status, standard output and standard error captured and its recording
// (--record) at hand.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace scenario {

// A fresh folder under $TMPDIR (or /tmp), removed with the last copy of the
// handle unless TORBANIX_KEEP_SCENARIOS is set in the environment.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // rows from the top
};

// A 64-bit FNV-1a hash, printed as 16 hex digits.
std::string hash_hex(const void* data, std::size_t size);

// Reads a PNG as 8-bit RGB; fails the test (and returns an empty picture)
// when it cannot.
Picture read_png(const std::filesystem::path& path);

std::string read_file(const std::filesystem::path& path);  // "" when missing
std::vector<std::string> split_lines(const std::string& text);

struct RunResult {
  int status = -1;               // exit status; 128 + N after signal N
  bool timed_out = false;        // killed after the time limit
  std::string out;               // standard output
  std::string err;               // standard error
  std::shared_ptr<TempDir> dir;  // the working directory of the run

  std::filesystem::path cwd() const { return dir->path(); }
  // The --record folder of run_headless: cwd()/.record (hidden from files()).
  std::filesystem::path record_dir() const { return cwd() / ".record"; }

  std::string events() const;  // events.log
  std::vector<std::string> event_lines() const;
  // "NNNN" of screen n (1-based).
  static std::string screen_name(int n);
  std::filesystem::path screen_png(int n) const;
  Picture screen(int n) const;
  bool has_screen_text(int n) const;
  std::string screen_text(int n) const;  // the whole NNNN.txt
  // Row r (1-based) of the characters of NNNN.txt, and of the attributes.
  std::string screen_row(int n, int r) const;
  std::string screen_attributes(int n, int r) const;
  int screens() const;  // number of NNNN.png

  // The names of the files in the working directory (not the recording),
  // sorted.
  std::vector<std::string> files() const;
  std::string file(const std::string& name) const;

  // events.log with every "screen NNNN" line followed by the hash of that
  // screen's pixels: a record of the run that does not depend on how the
  // PNG files were compressed.
  std::string digest() const;
};

struct RunOptions {
  int timeout_seconds = 300;
  std::string stdin_text;  // fed to standard input (then closed)
  // Environment entries added to (or, with an empty value, removed from) the
  // test's own; DISPLAY and WAYLAND_DISPLAY are removed by default.
  std::vector<std::pair<std::string, std::string>> env = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
  // RunResult in this folder instead of a fresh one.
  std::shared_ptr<TempDir> dir;
  // Another copy of the program to run (empty: the binary under test).
  std::string binary;
};

// The path of the binary under test.
std::string binary();

// A copy of it as an installed tree lays it out: `tree`/bin/torbanix, with
// `tree`/lib/torbanix/ for its modules (empty). The copy's path.
std::filesystem::path copy_of_program(const std::filesystem::path& tree);

// Runs torbanix with exactly these arguments.
RunResult run_torbanix(const std::vector<std::string>& args, const RunOptions& options = {});

// Runs `torbanix render ARGS...` in dir (the folder a later run shares).
RunResult run_render(const std::shared_ptr<TempDir>& dir, const std::vector<std::string>& args);

// Starts `torbanix render ARGS...` in dir and sends it SIGINT once the file
// `name` appears there (waited for up to 4 minutes on a busy machine). False
// when it never appeared; *wstatus: the process's wait status. Its standard
// error goes to the file `err_path` when one is named.
bool interrupt_render_when(const std::shared_ptr<TempDir>& dir,
                           const std::vector<std::string>& args, const std::string& name,
                           int* wstatus, const std::string& err_path = "");
// The same with `act` (given the process id) instead of the SIGINT; then
// waits for the render to end.
bool act_on_render_when(const std::shared_ptr<TempDir>& dir, const std::vector<std::string>& args,
                        const std::string& name, const std::function<void(pid_t)>& act,
                        int* wstatus, const std::string& err_path = "");

// Runs `torbanix --host=headless --keys=KEYS --record=<cwd>/.record ARGS...`.
RunResult run_headless(const std::string& keys, const std::vector<std::string>& args = {},
                       const RunOptions& options = {});

// Compares `actual` with the file `golden`; on a difference, a line-by-line
// diff. With TORBANIX_UPDATE_GOLDEN=1 in the environment the file is written
// instead (review it before committing).
::testing::AssertionResult matches_golden(const std::string& actual,
                                          const std::filesystem::path& golden);

// Path of a file under the source tree, e.g. source_path("tests/scenario/x").
std::filesystem::path source_path(const std::string& relative);

}  // namespace scenario
