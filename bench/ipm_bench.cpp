// Netlib benchmark of the interior-point layer: solves every model of the
// netlib set (or those named on the command line) through the MSK_ entry
// points and reports iterations, time and the error against optima.tsv.
// With --basis the basic solution of the crossover is checked instead, and
// the crossover's time, iterations and number of basic entries are listed.
// The crossover finishes through the library's simplex when its own clean-up
// stalls; --standalone leaves the simplex out, as in the optimizer library
// built on its own. --simplex primal|dual|free solves with that simplex value
// of MSK_IPAR_OPTIMIZER instead of the interior point.
//
//   ipm_bench [--basis] [--standalone] [--simplex KIND] [--log] [--data DIR] [model ...]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../tests/platform/netlib_mps.h"
#include "platform/msk/msk_task.h"

#ifndef TARVO_SHARED_DATA_DIR
#define TARVO_SHARED_DATA_DIR "../shared/data"
#endif

int main(int argc, char **argv) {
  std::string dir = std::string(TARVO_SHARED_DATA_DIR) + "/netlib";
  bool basis = false, log = false, standalone = false;
  int simplex = -1;
  std::vector<std::string> names;
  for (int a = 1; a < argc; ++a) {
    if (!std::strcmp(argv[a], "--basis")) {
      basis = true;
    } else if (!std::strcmp(argv[a], "--standalone")) {
      standalone = true;
    } else if (!std::strcmp(argv[a], "--simplex") && a + 1 < argc) {
      std::string kind = argv[++a];
      simplex = kind == "primal" ? MSK_OPTIMIZER_PRIMAL_SIMPLEX
                : kind == "dual" ? MSK_OPTIMIZER_DUAL_SIMPLEX
                                 : MSK_OPTIMIZER_FREE_SIMPLEX;
      basis = true;
    } else if (!std::strcmp(argv[a], "--log")) {
      log = true;
    } else if (!std::strcmp(argv[a], "--data") && a + 1 < argc) {
      dir = argv[++a];
    } else {
      names.push_back(argv[a]);
    }
  }
  auto opt = netlib_mps::optima(dir);
  if (opt.empty()) {
    std::fprintf(stderr, "no optima.tsv under %s\n", dir.c_str());
    return 1;
  }
  if (names.empty())
    for (const auto &o : opt) names.push_back(o.first);
  msk_simplex_hook_install();
  if (standalone) tarvo_msk::set_simplex_runner(nullptr);
  MSKenv_t env = nullptr;
  MSK_makeenv(&env, nullptr);
  int solved = 0, total = 0, over40 = 0, max_iter = 0;
  long iter_sum = 0;
  double total_time = 0, total_bi_time = 0;
  int bad_basis = 0;
  std::string slow;  // models with 40 or more iterations
  if (basis)
    std::printf("%-10s %6s %6s %5s %9s %9s %7s %6s %18s %10s %s\n", "model", "rows", "cols", "iter",
                "time(s)", "bi(s)", "bi.iter", "basic", "objective", "rel.err", "status");
  else
    std::printf("%-10s %6s %6s %5s %9s %18s %10s %s\n", "model", "rows", "cols", "iter", "time(s)",
                "objective", "rel.err", "status");
  for (const std::string &name : names) {
    netlib_mps::Model mod;
    std::string file = dir + "/" + name + ".mps.gz";
    if (FILE *f = std::fopen(file.c_str(), "rb")) {
      std::fclose(f);
    } else {
      std::printf("%-10s not in the data set\n", name.c_str());
      continue;
    }
    if (!netlib_mps::read(file, mod)) {
      std::printf("%-10s read error\n", name.c_str());
      ++total;
      continue;
    }
    ++total;
    MSKtask_t task = nullptr;
    MSK_maketask(env, mod.m, mod.n, &task);
    netlib_mps::load(task, mod);
    if (log)
      MSK_linkfunctotaskstream(task, MSK_STREAM_MSG, nullptr,
                               [](MSKuserhandle_t, const char *s) { std::fputs(s, stdout); });
    MSK_putnaintparam(task, "MSK_IPAR_INTPNT_BASIS", basis ? 1 : 0);
    if (simplex >= 0) MSK_putnaintparam(task, "MSK_IPAR_OPTIMIZER", simplex);
    auto t0 = std::chrono::steady_clock::now();
    int r = MSK_optimize(task);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    total_time += secs;
    int it = 0, prosta = 0, solsta = 0;
    double pobj = 0;
    MSK_getnaintinf(task, "MSK_IINF_INTPNT_ITER", &it);
    int which = basis ? MSK_SOL_BAS : MSK_SOL_ITR;
    std::vector<int> skc(mod.m), skx(mod.n);
    MSK_getsolution(task, which, &prosta, &solsta, skc.data(), skx.data(), nullptr, nullptr,
                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    MSK_getprimalobj(task, which, &pobj);
    double ref = opt[name];
    double err = std::fabs(pobj - ref) / std::max(1.0, std::fabs(ref));
    bool ok = r == 0 && solsta == MSK_SOL_STA_OPTIMAL && err <= 1e-6;
    // The crossover's share: the run's time less the interior-point solve.
    double ipm_secs = 0, bi_secs = 0;
    int bi_iter = 0, nbasic = 0;
    if (basis) {
      MSK_getnadouinf(task, "MSK_DINF_INTPNT_TIME", &ipm_secs);
      MSK_getnaintinf(task, "MSK_IINF_BI_ITER", &bi_iter);
      if (simplex >= 0) {
        int p = 0, d = 0;
        MSK_getnaintinf(task, "MSK_IINF_SIM_PRIMAL_ITER", &p);
        MSK_getnaintinf(task, "MSK_IINF_SIM_DUAL_ITER", &d);
        bi_iter = p + d;
      }
      bi_secs = std::max(0.0, secs - ipm_secs);
      total_bi_time += bi_secs;
      for (int k : skc) nbasic += k == MSK_SK_BAS;
      for (int k : skx) nbasic += k == MSK_SK_BAS;
      if (nbasic != mod.m) {
        ok = false;
        ++bad_basis;
      }
    }
    solved += ok;
    over40 += it >= 40;
    if (it >= 40) slow += " " + name + "(" + std::to_string(it) + ")";
    iter_sum += it;
    max_iter = std::max(max_iter, it);
    if (basis)
      std::printf("%-10s %6d %6d %5d %9.3f %9.3f %7d %6d %18.10e %10.2e %s (r=%d sol=%d)\n",
                  name.c_str(), mod.m, mod.n, it, secs, bi_secs, bi_iter, nbasic, pobj, err,
                  ok ? "ok" : "FAIL", r, solsta);
    else
      std::printf("%-10s %6d %6d %5d %9.3f %18.10e %10.2e %s (r=%d sol=%d)\n", name.c_str(), mod.m,
                  mod.n, it, secs, pobj, err, ok ? "ok" : "FAIL", r, solsta);
    std::fflush(stdout);
    MSK_deletetask(&task);
  }
  std::printf("solved %d of %d to 1e-6, %d with 40 or more iterations, total %.2f s\n", solved,
              total, over40, total_time);
  if (basis)
    std::printf("crossover: total %.2f s, %d without m basic entries\n", total_bi_time, bad_basis);
  std::printf("iterations: mean %.1f, max %d; 40 or more:%s\n",
              total > 0 ? static_cast<double>(iter_sum) / total : 0.0, max_iter, slow.c_str());
  MSK_deleteenv(&env);
  return solved == total ? 0 : 1;
}
