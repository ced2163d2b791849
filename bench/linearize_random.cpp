// Linearization on random models: 300 (or --count N) models of two to four
// integer variables that use every operator family the linearization
// rewrites. Each is loaded with ZQ_IPARAM_NLP_LINEARZ 3, solved with
// ZQsolveMIP and compared with the optimum found by enumerating every
// integer point of the model as written; the program prints the mismatches
// beyond 1e-6, the added columns and rows and the load and solve times.
// With --mps DIR each linearized model is also written as DIR/lnzNNN.mps,
// for timing other MIP solvers on the same rows (linearize_random.sh).
//
//   linearize_random [--count N] [--mps DIR]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "global/linearize_random_models.h"

namespace {

using Clock = std::chrono::steady_clock;
using tarvo_test::Lists;
using tarvo_test::RandomLnzModel;

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

ZQmodel *fresh(ZQenv *env, int linearz) {
  int rc = 0;
  ZQmodel *m = ZQcreateModel(env, &rc);
  ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_LINEARZ, linearz);
  ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_CONVEXRELAX, 0);
  ZQsetModelIntParameter(m, ZQ_IPARAM_INSTRUCT_SUBOUT, 0);
  ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_DELTA, 1e-4);
  return m;
}

// The enumerated optimum and the bound that keeps one point feasible.
bool enumerate(ZQenv *env, const RandomLnzModel &g, unsigned seed, double *bound, double *best) {
  Lists l;
  g.build(l, 0);
  ZQmodel *plain = fresh(env, 1);
  ZQsetModelIntParameter(plain, ZQ_IPARAM_INSTRUCT_LOADTYPE, 1);
  if (l.load(plain) != 0) return ZQdeleteModel(&plain), false;
  const auto pts = g.points();
  std::vector<double> obj(pts.size()), con(pts.size());
  int rc = 0;
  for (size_t k = 0; k < pts.size() && rc == 0; ++k) {
    obj[k] = tarvo_test::lnz_row_value(plain, 0, pts[k], &rc);
    if (rc == 0) con[k] = tarvo_test::lnz_row_value(plain, 1, pts[k], &rc);
  }
  ZQdeleteModel(&plain);
  if (rc) return false;
  *bound = con[(seed * 7) % pts.size()];
  *best = g.sense() == ZQ_MAX ? -1e300 : 1e300;
  for (size_t k = 0; k < pts.size(); ++k)
    if (con[k] <= *bound + 1e-9)
      *best = g.sense() == ZQ_MAX ? std::max(*best, obj[k]) : std::min(*best, obj[k]);
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  int count = 300;
  const char *mps_dir = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--count") && i + 1 < argc) count = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--mps") && i + 1 < argc) mps_dir = argv[++i];
  }
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  if (!env) return std::fprintf(stderr, "no environment (%d)\n", rc), 1;
  int mismatches = 0, failures = 0;
  long cols = 0, rows = 0;
  double load_ms = 0, solve_ms = 0;
  for (int s = 1; s <= count; ++s) {
    const unsigned seed = static_cast<unsigned>(s);
    const RandomLnzModel g(seed);
    double bound = 0, best = 0;
    if (!enumerate(env, g, seed, &bound, &best)) {
      ++failures;
      continue;
    }
    Lists l;
    g.build(l, bound);
    ZQmodel *lin = fresh(env, 3);
    auto t0 = Clock::now();
    const int lrc = l.load(lin);
    load_ms += ms_since(t0);
    int ra = 0, ca = 0, status = 0;
    if (lrc == 0 && ZQgetLnzInfo(lin, nullptr, nullptr, nullptr, &ra, &ca, nullptr, nullptr,
                                 nullptr, nullptr, nullptr) == 0)
      rows += ra, cols += ca;
    if (mps_dir && lrc == 0) {
      const std::string path = std::string(mps_dir) + "/lnz" + std::to_string(s) + ".mps";
      ZQwriteMPSFile(lin, path.c_str(), 0);
    }
    t0 = Clock::now();
    const int src = lrc == 0 ? ZQsolveMIP(lin, &status) : lrc;
    solve_ms += ms_since(t0);
    double got = 0;
    if (src != 0 || ZQgetInfo(lin, ZQ_DINFO_MIP_OBJ, &got) != 0) {
      ++failures;
      std::printf("model %d: error %d\n", s, src);
    } else if (std::fabs(got - best) > 1e-6 * (1 + std::fabs(best))) {
      ++mismatches;
      std::printf("model %d: MIP %.9g, enumeration %.9g\n", s, got, best);
    }
    ZQdeleteModel(&lin);
  }
  ZQdeleteEnv(&env);
  std::printf("models %d  mismatches %d  failures %d\n", count, mismatches, failures);
  std::printf("added columns %ld rows %ld  load %.1f ms  MIP solves %.1f ms\n", cols, rows, load_ms,
              solve_ms);
  return mismatches || failures ? 1 : 0;
}
