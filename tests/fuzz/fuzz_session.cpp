// A whole session of the program, in this process, driven by the fuzzer's
// bytes as keys: the machine on virtual time under the headless host, with
// bounds on virtual time, key polls and keys so that every input ends. It
// stops on a crash, a leak, an exit status other than 0, 1 (a card that
// cannot do the work) or 3 (keys or bounds used up), text in column 80, or a
// file left behind that is not a complete snapshot.
//
// Input: byte 0 picks the adapter profile, byte 1 the runtime faults (bits
// 0-2); then one key a byte, where
//   F0h n   waits n x 20 ms before the next key
//   F1h n   presses the next key after n key polls
//   F2h n   is the extended key with scan code n (0, then n)
// and every other byte is the key with that code.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/state.hpp"
#include "fractal/renderer.hpp"
#include "fractal/row_pipeline.hpp"
#include "host/headless/headless_host.hpp"
#include "pc/adapter.hpp"
#include "pc/faults.hpp"
#include "pc/machine.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxKeys = 200;

// Key tests in a row, at one moment of virtual time, after which a session
// whose keys are all read is ended: the program is drawing (a picture tests
// once a row and takes no virtual time), and the rest of the picture would
// only repeat the same code for seconds. Waits (the farewell animation, the
// chords) let time pass and run to their end.
constexpr uint64_t kDrawingPolls = 3;

// The headless host without standard output (the fatal video messages), and
// with the early end above.
class QuietHost : public host::HeadlessHost {
 public:
  using host::HeadlessHost::HeadlessHost;
  void on_stdout(pc::Machine&, const char*, std::size_t) override {}

  // Whenever the program waits for a key on a text screen, column 80 is
  // blank: no line of the program reaches it, so nothing ever scrolls.
  void before_key_read(pc::Machine& machine) override {
    host::HeadlessHost::before_key_read(machine);
    if (machine.video_mode() != 3) return;
    for (int row = 0; row < pc::kTextRows; ++row) {
      const uint8_t c = machine.text().cell(pc::kTextColumns - 1, row).character;
      if (c != ' ' && c != 0) {
        std::fprintf(stderr, "fuzz_session: text in column 80 of row %d\n", row + 1);
        std::abort();
      }
    }
  }

  void poll(pc::Machine& machine, bool from_key_poll) override {
    host::HeadlessHost::poll(machine, from_key_poll);
    if (!from_key_poll) return;
    if (keys_pressed() < keys_in_script() || !machine.keyboard().empty()) {
      still_polls_ = 0;
      return;
    }
    const uint64_t now = machine.clock().now_us();
    if (now != still_since_us_) {
      still_since_us_ = now;
      still_polls_ = 0;
    }
    if (++still_polls_ > kDrawingPolls)
      throw pc::ProgramExit{3, "fuzz_session: keys used up while drawing"};
  }

 private:
  uint64_t still_since_us_ = 0;
  uint64_t still_polls_ = 0;
};

constexpr uintmax_t kSnapshotBytes = 18 + 640 * 480 * 3;

bool is_snapshot_name(const std::string& name) {
  return name.size() == 12 && name.compare(0, 7, "torban0") == 0 && name[7] >= '0' &&
         name[7] <= '9' && name.compare(8, 4, ".tga") == 0;
}

fs::path g_workdir;
int g_home = -1;  // the fuzzer's own working directory, kept for its files

std::vector<host::ScriptKey> keys_from(const uint8_t* data, std::size_t size) {
  std::vector<host::ScriptKey> keys;
  host::ScriptKey next;
  for (std::size_t i = 0; i < size && keys.size() < kMaxKeys; ++i) {
    const uint8_t b = data[i];
    const bool has_arg = i + 1 < size;
    if (b == 0xF0 && has_arg) {
      next.trigger = host::ScriptKey::Trigger::Wait;
      next.wait_ms = uint32_t{data[++i]} * 20;
      continue;
    }
    if (b == 0xF1 && has_arg) {
      next.trigger = host::ScriptKey::Trigger::Poll;
      next.polls = data[++i];
      continue;
    }
    if (b == 0xF2 && has_arg) {
      next.codes = {0, data[++i]};
    } else {
      next.codes = {b};
    }
    next.position = i + 1;
    keys.push_back(next);
    next = host::ScriptKey{};
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Snapshots land in the working directory: the sessions run in a folder of
  // their own, and the fuzzer's corpus paths stay those of its own folder.
  char pattern[] = "/tmp/torbanix-fuzz-session-XXXXXX";
  g_home = ::open(".", O_RDONLY | O_DIRECTORY);
  if (g_home < 0 || ::mkdtemp(pattern) == nullptr) {
    std::perror("fuzz_session: temporary folder");
    std::abort();
  }
  g_workdir = pattern;
  // The folder goes when the fuzzer ends normally (each process of -fork or
  // -jobs has its own).
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(g_workdir, ec);
  });
  // One thread: the same input always runs the same way.
  static RowPipeline rows(default_kernel(), 1);
  set_program_rows(&rows);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::vector<pc::AdapterProfile>& profiles = pc::adapter_profiles();
  const pc::AdapterProfile& profile = profiles[data[0] % profiles.size()];
  if (::chdir(g_workdir.c_str()) != 0) std::abort();
  auto machine = std::make_unique<pc::Machine>(profile);
  for (std::size_t f = 0; f < pc::Faults::names().size(); ++f)
    if (data[1] & (1u << f)) machine->faults().enable(pc::Faults::names()[f]);

  host::HeadlessLimits limits;
  limits.idle_poll_ms = 5000;  // a used-up script ends soon
  limits.max_virtual_ms = 10 * 60 * 1000;
  limits.max_key_polls = 1200;  // start-up (about 700) and a picture (480)
  limits.polls_without_time = 100000;
  QuietHost host(keys_from(data + 2, size - 2), nullptr, limits);
  machine->attach_host(&host);
  pc::install_machine(machine.get());
  reset_program_state();
  int status = -1;
  try {
    program_main();
  } catch (const pc::ProgramExit& end) {
    status = end.status;
  }
  machine->attach_host(nullptr);
  pc::install_machine(nullptr);
  machine.reset();
  if (::fchdir(g_home) != 0) std::abort();

  // 0 after Esc, 1 only where the card cannot do the work, 3 when the
  // session's keys or bounds ran out; never anything else.
  if (status != 0 && status != 1 && status != 3) {
    std::fprintf(stderr, "fuzz_session: exit status %d\n", status);
    std::abort();
  }
  if (status == 1 && profile.name == "default") {
    std::fprintf(stderr, "fuzz_session: exit status 1 on the default card\n");
    std::abort();
  }
  // What the session leaves: complete snapshots and nothing else, whichever
  // way it ended. Then each session starts without snapshots.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(g_workdir, ec)) {
    const std::string name = entry.path().filename().string();
    if (!is_snapshot_name(name) || entry.file_size(ec) != kSnapshotBytes) {
      std::fprintf(stderr, "fuzz_session: left behind: %s (%ju bytes)\n", name.c_str(),
                   static_cast<uintmax_t>(entry.file_size(ec)));
      std::abort();
    }
    fs::remove(entry.path(), ec);
  }
  return 0;
}
