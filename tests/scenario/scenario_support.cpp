/*
 * Runs the torbanix program as a child process in a temporary folder and reads back what it left
 * there: exit status, output, files, recorded screens. run_headless and run_render only build a
 * command line and hand it to run_torbanix, whose RunResult shares ownership of the folder. Its
 * accessors read the disk at each call, so they show the folder as it is now, including what a
 * later run in the same folder changed. Trouble in the helpers is mostly reported as a non-fatal
 * test failure, after which they return what they have and the caller goes on.
 */
#include "scenario_support.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/png_reading.hpp"

extern char** environ;

namespace scenario {

namespace fs = std::filesystem;

// An empty TMPDIR counts as unset. If the folder cannot be made, path_ stays empty, which the
// destructor takes as nothing to remove.
TempDir::TempDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                        "/torbanix-scenario-XXXXXX";
  // mkdtemp writes the chosen name over the X's in place, so it needs a writable, NUL-terminated
  // buffer.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a temporary folder from " << pattern << ": "
                  << std::strerror(errno);
    return;
  }
  path_ = std::filesystem::path(std::string(buffer.data()));  // a copy
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  // Being set is enough, even to an empty value, to leave the folder on disk.
  if (std::getenv("TORBANIX_KEEP_SCENARIOS") != nullptr) {
    std::fprintf(stderr, "kept %s\n", path_.c_str());
    return;
  }
  // With an error code, a failed removal is ignored instead of throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

// FNV-1a over 64 bits: each byte is xored in before the multiplication, which wraps modulo 2^64.
// The result is always 16 digits with leading zeros, hence the 17-byte buffer; no data at all
// gives cbf29ce484222325.
std::string hash_hex(const void* data, std::size_t size) {
  uint64_t h = 0xcbf29ce484222325ull;
  const auto* p = static_cast<const uint8_t*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    h ^= p[i];
    h *= 0x100000001b3ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

// A decoding error fails the test but does not stop it: the caller still gets a Picture with
// whatever size and pixels the reader returned.
Picture read_png(const fs::path& path) {
  test_support::PngRgb png = test_support::read_png_rgb(path.string());
  if (!png.error.empty()) ADD_FAILURE() << png.error;
  Picture picture;
  picture.width = png.width;
  picture.height = png.height;
  picture.rgb = std::move(png.rgb);
  return picture;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A final newline adds no empty line, but empty lines between others are kept: "a\n\nb\n" gives
// "a", "", "b". A last line without a newline counts too.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// ---- RunResult ------------------------------------------------------------------------

std::string RunResult::events() const { return read_file(record_dir() / "events.log"); }

std::vector<std::string> RunResult::event_lines() const { return split_lines(events()); }

// Screen 7 becomes "0007", the stem shared by its .png and .txt files.
std::string RunResult::screen_name(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "%04d", n);
  return name;
}

fs::path RunResult::screen_png(int n) const { return record_dir() / (screen_name(n) + ".png"); }

Picture RunResult::screen(int n) const { return read_png(screen_png(n)); }

bool RunResult::has_screen_text(int n) const {
  return fs::exists(record_dir() / (screen_name(n) + ".txt"));
}

std::string RunResult::screen_text(int n) const {
  return read_file(record_dir() / (screen_name(n) + ".txt"));
}

std::string RunResult::screen_row(int n, int r) const {
  const std::vector<std::string> lines = split_lines(screen_text(n));
  if (r < 1 || r > 25 || lines.size() < 25) return {};
  return lines[static_cast<std::size_t>(r - 1)];
}

// The attributes follow the 25 text rows after one line that is skipped (index 25): row 1 is at
// index 26 and row 25 at index 50, hence the minimum of 51 lines.
std::string RunResult::screen_attributes(int n, int r) const {
  const std::vector<std::string> lines = split_lines(screen_text(n));
  if (r < 1 || r > 25 || lines.size() < 51) return {};
  return lines[static_cast<std::size_t>(25 + r)];
}

// Counts from 1 up to the first gap: with 0001, 0002 and 0004 present the answer is 2.
int RunResult::screens() const {
  int n = 0;
  while (fs::exists(screen_png(n + 1))) ++n;
  return n;
}

// Directory order is unspecified, so the names are sorted to let two runs be compared directly.
// The recording's own folder is left out, and a folder that cannot be opened gives an empty list.
std::vector<std::string> RunResult::files() const {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(cwd(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name != ".record") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string RunResult::file(const std::string& name) const { return read_file(cwd() / name); }

// Copies the event log and adds size and pixel hash to each line that names a screen, so one text
// comparison covers both events and pictures. The number is read right after " screen ", which is
// 8 characters long.
std::string RunResult::digest() const {
  std::string out;
  for (const std::string& line : event_lines()) {
    out += line;
    const std::size_t at = line.find(" screen ");
    if (at != std::string::npos) {
      const int n = std::atoi(line.c_str() + at + 8);
      const Picture p = screen(n);
      out += ' ';
      out += std::to_string(p.width) + "x" + std::to_string(p.height) + " " +
             hash_hex(p.rgb.data(), p.rgb.size());
    }
    out += '\n';
  }
  return out;
}

// ---- running the binary ------------------------------------------------------------

std::string binary() {
  // A non-empty environment variable takes precedence over the path compiled in.
  if (const char* b = std::getenv("TORBANIX_BINARY"); b != nullptr && *b != '\0') return b;
  return TORBANIX_BINARY;
}

// copy_file throws if the target exists, so each call needs a tree without a bin/torbanix.
fs::path copy_of_program(const fs::path& tree) {
  fs::create_directories(tree / "bin");
  fs::create_directories(tree / "lib/torbanix");
  const fs::path program = tree / "bin/torbanix";
  fs::copy_file(binary(), program);
  return program;
}

RunResult run_torbanix(const std::vector<std::string>& args, const RunOptions& options) {
  RunResult run;
  run.dir = options.dir ? options.dir : std::make_shared<TempDir>();
  // Being outside the run's folder, these never show up in files(). The folder goes when this
  // function returns, so the output has to be read into the result before that. Files rather than
  // pipes also mean the child cannot block on output nobody is reading.
  TempDir io;  // captured output and the input, outside the run's folder
  const fs::path out_path = io.path() / "stdout";
  const fs::path err_path = io.path() / "stderr";
  const fs::path in_path = io.path() / "stdin";
  {
    std::ofstream in(in_path, std::ios::binary);
    in << options.stdin_text;
  }

  // Everything the child needs is prepared before fork.
  const std::string exe = options.binary.empty() ? binary() : options.binary;
  // argv points into these strings, so the list must be complete before the pointers are taken:
  // growing it later could move them.
  std::vector<std::string> argv_text;
  argv_text.push_back(exe);
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  // An entry in options.env replaces the inherited variable of that name; with an empty value the
  // variable is removed from the child's environment altogether.
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    const bool replaced = std::any_of(options.env.begin(), options.env.end(),
                                      [&name](const auto& kv) { return kv.first == name; });
    if (!replaced) env_text.push_back(entry);
  }
  for (const auto& [name, value] : options.env)
    if (!value.empty()) env_text.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string cwd = run.cwd().string();

  const pid_t pid = ::fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return run;
  }
  // The child leaves only through execve or _exit, so it never runs the parent's destructors,
  // which would delete the temporary folders, nor flushes copied stdio buffers. Status 126 means
  // the setup failed, 127 that the program could not be started.
  if (pid == 0) {
    const int in = ::open(in_path.c_str(), O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(err, 2) < 0 || ::chdir(cwd.c_str()) != 0)
      ::_exit(126);
    ::setpgid(0, 0);
    ::execve(exe.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }

  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::seconds(options.timeout_seconds);
  int wstatus = 0;
  // Polls without blocking so that the deadline can be checked between attempts; an interrupted
  // waitpid is simply tried again.
  for (;;) {
    const pid_t done = ::waitpid(pid, &wstatus, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      ADD_FAILURE() << "waitpid: " << std::strerror(errno);
      return run;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      // The killed child is still reaped, and what it wrote so far is read below; the failure is
      // reported only after that.
      run.timed_out = true;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &wstatus, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(wstatus)) {
    run.status = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    // The shell's convention: a child ended by SIGINT (2) gives 130, one killed at the deadline by
    // SIGKILL (9) gives 137.
    run.status = 128 + WTERMSIG(wstatus);
  }
  run.out = read_file(out_path);
  run.err = read_file(err_path);
  if (run.timed_out)
    ADD_FAILURE() << "torbanix did not end within " << options.timeout_seconds << " s";
  return run;
}

RunResult run_render(const std::shared_ptr<TempDir>& dir, const std::vector<std::string>& args) {
  RunOptions options;
  options.dir = dir;
  std::vector<std::string> command = {"render"};
  command.insert(command.end(), args.begin(), args.end());
  return run_torbanix(command, options);
}

// The signal is sent even if the file never appeared; the return value tells the two cases apart.
// wstatus is the raw waitpid value, to be taken apart with WIFSIGNALED and its kin.
bool interrupt_render_when(const std::shared_ptr<TempDir>& dir,
                           const std::vector<std::string>& args, const std::string& name,
                           int* wstatus, const std::string& err_path) {
  return act_on_render_when(
      dir, args, name, [](pid_t pid) { ::kill(pid, SIGINT); }, wstatus, err_path);
}

// Starts a render, waits for name to appear in its folder, then runs act in the parent while the
// render goes on. If fork fails, act is not called and *wstatus is left untouched.
bool act_on_render_when(const std::shared_ptr<TempDir>& dir, const std::vector<std::string>& args,
                        const std::string& name, const std::function<void(pid_t)>& act,
                        int* wstatus, const std::string& err_path) {
  const std::string program = binary();
  std::vector<std::string> argv_text = {program, "render"};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (!err_path.empty()) {
      const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (err < 0 || ::dup2(err, STDERR_FILENO) < 0) ::_exit(125);
    }
    if (::chdir(dir->path().c_str()) != 0) ::_exit(126);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  bool appeared = false;
  // 9600 rounds of 25 ms: about 240 seconds at most.
  for (int i = 0; i < 9600 && !appeared; ++i) {
    appeared = fs::exists(dir->path() / name);
    if (!appeared) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  // The child has not been waited for yet, so its pid cannot have been reused even if it has
  // already ended. act must not reap it, as the waitpid after it collects the status; that wait
  // lasts until the render ends.
  act(pid);
  ::waitpid(pid, wstatus, 0);
  return appeared;
}

RunResult run_headless(const std::string& keys, const std::vector<std::string>& args,
                       const RunOptions& options) {
  RunOptions o = options;
  // The folder must be settled here, not left to run_torbanix, because the --record path is built
  // from it.
  if (!o.dir) o.dir = std::make_shared<TempDir>();
  std::vector<std::string> all = {"--host=headless", "--keys=" + keys,
                                  "--record=" + (o.dir->path() / ".record").string()};
  all.insert(all.end(), args.begin(), args.end());
  return run_torbanix(all, o);
}

// ---- golden files --------------------------------------------------------------------

::testing::AssertionResult matches_golden(const std::string& actual, const fs::path& golden) {
  // Only the exact value "1" rewrites the golden file; the comparison is then skipped and the
  // result is a success.
  const char* update = std::getenv("TORBANIX_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream out(golden, std::ios::binary);
    out << actual;
    if (!out) return ::testing::AssertionFailure() << "cannot write " << golden;
    return ::testing::AssertionSuccess() << "wrote " << golden;
  }
  if (!fs::exists(golden))
    return ::testing::AssertionFailure()
           << golden << " is missing (run with TORBANIX_UPDATE_GOLDEN=1 to write it)";
  const std::string expected = read_file(golden);
  if (expected == actual) return ::testing::AssertionSuccess();

  // A plain diff: the lines from the first difference on, a window of each.
  const std::vector<std::string> e = split_lines(expected);
  const std::vector<std::string> a = split_lines(actual);
  std::size_t first = 0;
  while (first < e.size() && first < a.size() && e[first] == a[first]) ++first;
  // Drops the common tail, stopping at first so that it never overlaps the common head. Expected
  // a, b, c, d against actual a, x, d gives first 1, e_end 3 and a_end 2: b and c are shown as
  // removed, x as added, with a and d as context.
  std::size_t e_end = e.size(), a_end = a.size();
  while (e_end > first && a_end > first && e[e_end - 1] == a[a_end - 1]) {
    --e_end;
    --a_end;
  }
  // The limit applies to each side separately, so at most 40 removed and 40 added lines are
  // printed.
  constexpr std::size_t kShown = 40;
  std::ostringstream diff;
  diff << "differs from " << golden << " at line " << first + 1 << "\n";
  if (first > 0) diff << "  " << e[first - 1] << "\n";
  for (std::size_t i = first; i < e_end && i < first + kShown; ++i) diff << "- " << e[i] << "\n";
  for (std::size_t i = first; i < a_end && i < first + kShown; ++i) diff << "+ " << a[i] << "\n";
  if (e_end < e.size()) diff << "  " << e[e_end] << "\n";
  diff << "(TORBANIX_UPDATE_GOLDEN=1 rewrites the file after review)";
  return ::testing::AssertionFailure() << diff.str();
}

// An absolute argument would replace the source folder instead of being appended to it, as path's
// operator/ does.
fs::path source_path(const std::string& relative) {
  return fs::path(TORBANIX_SOURCE_DIR) / relative;
}

}  // namespace scenario
