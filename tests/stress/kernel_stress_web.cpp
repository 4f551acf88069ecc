// The page's kernel (the WebAssembly SIMD tier, quick and careful) on the
// stress cases, in node: the same seeded cases as kernel_stress.cpp, each
// compared with the exact emulation built alongside, and all results written
// to a file for the native kernel_stress to compare with MPFR and the x87
// (--results=FILE). Built by the web preset (host/web/web.cmake) as
// kernel_stress_web.js, with direct access to the files of the machine.
//
//   node kernel_stress_web.js --cases=N --seed=S --out=FILE
//
// Exit status 0 when every result equals the exact emulation's, 1 on a
// mismatch (the first few printed), 2 for bad arguments or an unwritable FILE.
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "fractal/kernel_portable_ext.hpp"
#include "fractal/kernel_portable_wasm.hpp"
#include "stress/op_cases.hpp"
#include "stress/stress_common.hpp"
#include "support/portable_batches.hpp"

namespace {

using op_cases::Case;
using op_cases::Op;
using portable::simd::Expression;
using stress_common::parse_u64;
using stress_common::same;

constexpr int kBatch = 256;

// Cases the seeded runs found in the tiers without FMA, checked first in
// every run: the corrector with h/2 the least subnormal, whose split product
// carried a wrong rest that cancelled it to a zero (x, h/2, e, ef, a).
const Case kFoundCases[] = {
    {-0.0, -0x1p-1074, 0x1.7eec9f1d98d49p+11, 0x1.7eec9f1d98d4bp+11, -0x1p-1, 0},
    {-0.0, 0x1p-1074, -0x1.350e23616723dp+1019, -0x1.350e23616723dp+1019, 0x1.0000001000cp-1, 0},
};

// The Wasm batch of one expression; the inputs in the order of its exact_*.
int wasm_batch(Op op, const std::vector<Case>& cs, double* out, bool careful_only) {
  const size_t n = cs.size();
  std::vector<double> x(n), p(n), e(n), ef(n), a(n), k(n);
  for (size_t i = 0; i < n; ++i) {
    x[i] = cs[i].x, p[i] = cs[i].p, e[i] = cs[i].e, ef[i] = cs[i].ef, a[i] = cs[i].a;
    k[i] = static_cast<double>(cs[i].k);
  }
  const int count = static_cast<int>(n);
  using portable::simd::batch_of;
  using portable::simd::Wasm;
  switch (op) {
    case Op::kStart: {
      const double* in[] = {x.data(), k.data(), p.data()};
      return batch_of<Wasm>(Expression::kStart, in, out, count, careful_only);
    }
    case Op::kPredictor: {
      const double* in[] = {x.data(), p.data(), a.data()};
      return batch_of<Wasm>(Expression::kPredictor, in, out, count, careful_only);
    }
    case Op::kCorrector: {
      const double* in[] = {x.data(), p.data(), e.data(), ef.data(), a.data()};
      return batch_of<Wasm>(Expression::kCorrector, in, out, count, careful_only);
    }
    case Op::kDistance: {
      const double* in[] = {x.data(), a.data()};
      return batch_of<Wasm>(Expression::kDistance, in, out, count, careful_only);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t cases = 1000000;
  uint64_t seed = 1;
  std::string out_path;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    uint64_t v = 0;
    if (arg.rfind("--cases=", 0) == 0 && parse_u64(arg.substr(8), &v)) {
      cases = v;
    } else if (arg.rfind("--seed=", 0) == 0 && parse_u64(arg.substr(7), &v)) {
      seed = v;
    } else if (arg.rfind("--out=", 0) == 0 && arg.size() > 6) {
      out_path = arg.substr(6);
    } else {
      std::fprintf(stderr, "usage: kernel_stress_web [--cases=N] [--seed=S] --out=FILE\n");
      return 2;
    }
  }
  if (out_path.empty()) {
    std::fprintf(stderr, "usage: kernel_stress_web [--cases=N] [--seed=S] --out=FILE\n");
    return 2;
  }
  std::FILE* out = std::fopen(out_path.c_str(), "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "kernel_stress_web: cannot write %s\n", out_path.c_str());
    return 2;
  }
  uint64_t total_mismatches = 0;
  int printed = 0;
  std::vector<Case> cs;
  std::vector<double> quick(kBatch), careful(kBatch), both(2 * kBatch);
  cs.assign(std::begin(kFoundCases), std::end(kFoundCases));
  wasm_batch(Op::kCorrector, cs, quick.data(), false);
  wasm_batch(Op::kCorrector, cs, careful.data(), true);
  for (size_t i = 0; i < cs.size(); ++i) {
    const double want = stress_common::scalar_exact(Op::kCorrector, cs[i]);
    if (!same(quick[i], want) || !same(careful[i], want)) {
      std::printf("MISMATCH corrector wasm, found case %zu: got %a and %a, exact %a\n", i, quick[i],
                  careful[i], want);
      ++total_mismatches;
    }
  }
  for (Op op : op_cases::kOps) {
    uint64_t mismatches = 0;
    uint64_t hard = 0;
    for (uint64_t done = 0; done < cases;) {
      const uint64_t n = cases - done < kBatch ? cases - done : kBatch;
      cs.clear();
      for (uint64_t i = 0; i < n; ++i) cs.push_back(op_cases::case_number(seed, op, done + i));
      hard += static_cast<uint64_t>(wasm_batch(op, cs, quick.data(), false));
      hard += static_cast<uint64_t>(wasm_batch(op, cs, careful.data(), true));
      for (uint64_t i = 0; i < n; ++i) {
        const double want = stress_common::scalar_exact(op, cs[i]);
        for (const double got : {quick[i], careful[i]}) {
          if (same(got, want)) continue;
          ++mismatches;
          if (printed++ < 20) {
            const Case& c = cs[i];
            std::printf("MISMATCH %s wasm: x=%a p=%a e=%a ef=%a a=%a k=%" PRId32
                        ": got %a, exact %a\n",
                        op_cases::op_name(op), c.x, c.p, c.e, c.ef, c.a, c.k, got, want);
          }
        }
        both[2 * i] = quick[i];
        both[2 * i + 1] = careful[i];
      }
      if (std::fwrite(both.data(), sizeof(double), 2 * n, out) != 2 * n) {
        std::fprintf(stderr, "kernel_stress_web: cannot write %s\n", out_path.c_str());
        return 2;
      }
      done += n;
    }
    std::printf("%-9s %" PRIu64 " cases, %" PRIu64 " mismatches, %" PRIu64
                " decided by the exact path\n",
                op_cases::op_name(op), cases, mismatches, hard);
    total_mismatches += mismatches;
  }
  if (std::fclose(out) != 0) {
    std::fprintf(stderr, "kernel_stress_web: cannot write %s\n", out_path.c_str());
    return 2;
  }
  return total_mismatches == 0 ? 0 : 1;
}
