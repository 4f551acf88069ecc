// Random sessions: the real binary, headless, on many seeded random key
// sequences that favour the keys each screen takes, on the working cards and
// now and then with a runtime fault. After each session: exit status 0 or 3,
// no text in column 80 of any text screen, every snapshot complete and
// nothing else left in the folder.
//
//   soak_tests [--sessions=N] [--seed=S]   N sessions (default 48) from seed S
//                                          (default 1); session i uses S + i
//   TORBANIX_SOAK_SESSIONS, TORBANIX_SOAK_SEED   the same, and win over the
//                                                arguments
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "scenario_support.hpp"

namespace {

uint64_t env_number(const char* name, uint64_t fallback) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return fallback;
  return std::strtoull(v, nullptr, 10);
}

// Draws from the generator's raw output only, so a seed gives the same
// script with every standard library.
class Dice {
 public:
  explicit Dice(uint64_t seed) : engine_(static_cast<uint32_t>(seed * 2654435761u + 12345u)) {}
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(engine_() % n); }
  template <typename T>
  const T& pick(const std::vector<T>& v) {
    return v[below(static_cast<uint32_t>(v.size()))];
  }

 private:
  std::mt19937 engine_;
};

std::string one_key(Dice& d) {
  static const std::vector<std::string> extended = {"<F1>",   "<F10>",   "<Up>",   "<Down>",
                                                    "<Left>", "<Right>", "<Home>", "<End>",
                                                    "<PgUp>", "<PgDn>",  "<Ins>",  "<Del>"};
  const uint32_t roll = d.below(100);
  if (roll < 25) return "<Enter>";
  if (roll < 40) return std::string(1, static_cast<char>('0' + d.below(10)));
  if (roll < 45) return d.pick(std::vector<std::string>{".", "-", "+", "e"});
  if (roll < 53) return d.below(4) == 0 ? "Y" : "y";
  if (roll < 63)
    return std::string(1, static_cast<char>((d.below(3) == 0 ? 'A' : 'a') + d.below(5)));
  if (roll < 71) return std::string(1, static_cast<char>('0' + d.below(3)));
  if (roll < 77) return "<Tab>";
  if (roll < 79) return "<Esc>";
  if (roll < 83) return "<Bksp>";
  if (roll < 87) return "<code:" + std::to_string(d.below(256)) + ">";
  if (roll < 91) return d.pick(extended);
  const char c = static_cast<char>(0x20 + d.below(0x5F));
  return c == '<' ? "<lt>" : std::string(1, c);
}

std::string timing(Dice& d) {
  const uint32_t roll = d.below(100);
  if (roll < 30) {
    static const std::vector<uint32_t> waits = {1, 50, 200, 1100, 2000};
    return "<wait:" + std::to_string(d.pick(waits)) + ">";
  }
  if (roll < 45) return "<poll:" + std::to_string(1 + d.below(500)) + ">";
  return "";
}

// Now and then a key of any kind, at any moment.
std::string noise(Dice& d) { return d.below(100) < 15 ? timing(d) + one_key(d) : ""; }

std::string number(Dice& d) {
  static const std::vector<std::string> numbers = {"",    "0",   "1",    "2.5", "-3", "4.5",
                                                   "6",   "0.3", "0.77", "8",   "9",  "-8",
                                                   "100", "1e3", "..",   "-",   "16", "2048"};
  std::string n = d.pick(numbers);
  if (d.below(10) == 0) n += "<Bksp>";
  return n;
}

// Sessions are made of what each screen expects, mostly: the seven fields of
// the form and the confirmation, a scheme, the channels, the key after the
// picture (a save now and then), the key after the summary.
std::string random_script(uint64_t seed) {
  Dice d(seed);
  std::string script = d.below(10) < 8 ? "<wait:1000>x" : "";
  const uint32_t rounds = 1 + d.below(4);
  for (uint32_t round = 0; round < rounds; ++round) {
    for (int field = 0; field < 7; ++field) {
      script += d.below(3) == 0 ? number(d) : "";
      script += noise(d);
      if (d.below(100) < 2) script += "<Esc>";
      script += "<Enter>";
    }
    script += d.below(5) == 0 ? one_key(d) : (d.below(2) ? "y" : "<Enter>");
    script += noise(d);
    const char scheme = static_cast<char>((d.below(3) == 0 ? 'A' : 'a') + d.below(5));
    script += scheme;
    if (scheme == 'e' || scheme == 'E') {
      for (int c = 0; c < 3; ++c) script += std::string(1, static_cast<char>('0' + d.below(3)));
    }
    script += noise(d);
    // After a 256-colour choice the menu itself waits a second.
    script += "<wait:" + std::to_string(d.below(4) == 0 ? 1 : 1100) + ">";
    script += d.below(3) == 0 ? "<Tab><wait:100>x" : one_key(d);
    script += "<wait:100>" + one_key(d);
    script += noise(d);
  }
  const uint32_t tail = d.below(8);
  for (uint32_t i = 0; i < tail; ++i) script += timing(d) + one_key(d);
  return script;
}

struct Session {
  std::string script;
  std::vector<std::string> args;  // the card and the faults
};

// Most sessions on the default card; the others on a card that still works
// (a different layout, banking or mode set) or with a runtime fault. None of
// them may end with status 1: the two cards that cannot run the program at
// all end at start-up and are left out.
Session random_session(uint64_t seed) {
  Session s;
  s.script = random_script(seed);
  Dice d(seed ^ 0x5EEDu);
  static const std::vector<std::string> cards = {
      "vga256", "broken-112h", "bgr", "no-positions", "no-positions-red-first", "gran4k", "win4k"};
  static const std::vector<std::string> faults = {"alloc-thumbnails", "alloc-row-buffer",
                                                  "write-failure"};
  if (d.below(10) < 3) s.args.push_back("--adapter=" + d.pick(cards));
  if (d.below(10) == 0) s.args.push_back("--fault=" + d.pick(faults));
  return s;
}

// The number of code points of a UTF-8 line, and its last one.
std::vector<char32_t> decode(const std::string& s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<uint8_t>(s[i]);
    const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : b & (0xFF >> (n + 1));
    for (std::size_t k = 1; k < n && i + k < s.size(); ++k)
      c = (c << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3F);
    out.push_back(c);
    i += n;
  }
  return out;
}

const std::string kTgaHeader = std::string(
    "\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x80\x02\xE0\x01\x18\x20",
    18);

// What is wrong after a session; empty when nothing.
std::vector<std::string> broken_invariants(const scenario::RunResult& run) {
  std::vector<std::string> wrong;
  if (run.timed_out) wrong.push_back("did not end in time");
  if (run.status != 0 && run.status != 3)
    wrong.push_back("exit status " + std::to_string(run.status) + ": " + run.err);
  else if (run.err.find("runtime error") != std::string::npos ||
           run.err.find("Sanitizer") != std::string::npos)
    wrong.push_back("sanitizer report: " + run.err);
  const int screens = run.screens();
  for (int n = 1; n <= screens; ++n) {
    if (!run.has_screen_text(n)) continue;
    const std::vector<std::string> lines = scenario::split_lines(run.screen_text(n));
    for (int r = 0; r < 25 && r < static_cast<int>(lines.size()); ++r) {
      const std::vector<char32_t> cells = decode(lines[static_cast<std::size_t>(r)]);
      if (cells.size() != 80) {
        wrong.push_back("screen " + std::to_string(n) + " row " + std::to_string(r + 1) + " has " +
                        std::to_string(cells.size()) + " cells");
      } else if (cells[79] != U' ') {
        wrong.push_back("screen " + std::to_string(n) + " row " + std::to_string(r + 1) +
                        " has text in column 80");
      }
    }
  }
  for (const std::string& name : run.files()) {
    const bool snapshot = name.size() == 12 && name.compare(0, 7, "torban0") == 0 &&
                          name[7] >= '0' && name[7] <= '9' && name.compare(8, 4, ".tga") == 0;
    if (!snapshot) {
      wrong.push_back("left behind: " + name);
      continue;
    }
    const std::string bytes = run.file(name);
    if (bytes.size() != 921618u)
      wrong.push_back(name + " is " + std::to_string(bytes.size()) + " bytes");
    else if (bytes.compare(0, 18, kTgaHeader) != 0)
      wrong.push_back(name + " has a wrong header");
  }
  return wrong;
}

std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

uint64_t g_sessions = 48;
uint64_t g_first_seed = 1;

TEST(Soak, RandomSessionsKeepTheInvariants) {
  const uint64_t sessions = g_sessions;
  const uint64_t first_seed = g_first_seed;
  const unsigned workers = std::max(1u, std::min(8u, std::thread::hardware_concurrency() / 2));

  std::atomic<uint64_t> next{0};
  std::atomic<uint64_t> done{0};
  std::atomic<uint64_t> quits{0}, snapshots{0}, pictures{0}, other_cards{0};
  std::mutex mutex;
  std::vector<std::string> failures;
  std::vector<std::thread> pool;
  for (unsigned w = 0; w < workers; ++w) {
    pool.emplace_back([&] {
      for (uint64_t i = next++; i < sessions; i = next++) {
        const uint64_t seed = first_seed + i;
        const Session session = random_session(seed);
        scenario::RunOptions options;
        options.timeout_seconds = 600;
        const scenario::RunResult run =
            scenario::run_headless(session.script, session.args, options);
        const std::vector<std::string> wrong = broken_invariants(run);
        ++done;
        quits += run.status == 0;
        snapshots += run.files().size();
        other_cards += !session.args.empty();
        // The second note of the end-of-picture chord (the save chord's is 277).
        for (const std::string& line : run.event_lines())
          pictures += line.find(" tone 272") != std::string::npos;
        if (wrong.empty()) continue;
        std::string report = "seed " + std::to_string(seed) + ":";
        for (const std::string& w : wrong) report += "\n    " + w;
        std::string args;
        for (const std::string& a : session.args) args += " " + a;
        report += "\n  replay: soak_tests --seed=" + std::to_string(seed) +
                  " --sessions=1\n  or: torbanix --host=headless" + args +
                  " --keys=" + quoted(session.script);
        std::lock_guard<std::mutex> lock(mutex);
        failures.push_back(report);
      }
    });
  }
  for (std::thread& t : pool) t.join();
  for (const std::string& f : failures) ADD_FAILURE() << f;
  std::printf(
      "%llu random sessions from seed %llu (%llu on another card or with a fault; %llu ended "
      "by Esc, %llu pictures finished, %llu snapshots): %zu broke an invariant\n",
      static_cast<unsigned long long>(done.load()), static_cast<unsigned long long>(first_seed),
      static_cast<unsigned long long>(other_cards.load()),
      static_cast<unsigned long long>(quits.load()),
      static_cast<unsigned long long>(pictures.load()),
      static_cast<unsigned long long>(snapshots.load()), failures.size());
}

bool number_argument(const std::string& arg, const std::string& name, uint64_t* value) {
  if (arg.rfind(name, 0) != 0) return false;
  *value = std::strtoull(arg.c_str() + name.size(), nullptr, 10);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!number_argument(arg, "--sessions=", &g_sessions) &&
        !number_argument(arg, "--seed=", &g_first_seed)) {
      std::fprintf(stderr, "soak_tests: unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  g_sessions = env_number("TORBANIX_SOAK_SESSIONS", g_sessions);
  g_first_seed = env_number("TORBANIX_SOAK_SEED", g_first_seed);
  return RUN_ALL_TESTS();
}
