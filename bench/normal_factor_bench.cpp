// Normal equations of the interior point on netlib constraint matrices:
// set-up (ordering and symbolic factorisation), numeric factorisation and
// one solve of the regularised KKT system, each timed as the fastest of
// several runs so a loaded machine disturbs the figures less. Every row is
// an inequality with its own value of H (spread over six orders of
// magnitude, as late in a run) and Theta follows from the regularisation.
// The order column tells the ordering taken: nested dissection (nd) or
// minimum degree (md).
//   normal_factor_bench [-r REPEATS] [MODEL ...]   (default: the larger ones)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "linalg/netlib_reader.h"
#include "platform/msk/ipm_normal.h"

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

const char *kDefault[] = {"dfl001", "pilot87", "maros-r7", "pilot",  "d2q06c",
                          "degen3", "fit2p",   "greenbea", "80bau3b"};

}  // namespace

int main(int argc, char **argv) {
  int reps = 5;
  std::vector<std::string> models;
  for (int a = 1; a < argc; ++a) {
    if (!std::strcmp(argv[a], "-r") && a + 1 < argc)
      reps = std::max(1, std::atoi(argv[++a]));
    else
      models.push_back(argv[a]);
  }
  if (models.empty()) models.assign(std::begin(kDefault), std::end(kDefault));
  std::printf("%-10s %8s %10s %12s %6s %10s %10s %10s\n", "model", "rows", "factor", "work", "order",
              "setup_s", "factor_s", "solve_s");
  double total_factor = 0, total_solve = 0, total_setup = 0;
  for (const std::string &name : models) {
    NetlibMatrix nm;
    const std::string path = std::string(TARVO_SHARED_DATA_DIR) + "/netlib/" + name + ".mps.gz";
    if (!read_netlib_matrix(path, nm) || nm.m == 0) {
      std::printf("%-10s unreadable\n", name.c_str());
      continue;
    }
    tarvo_ipm::Csc A, P;
    A.nrows = nm.m;
    A.ncols = nm.n;
    A.p = nm.colptr;
    A.i = nm.rowind;
    A.x = nm.val;
    P.nrows = P.ncols = nm.n;
    P.p.assign(nm.n + 1, 0);
    const std::vector<tarvo_ipm::Cone> cones = {{tarvo_ipm::ConeKind::NonNeg, nm.m, 0.5, 0}};
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> lh(-3, 3), u(-1, 1);
    std::vector<double> h(nm.m), reg_z(nm.m, 1e-8), rhs(nm.n + nm.m), sol(nm.n + nm.m);
    for (double &v : h) v = std::pow(10.0, lh(gen));
    for (double &v : rhs) v = u(gen);
    double best_setup = 1e300, best_factor = 1e300, best_solve = 1e300;
    long lsize = 0;
    double work = 0;
    bool nested = false;
    for (int r = 0; r < reps; ++r) {
      tarvo_ipm::NormalSystem ns;
      double t = now();
      if (!ns.setup(P, A, cones, 1e12, 2000000000L)) {
        std::printf("%-10s set-up refused\n", name.c_str());
        break;
      }
      best_setup = std::min(best_setup, now() - t);
      t = now();
      if (!ns.factor(h, 1e-8, reg_z)) {
        std::printf("%-10s factorisation failed\n", name.c_str());
        break;
      }
      best_factor = std::min(best_factor, now() - t);
      t = now();
      ns.solve(rhs.data(), sol.data());
      best_solve = std::min(best_solve, now() - t);
      lsize = ns.factor_size();
      work = ns.work();
      nested = ns.nested_ordering();
    }
    if (best_factor > 1e299) continue;
    std::printf("%-10s %8d %10ld %12.4g %6s %10.4f %10.4f %10.5f\n", name.c_str(), nm.m, lsize, work,
                nested ? "nd" : "md", best_setup, best_factor, best_solve);
    total_setup += best_setup;
    total_factor += best_factor;
    total_solve += best_solve;
  }
  std::printf("%-10s %8s %10s %12s %6s %10.4f %10.4f %10.5f\n", "total", "", "", "", "", total_setup,
              total_factor, total_solve);
  return 0;
}
