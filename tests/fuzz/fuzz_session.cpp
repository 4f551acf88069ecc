// A whole session of the program, in this process, driven by the fuzzer's
// bytes as keys: the machine on virtual time under the headless host, with
// bounds on virtual time, key polls and keys so that every input ends.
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
#include "fractal/render_threads.hpp"
#include "host/headless_host.hpp"
#include "pc/adapter.hpp"
#include "pc/faults.hpp"
#include "pc/machine.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxKeys = 200;

// The headless host without standard output (the fatal video messages).
class QuietHost : public host::HeadlessHost {
 public:
  using host::HeadlessHost::HeadlessHost;
  void on_stdout(pc::Machine&, const char*, std::size_t) override {}
};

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
  set_render_threads(1);  // one thread: the same input always runs the same way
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
  limits.idle_poll_ms = 5000;          // a used-up script ends soon
  limits.max_virtual_ms = 10 * 60 * 1000;
  limits.max_key_polls = 1500;         // two or three whole pictures at most
  limits.polls_without_time = 100000;
  QuietHost host(keys_from(data + 2, size - 2), nullptr, limits);
  machine->attach_host(&host);
  pc::install_machine(machine.get());
  host.start(*machine);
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
  // Each session starts without snapshots.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(g_workdir, ec)) fs::remove(entry.path(), ec);
  return 0;
}
