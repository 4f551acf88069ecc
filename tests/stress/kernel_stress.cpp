// Stress test of the portable kernel's extended expressions: seeded random
// cases of each expression (op_cases.hpp), every implementation of the
// portable kernel compared bit for bit with MPFR and, where long double is the
// x87 format, with the x87. Exit status 0 when all agree, 1 on a mismatch
// (the first few are printed), 2 for bad arguments.
//
//   kernel_stress [--cases=N] [--seed=S] [--threads=T] [--reference=mpfr|x87|both]
//                 [--op=start|predictor|corrector|distance]... [--results=FILE]
//
// N cases per expression (default 10^6) are split among T threads (default 1);
// --op (repeatable) runs only the expressions named. --results compares the
// results another build wrote for the same cases and seed as well (the page's
// kernel in node: kernel_stress_web.cpp).
#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fractal/kernel_portable_ext.hpp"
#include "support/portable_ops.hpp"
#include "op_cases.hpp"
#include "ops_reference.hpp"
#include "stress_common.hpp"

namespace {

using op_cases::Case;
using op_cases::Op;
using stress_common::parse_u64;
using stress_common::same;
using stress_common::scalar_exact;

// The results of another build (the page's kernel in WebAssembly, written by
// kernel_stress_web.cpp): per expression in the order of kOps, per case, the
// quick form's and the careful one's result.
constexpr int kResultsPerCase = 2;
const char* const kResultNames[kResultsPerCase] = {"results file (quick)",
                                                   "results file (careful)"};

struct Settings {
  uint64_t cases = 1000000;
  std::optional<std::string> results;  // --results=FILE
  uint64_t seed = 1;
  int threads = 1;
  bool mpfr = true;
  bool x87 = TORBANIX_HAVE_X87_KERNEL != 0;
  std::vector<Op> ops;  // empty: all
};

// Shared by the workers of every expression. The counter is never reset, so the print limit holds
// for the whole run and not for each expression.
std::mutex print_lock;
std::atomic<int> printed{0};

// Prints the first 20 mismatches and drops the rest; callers count a mismatch themselves, so the
// totals stay right after printing stops. %a writes the doubles in hexadecimal, which loses no
// bits, so a printed case can be fed back exactly.
void report(Op op, const char* who, const Case& c, double got, double want) {
  std::lock_guard<std::mutex> lock(print_lock);
  if (printed++ >= 20) return;
  std::printf("MISMATCH %s %s: x=%a p=%a e=%a ef=%a a=%a k=%" PRId32 ": got %a, reference %a\n",
              op_cases::op_name(op), who, c.x, c.p, c.e, c.ef, c.a, c.k, got, want);
}

// Each call overwrites the registers inside m, so an Mpfr80 must not be shared between threads.
double mpfr_reference(ops_reference::Mpfr80& m, Op op, const Case& c) {
  switch (op) {
    case Op::kStart: return m.start(c.x, c.k, c.p);
    case Op::kPredictor: return m.predictor(c.x, c.p, c.a);
    case Op::kCorrector: return m.corrector(c.x, c.p, c.e, c.ef, c.a);
    case Op::kDistance: return m.distance(c.x, c.a);
  }
  return 0;
}

#if TORBANIX_HAVE_X87_KERNEL
double x87_reference(Op op, const Case& c) {
  switch (op) {
    case Op::kStart: return ops_reference::x87_start(c.x, c.k, c.p);
    case Op::kPredictor: return ops_reference::x87_predictor(c.x, c.p, c.a);
    case Op::kCorrector: return ops_reference::x87_corrector(c.x, c.p, c.e, c.ef, c.a);
    case Op::kDistance: return ops_reference::x87_distance(c.x, c.a);
  }
  return 0;
}
#endif

// The vector implementations take cases in batches.
constexpr int kBatch = 256;

// Cases [first, first + n) of op from the results file of a run of `cases`
// cases per expression; exits with status 2 when it is not that run's.
void read_results(const std::string& path, Op op, uint64_t cases, uint64_t first, uint64_t n,
                  std::vector<double>& out) {
  const uint64_t per_op = cases * kResultsPerCase * sizeof(double);
  const uint64_t at = static_cast<uint64_t>(op) * per_op + first * kResultsPerCase * sizeof(double);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  const size_t want = static_cast<size_t>(n) * kResultsPerCase;
  const bool ok = f != nullptr && std::fseek(f, static_cast<long>(at), SEEK_SET) == 0 &&
                  std::fread(out.data(), sizeof(double), want, f) == want;
  if (f != nullptr) std::fclose(f);
  if (!ok) {
    std::fprintf(stderr, "kernel_stress: %s holds no results of %" PRIu64 " cases\n", path.c_str(),
                 cases);
    std::exit(2);
  }
}

// Turns the array of cases into one array per input, as the batch functions take them, and writes
// one result per case to out, which must have room for cs.size() values. The return value is what
// run_range adds to hard_lanes.
int run_batch_ops(Op op, const std::vector<Case>& cs, std::vector<double>& out,
                  portable::OpsImpl impl) {
  const size_t n = cs.size();
  std::vector<double> x(n), p(n), e(n), ef(n), a(n), k(n);
  for (size_t i = 0; i < n; ++i) {
    x[i] = cs[i].x;
    p[i] = cs[i].p;
    e[i] = cs[i].e;
    ef[i] = cs[i].ef;
    a[i] = cs[i].a;
    // Every int32_t is exact in a double, so this conversion cannot cause a difference from the
    // scalar path, which takes k as an integer.
    k[i] = static_cast<double>(cs[i].k);
  }
  const int count = static_cast<int>(n);
  switch (op) {
    case Op::kStart:
      return portable::batch_start(impl, x.data(), k.data(), p.data(), out.data(), count);
    case Op::kPredictor:
      return portable::batch_predictor(impl, x.data(), p.data(), a.data(), out.data(), count);
    case Op::kCorrector:
      return portable::batch_corrector(impl, x.data(), p.data(), e.data(), ef.data(), a.data(),
                                       out.data(), count);
    case Op::kDistance:
      return portable::batch_distance(impl, x.data(), a.data(), out.data(), count);
  }
  return 0;
}

// Both counts are per comparison, not per case: one case can add a mismatch for each reference and
// each implementation, and a hard lane for each implementation, so either sum may exceed the
// number of cases.
struct Tally {
  uint64_t mismatches = 0;
  uint64_t hard_lanes = 0;  // cases a quick form left to the exact emulation
};

// Cases [first, first + count) of one expression.
Tally run_range(const Settings& s, Op op, uint64_t first, uint64_t count) {
  ops_reference::Mpfr80 mpfr;
  const std::vector<portable::OpsImpl> impls = portable::available_ops();
  uint64_t mismatches = 0;
  uint64_t hard_lanes = 0;
  std::vector<Case> cs;
  std::vector<double> want(kBatch);
  std::vector<std::vector<double>> got(impls.size(), std::vector<double>(kBatch));
  std::vector<double> results(kBatch * kResultsPerCase);
  for (uint64_t done = 0; done < count;) {
    const uint64_t n = count - done < kBatch ? count - done : kBatch;
    cs.clear();
    for (uint64_t i = 0; i < n; ++i)
      cs.push_back(op_cases::case_number(s.seed, op, first + done + i));
    for (size_t m = 0; m < impls.size(); ++m) hard_lanes += run_batch_ops(op, cs, got[m], impls[m]);
    if (s.results) read_results(*s.results, op, s.cases, first + done, n, results);
    for (uint64_t i = 0; i < n; ++i) {
      const Case& c = cs[i];
      const double exact = scalar_exact(op, c);
#if TORBANIX_HAVE_X87_KERNEL
      if (s.x87) {
        const double x = x87_reference(op, c);
        if (!same(exact, x)) {
          report(op, "exact vs x87", c, exact, x);
          ++mismatches;
        }
      }
#endif
      if (s.mpfr) {
        const double r = mpfr_reference(mpfr, op, c);
        if (!same(exact, r)) {
          report(op, "exact vs mpfr", c, exact, r);
          ++mismatches;
        }
      }
      for (size_t m = 0; m < impls.size(); ++m) {
        if (!same(got[m][i], exact)) {
          report(op, portable::ops_name(impls[m]), c, got[m][i], exact);
          ++mismatches;
        }
      }
      for (int m = 0; s.results && m < kResultsPerCase; ++m) {
        if (!same(results[i * kResultsPerCase + m], exact)) {
          report(op, kResultNames[m], c, results[i * kResultsPerCase + m], exact);
          ++mismatches;
        }
      }
    }
    done += n;
  }
  return {mismatches, hard_lanes};
}

}  // namespace

int main(int argc, char** argv) {
  Settings s;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    uint64_t v = 0;
    if (arg.rfind("--cases=", 0) == 0 && parse_u64(arg.substr(8), &v)) {
      s.cases = v;
    } else if (arg.rfind("--seed=", 0) == 0 && parse_u64(arg.substr(7), &v)) {
      s.seed = v;
    } else if (arg.rfind("--threads=", 0) == 0 && parse_u64(arg.substr(10), &v) && v >= 1 &&
               v <= 256) {
      s.threads = static_cast<int>(v);
    } else if (arg.rfind("--op=", 0) == 0) {
      bool known = false;
      for (Op op : op_cases::kOps) {
        if (arg.substr(5) == op_cases::op_name(op)) {
          s.ops.push_back(op);
          known = true;
        }
      }
      if (!known) {
        std::fprintf(stderr, "kernel_stress: unknown expression %s\n", arg.c_str());
        return 2;
      }
    } else if (arg.rfind("--results=", 0) == 0 && arg.size() > 10) {
      s.results = arg.substr(10);
    } else if (arg == "--reference=mpfr") {
      s.x87 = false;
    } else if (arg == "--reference=x87" && TORBANIX_HAVE_X87_KERNEL) {
      s.mpfr = false;
    } else if (arg == "--reference=both" && TORBANIX_HAVE_X87_KERNEL) {
      s.mpfr = s.x87 = true;
    } else {
      std::fprintf(stderr,
                   "usage: kernel_stress [--cases=N] [--seed=S] [--threads=T] "
                   "[--reference=mpfr|x87|both] [--results=FILE]\n");
      return 2;
    }
  }
  std::printf("references:%s%s; implementations: exact", s.mpfr ? " mpfr" : "",
              s.x87 ? " x87" : "");
  for (portable::OpsImpl impl : portable::available_ops())
    std::printf(", %s", portable::ops_name(impl));
  if (s.results) std::printf(", the results in %s", s.results->c_str());
  std::printf("\n");
  std::fflush(stdout);
  uint64_t total_mismatches = 0;
  if (s.ops.empty()) s.ops.assign(std::begin(op_cases::kOps), std::end(op_cases::kOps));
  for (Op op : s.ops) {
    std::atomic<uint64_t> mismatches{0};
    std::atomic<uint64_t> hard_lanes{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < s.threads; ++t) {
      const uint64_t first = s.cases * static_cast<uint64_t>(t) / static_cast<uint64_t>(s.threads);
      const uint64_t end = s.cases * static_cast<uint64_t>(t + 1) /
                           static_cast<uint64_t>(s.threads);
      workers.emplace_back([&, first, end] {
        const Tally t = run_range(s, op, first, end - first);
        mismatches += t.mismatches;
        hard_lanes += t.hard_lanes;
      });
    }
    for (std::thread& w : workers) w.join();
    std::printf("%-9s %" PRIu64 " cases, %" PRIu64 " mismatches, %" PRIu64
                " decided by the exact path\n",
                op_cases::op_name(op), s.cases, mismatches.load(), hard_lanes.load());
    std::fflush(stdout);
    total_mismatches += mismatches;
  }
  return total_mismatches == 0 ? 0 : 1;
}
